/*
 * Works out the per-user data folder and the install folder from the environment, and makes or
 * tightens folders so only their owner can enter them. dataFolder and dataSubFolder create a
 * missing folder through makePrivateFolder and pass an existing one to tightenOnce, which records
 * each path under a mutex so that later calls from any thread do no work. ensurePrivateFolder is
 * the strict form that reports why a folder cannot be made private.
 */
#include "core/QuorinPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <mutex>
#include <set>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace quorin::QuorinPaths {

namespace {

// Tightens an existing folder of this user to 0700, once per process: never one of another
// user, never a shared folder with the sticky bit (a temporary folder named by mistake).
void tightenOnce(const QString &path)
{
    static std::mutex mutex;
    static std::set<QString> done;
    const std::lock_guard lock(mutex);
    // A path is recorded before it is checked, so it is not checked again even when this first
    // check skips it or fails.
    if (!done.insert(path).second)
        return;
    struct stat info
    {
    };
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid() || (info.st_mode & S_ISVTX) != 0)
        return;
    // Group and other bits are dropped while the owner's and the special bits are kept: 0755
    // becomes 0700.
    if ((info.st_mode & 0077) != 0)
        ::chmod(native.constData(), info.st_mode & 07700);
}

} // namespace

bool makePrivateFolder(const QString &path)
{
    QDir dir;
    if (!dir.mkpath(path))
        return false;
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString dataFolder()
{
    QString folder = qEnvironmentVariable("QUORIN_HOME");
    if (folder.isEmpty()) {
        QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
        if (xdg.isEmpty())
            xdg = QDir::home().filePath(QStringLiteral(".local/share"));
        folder = QDir(xdg).filePath(QStringLiteral("quorin"));
    }
    // A relative QUORIN_HOME resolves against the current folder.
    folder = QDir::cleanPath(QDir(folder).absolutePath());
    if (!QDir(folder).exists())
        makePrivateFolder(folder);
    else
        tightenOnce(folder);
    return folder;
}

QString dataPath(const QString &name)
{
    return QDir(dataFolder()).filePath(name);
}

QString dataSubFolder(const QString &name)
{
    const QString path = dataPath(name);
    if (!QDir(path).exists())
        makePrivateFolder(path);
    else
        tightenOnce(path);
    return path;
}

QString installFolder()
{
    const QString fromEnv = qEnvironmentVariable("QUORIN_INSTALL_DIR");
    if (!fromEnv.isEmpty())
        return QDir::cleanPath(QDir(fromEnv).absolutePath());
    // applicationDirPath needs an application object; without one the current folder is used
    // instead.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString installPath(const QString &name)
{
    return QDir(installFolder()).filePath(name);
}

bool ensurePrivateFolder(const QString &path, QString *why)
{
    auto fail = [why](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    const QByteArray native = QFile::encodeName(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QStringLiteral("its parent folder cannot be made"));
    // Creating with 0700 makes the folder private from the start; the umask can only remove bits
    // from that.
    if (::mkdir(native.constData(), 0700) == 0)
        return true;
    if (errno != EEXIST)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info
    {
    };
    // lstat rather than stat, so a link in the folder's place is seen as a link and refused as not
    // a folder.
    if (::lstat(native.constData(), &info) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISDIR(info.st_mode))
        return fail(QStringLiteral("it is not a folder"));
    if (info.st_uid != ::geteuid())
        return fail(QStringLiteral("it belongs to another user"));
    if ((info.st_mode & 0077) != 0 && ::chmod(native.constData(), info.st_mode & 07700) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    return true;
}

} // namespace quorin::QuorinPaths
