#pragma once
// The attribute bits the engine works with, read the Linux way:
//  1 read-only: the owner has no write permission;
//  2 hidden: the name begins with ".";
// 16 folder;
// 32 archive: the archive-state store has no record of the file, or its recorded
//    (device, inode, size, modification time) differs from the file's;
// 1024 link: a symbolic link (the bit Windows gives a reparse point), examined as itself.

#include <QByteArrayView>
#include <QString>

struct stat;

namespace quorin::engine {

class cArchiveState;

namespace FileAttributes {

inline constexpr int ReadOnly = 1;
inline constexpr int Hidden = 2;
inline constexpr int Folder = 16;
inline constexpr int Archive = 32;
inline constexpr int Link = 1024; // CatalogLine::LinkAttribute

// -1 when the file cannot be examined. A link is examined as itself (lstat).
int read(const QString &path, const cArchiveState &store);
// The same from what lstat() gave for the path already.
int fromStat(const QString &path, const struct stat &info, const cArchiveState &store);
// The same with the path's native bytes (NativeName::encode) made by the caller.
int fromStat(const QString &path, QByteArrayView nativePath, const struct stat &info,
             const cArchiveState &store);

} // namespace FileAttributes
} // namespace quorin::engine
