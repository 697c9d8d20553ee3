#pragma once
// A throw-away folder for one test: builds files with given contents and times, and
// (by default) makes itself the suite's data folder through QUORIN_HOME.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace quorin::test {

class TempTree
{
public:
    enum class Home { Set, Leave };
    explicit TempTree(Home home = Home::Set);
    ~TempTree();
    TempTree(const TempTree &) = delete;
    TempTree &operator=(const TempTree &) = delete;

    QString root() const;
    // Absolute path of a relative name inside the tree.
    QString path(const QString &relative) const;
    // Writes a file (creating its folders) and returns its absolute path.
    QString file(const QString &relative, const QByteArray &contents,
                 std::optional<QDateTime> modified = std::nullopt) const;
    QString folder(const QString &relative) const;
    static QByteArray read(const QString &absolutePath);

private:
    QTemporaryDir m_dir;
    std::optional<QByteArray> m_previousHome;
};

} // namespace quorin::test
