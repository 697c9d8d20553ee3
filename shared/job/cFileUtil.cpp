/*
 * Reports on paths for the job code through QFileInfo, QStorageInfo and POSIX access(): whether a
 * path and the volume under it can be used now, whether a file exists, and what to call its
 * volume.
 */
#include "job/cFileUtil.h"

#include <QFileInfo>
#include <QStorageInfo>

#include <unistd.h>

namespace quorin {

cFileUtil &cFileUtil::instance()
{
    // A function-local static is built on the first call, and C++ makes that construction
    // thread-safe.
    static cFileUtil shared;
    return shared;
}

cFileUtil::DriveState cFileUtil::DriveStatus(const QString &path, bool needWrite) const
{
    if (path.isEmpty())
        return DriveState::Missing;
    const QFileInfo info(path);
    if (!info.exists())
        return DriveState::Missing;
    const QStorageInfo volume(info.absoluteFilePath());
    if (!volume.isValid())
        return DriveState::Missing;
    if (!volume.isReady())
        return DriveState::NotReady;
    const QByteArray native = QFile::encodeName(info.absoluteFilePath());
    // A folder also needs X_OK, since without search permission nothing inside it can be reached
    // by path.
    const int mode = info.isDir() ? (R_OK | X_OK) : R_OK;
    if (::access(native.constData(), mode) != 0)
        return DriveState::NotReady;
    if (needWrite && volume.isReadOnly())
        return DriveState::NotReady;
    return DriveState::Ready;
}

bool cFileUtil::FileExists(const QString &path) const
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

QString cFileUtil::DriveLabel(const QString &path) const
{
    const QStorageInfo volume(path);
    if (!volume.isValid())
        return path;
    return volume.displayName();
}

} // namespace quorin
