#pragma once
// Absolute paths as the source tree compares them: by whole folder names, so "/data" holds
// "/data/a" but not "/database", and "/" holds every other path.

#include <QString>

namespace quorin::jobeditor::paths {

// Whether `path` lies below `folder` (not the folder itself).
bool isInside(const QString &path, const QString &folder);
bool isAtOrInside(const QString &path, const QString &folder);
// "/data/a" -> "/data", "/data" -> "/", "/" -> "" (no parent).
QString parentOf(const QString &path);
// "/data/a" -> "a".
QString nameOf(const QString &path);
// The item directly inside `folder` on the way down to `path` (which lies inside it).
QString childTowards(const QString &folder, const QString &path);
// "<folder>/*" ("/*" for the root).
QString allFilesIn(const QString &folder);
// The exclusion of a folder ("<folder>/* /EXCLUDE") or of one file ("<file> /EXCLUDE").
QString excludeLine(const QString &path, bool isFolder);

} // namespace quorin::jobeditor::paths
