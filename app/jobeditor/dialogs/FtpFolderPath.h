#pragma once
// Where the FTP folder browser stands on the server: folder names from the root down. Names
// come from the server's listing and are refused when they hold a control character or "/", or
// are "." or ".." (such a name could lead out of the folder the user sees). The chosen folder is
// given relative to the root, its names joined with "/".

#include <QString>
#include <QStringList>

#include <optional>

namespace quorin::jobeditor {

class FtpFolderPath
{
public:
    // Why a listed name cannot be opened or chosen; none when it can.
    static std::optional<QString> nameProblem(const QString &name);

    // The folder a server names with an absolute path ("/home/ann", as PWD answers); the root
    // when it holds a name that is refused.
    static FtpFolderPath fromServerPath(const QString &path);

    bool isRoot() const { return m_names.isEmpty(); }
    // "a/b"; empty at the root.
    QString text() const { return m_names.join(QLatin1Char('/')); }
    // "/a/b" for the status line.
    QString display() const { return QLatin1Char('/') + text(); }
    // The folder one down; the same folder when the name is refused.
    FtpFolderPath child(const QString &name) const;
    // The folder one up; the root stays the root.
    FtpFolderPath parent() const;

    bool operator==(const FtpFolderPath &) const = default;

private:
    QStringList m_names;
};

// The small picture of a listed file: 3 for text-like names ("txt", "log", "html"..., or no
// extension), 4 for any other.
int ftpFileIconNumber(const QString &fileName);

} // namespace quorin::jobeditor
