/*
 * Builds the engine's attribute bits for a path from lstat, asking the archive-state store only
 * about entries that are not folders.
 */
#include "engine/FileAttributes.h"
#include "core/NativeName.h"
#include "core/PathAt.h"

#include "engine/cArchiveState.h"

#include <QFile>

#include <sys/stat.h>

namespace quorin::engine::FileAttributes {

int read(const QString &path, const cArchiveState &store)
{
    struct stat info
    {
    };
    // lstat reads a link's own mode rather than its target's; a failed call gives -1.
    if (PathAt::lstat(NativeName::encode(path), info) != 0)
        return -1;
    return fromStat(path, info, store);
}

int fromStat(const QString &path, const struct stat &info, const cArchiveState &store)
{
    // The path is encoded only where the store is asked.
    if (S_ISDIR(info.st_mode))
        return fromStat(path, QByteArrayView(), info, store);
    return fromStat(path, NativeName::encode(path), info, store);
}

int fromStat(const QString &path, QByteArrayView nativePath, const struct stat &info,
             const cArchiveState &store)
{
    int bits = 0;
    if ((info.st_mode & S_IWUSR) == 0)
        bits |= ReadOnly;
    // With no '/' the name starts at 0; for "a/.b" it starts at 2 and Hidden is set; a trailing
    // '/' leaves no name and no Hidden bit.
    const qsizetype nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
    if (nameStart < path.size() && path.at(nameStart) == QLatin1Char('.'))
        bits |= Hidden;
    if (S_ISLNK(info.st_mode))
        bits |= Link;
    if (S_ISDIR(info.st_mode))
        bits |= Folder;
    else if (store.isArchiveBitSet(nativePath, FileStamp::of(info)))
        bits |= Archive;
    return bits;
}

} // namespace quorin::engine::FileAttributes
