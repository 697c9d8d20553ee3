/*
 * Keeps the FTP browser's place as a list of checked folder names. Every way in, from a server
 * path or a step down, goes through nameProblem, so the stored names never hold a separator, ".",
 * or "..".
 */
#include "jobeditor/dialogs/FtpFolderPath.h"

#include "ftp/FtpRemotePath.h"

namespace quorin::jobeditor {

std::optional<QString> FtpFolderPath::nameProblem(const QString &name)
{
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return QStringLiteral("This folder name cannot be used.");
    // Both separators are refused, so one listed name always stays one folder level.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        FtpRemotePath::hasControlCharacter(name))
        return QStringLiteral("The folder name \"%1\" holds characters that cannot be used in an "
                              "FTP location.")
            .arg(name);
    return std::nullopt;
}

FtpFolderPath FtpFolderPath::fromServerPath(const QString &path)
{
    FtpFolderPath folder;
    // Empty parts are skipped: "/home//ann/" gives home/ann and "/" gives the root.
    for (const QString &name : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // One refused name drops the whole path rather than keeping the part before it: "/a/../b"
        // gives the root.
        if (nameProblem(name))
            return {};
        folder.m_names << name;
    }
    return folder;
}

FtpFolderPath FtpFolderPath::child(const QString &name) const
{
    FtpFolderPath path = *this;
    // A refused name leaves the copy unchanged, so the caller gets the same folder back.
    if (!nameProblem(name))
        path.m_names << name;
    return path;
}

FtpFolderPath FtpFolderPath::parent() const
{
    FtpFolderPath path = *this;
    if (!path.m_names.isEmpty())
        path.m_names.removeLast();
    return path;
}

int ftpFileIconNumber(const QString &fileName)
{
    // The empty entry matches a name that ends in a dot, such as "file.".
    static const QStringList TextLike = {QStringLiteral("asp"),
                                         QStringLiteral("asa"),
                                         QStringLiteral("inc"),
                                         QStringLiteral("css"),
                                         QStringLiteral("shtml"),
                                         QStringLiteral("txt"),
                                         QStringLiteral("htm"),
                                         QStringLiteral("html"),
                                         QStringLiteral("lst"),
                                         QStringLiteral("log"),
                                         QStringLiteral("ini"),
                                         QStringLiteral("inf"),
                                         QString()};
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A name with no dot is compared whole: "LOG" gives 3 and "Makefile" gives 4; "notes.TXT"
    // gives "txt", so 3.
    const QString extension = (dot < 0 ? fileName : fileName.mid(dot + 1)).toLower();
    return TextLike.contains(extension) ? 3 : 4;
}

} // namespace quorin::jobeditor
