#include "FileAttributes.h"

#include "cArchiveState.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace quorin::engine::FileAttributes {

int read(const QString &path, const cArchiveState &store)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    int bits = 0;
    if ((info.st_mode & S_IWUSR) == 0)
        bits |= ReadOnly;
    if (QFileInfo(path).fileName().startsWith(QLatin1Char('.')))
        bits |= Hidden;
    if (S_ISDIR(info.st_mode))
        bits |= Folder;
    else if (store.isArchiveBitSet(path, FileStamp::of(info)))
        bits |= Archive;
    return bits;
}

} // namespace quorin::engine::FileAttributes
