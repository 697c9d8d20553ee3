#include "engine/ShadowFileStamp.h"
#include "core/NativeName.h"
#include "core/PathAt.h"

#include "engine/FileAttributes.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <sys/stat.h>

namespace quorin::engine::ShadowFileStamp {

namespace {

// The copy read stands for its original: the original's device and inode, and the earlier of
// the two change times. A snapshot keeps the original's change time, so a later one on the
// original means it changed after the snapshot, and the copy's earlier time keeps its
// attribute set; a snapshot made by copying has the later time itself, and the original's
// stands.
void standFor(FileStamp &copy, const FileStamp &original)
{
    copy.device = original.device;
    copy.inode = original.inode;
    copy.ctimeNs = std::min(copy.ctimeNs, original.ctimeNs);
}

} // namespace

std::optional<FileStamp> of(const QString &readPath, const QString &originalPath)
{
    std::optional<FileStamp> stamp = FileStamp::of(readPath);
    if (!stamp || readPath == originalPath)
        return stamp;
    if (const auto original = FileStamp::of(originalPath))
        standFor(*stamp, *original);
    return stamp;
}

int attributes(const QString &readPath, const QString &originalPath, const cArchiveState &store)
{
    if (readPath == originalPath)
        return FileAttributes::read(readPath, store);
    struct stat info
    {
    };
    if (PathAt::lstat(NativeName::encode(readPath), info) != 0)
        return -1;
    int bits = 0;
    if ((info.st_mode & S_IWUSR) == 0)
        bits |= FileAttributes::ReadOnly;
    if (QFileInfo(originalPath).fileName().startsWith(QLatin1Char('.')))
        bits |= FileAttributes::Hidden;
    if (S_ISLNK(info.st_mode))
        bits |= FileAttributes::Link;
    if (S_ISDIR(info.st_mode))
        bits |= FileAttributes::Folder;
    else {
        FileStamp stamp = FileStamp::of(info);
        if (const auto original = FileStamp::of(originalPath))
            standFor(stamp, *original);
        if (store.isArchiveBitSet(originalPath, stamp))
            bits |= FileAttributes::Archive;
    }
    return bits;
}

Examined examine(const QString &readPath, const QString &originalPath, const cArchiveState &store)
{
    if (readPath != originalPath)
        return {of(readPath, originalPath), attributes(readPath, originalPath, store)};
    struct stat info
    {
    };
    if (PathAt::lstat(NativeName::encode(readPath), info) != 0)
        return {};
    return {FileStamp::of(info), FileAttributes::fromStat(readPath, info, store)};
}

} // namespace quorin::engine::ShadowFileStamp
