#include "core/QuorinPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace quorin::QuorinPaths {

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
    folder = QDir::cleanPath(QDir(folder).absolutePath());
    if (!QDir(folder).exists())
        makePrivateFolder(folder);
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
    return path;
}

QString installFolder()
{
    const QString fromEnv = qEnvironmentVariable("QUORIN_INSTALL_DIR");
    if (!fromEnv.isEmpty())
        return QDir::cleanPath(QDir(fromEnv).absolutePath());
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString installPath(const QString &name)
{
    return QDir(installFolder()).filePath(name);
}

} // namespace quorin::QuorinPaths
