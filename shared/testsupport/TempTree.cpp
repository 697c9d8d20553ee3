/*
 * Wraps a QTemporaryDir. With Home::Set, the constructor points QUORIN_HOME at a "home" folder
 * inside it, and the destructor puts back the earlier value. Files can be written with a chosen
 * modification time. When Qt cannot remove the tree, the destructor falls back to rm -rf.
 */
#include "testsupport/TempTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <stdexcept>

namespace quorin::test {

TempTree::TempTree(Home home)
{
    if (!m_dir.isValid())
        throw std::runtime_error("Cannot create a temporary folder.");
    if (home == Home::Set) {
        // An unset variable is recorded as an empty array, so the destructor unsets it; a variable
        // set to an empty value is handled the same way.
        if (qEnvironmentVariableIsSet("QUORIN_HOME"))
            m_previousHome = qgetenv("QUORIN_HOME");
        else
            m_previousHome = QByteArray();
        QDir(m_dir.path()).mkpath(QStringLiteral("home"));
        qputenv("QUORIN_HOME", QFile::encodeName(path(QStringLiteral("home"))));
    }
}

TempTree::~TempTree()
{
    // Only a tree made with Home::Set holds a recorded value, so only it touches QUORIN_HOME here.
    if (m_previousHome) {
        if (m_previousHome->isEmpty())
            qunsetenv("QUORIN_HOME");
        else
            qputenv("QUORIN_HOME", *m_previousHome);
    }
    // Qt removes by path: a tree deeper than the system takes whole (PATH_MAX) is left to rm,
    // which walks relative to each folder.
    if (!QDir(m_dir.path()).removeRecursively())
        QProcess::execute(QStringLiteral("rm"),
                          {QStringLiteral("-rf"), QStringLiteral("--"), m_dir.path()});
}

QString TempTree::root() const
{
    return m_dir.path();
}

QString TempTree::path(const QString &relative) const
{
    return QDir(m_dir.path()).filePath(relative);
}

QString TempTree::file(const QString &relative, const QByteArray &contents,
                       std::optional<QDateTime> modified) const
{
    const QString full = path(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(contents) != contents.size())
        throw std::runtime_error("Cannot write test file " + full.toStdString());
    // Flush first: buffered bytes written at close would move the time back to "now".
    f.flush();
    if (modified && !f.setFileTime(*modified, QFileDevice::FileModificationTime))
        throw std::runtime_error("Cannot set the time of test file " + full.toStdString());
    f.close();
    return full;
}

QString TempTree::folder(const QString &relative) const
{
    const QString full = path(relative);
    // Unlike file, a failing mkpath here is not reported.
    QDir().mkpath(full);
    return full;
}

QByteArray TempTree::read(const QString &absolutePath)
{
    QFile f(absolutePath);
    // A missing or unreadable file gives an empty array, the same as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace quorin::test
