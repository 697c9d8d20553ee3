#include "engine/ShadowFileStamp.h"

#include "engine/FileAttributes.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace quorin::engine::ShadowFileStamp {

std::optional<FileStamp> of(const QString &readPath, const QString &originalPath)
{
    std::optional<FileStamp> stamp = FileStamp::of(readPath);
    if (!stamp || readPath == originalPath)
        return stamp;
    if (const auto original = FileStamp::of(originalPath)) {
        stamp->device = original->device;
        stamp->inode = original->inode;
    }
    return stamp;
}

int attributes(const QString &readPath, const QString &originalPath, const cArchiveState &store)
{
    if (readPath == originalPath)
        return FileAttributes::read(readPath, store);
    struct stat info {};
    if (::stat(QFile::encodeName(readPath).constData(), &info) != 0)
        return -1;
    int bits = 0;
    if ((info.st_mode & S_IWUSR) == 0)
        bits |= FileAttributes::ReadOnly;
    if (QFileInfo(originalPath).fileName().startsWith(QLatin1Char('.')))
        bits |= FileAttributes::Hidden;
    if (S_ISDIR(info.st_mode))
        bits |= FileAttributes::Folder;
    else {
        FileStamp stamp = FileStamp::of(info);
        if (const auto original = FileStamp::of(originalPath)) {
            stamp.device = original->device;
            stamp.inode = original->inode;
        }
        if (store.isArchiveBitSet(originalPath, stamp))
            bits |= FileAttributes::Archive;
    }
    return bits;
}

Examined examine(const QString &readPath, const QString &originalPath, const cArchiveState &store)
{
    if (readPath != originalPath)
        return {of(readPath, originalPath), attributes(readPath, originalPath, store)};
    struct stat info {};
    if (::stat(QFile::encodeName(readPath).constData(), &info) != 0)
        return {};
    return {FileStamp::of(info), FileAttributes::fromStat(readPath, info, store)};
}

} // namespace quorin::engine::ShadowFileStamp
