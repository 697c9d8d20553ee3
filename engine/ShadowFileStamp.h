#pragma once
// A file read through a snapshot stands for its original: the archive state keeps records by
// original path, and a later run compares them with the original file. A snapshot has a
// device number (and on some filesystems inode numbers) of its own, so what is recorded is
// the original's device and inode with the size and modification time of the copy that was
// read, and the earlier change time of the two. A file that changed after the snapshot then
// keeps its archive attribute.

#include "engine/cArchiveState.h"

#include <QString>

#include <optional>

namespace quorin::engine::ShadowFileStamp {

// std::nullopt when the copy read cannot be examined. When the original is gone, the copy's
// own device and inode stay (no later file can match them).
std::optional<FileStamp> of(const QString &readPath, const QString &originalPath);

// The attribute bits (FileAttributes) of a file read at readPath for originalPath: read-only
// and folder from the copy, hidden from the name, archive from the original's record. The
// same as FileAttributes::read when both paths are one. -1 when the copy cannot be examined.
int attributes(const QString &readPath, const QString &originalPath, const cArchiveState &store);

// Both of the above from one look at the file (the two can differ only when the file changes
// between two looks).
struct Examined
{
    std::optional<FileStamp> stamp;
    int attributes = -1;
};
Examined examine(const QString &readPath, const QString &originalPath, const cArchiveState &store);

} // namespace quorin::engine::ShadowFileStamp
