#pragma once
// The files of one archive: "name.zip" (or "name.run") and, when it is split or spanned,
// "name.z01", "name.z02", ... beside it. Every operation names the parts exactly, so it can
// never reach another job's or another version's files.

#include <QString>
#include <QStringList>

namespace quorin::engine::ArchiveParts {

// The existing parts of the archive, in order: "name.z01", "name.z02", ..., then the archive
// path itself. Only names of the exact form "<base>.zNN" (two or more digits) count.
QStringList existing(const QString &archivePath);
// Deletes every existing part; false when one could not be deleted.
bool remove(const QString &archivePath);
// Where the new archive is written until it is known good: "<base>.new-<pid>.<ext>" in the
// same folder, so the parts become "<base>.new-<pid>.zNN".
QString stagingPath(const QString &archivePath, qint64 processId);
// Renames the parts of `from` to the matching parts of `to` (replacing files of those exact
// names). False when a rename failed.
bool rename(const QString &from, const QString &to);

} // namespace quorin::engine::ArchiveParts
