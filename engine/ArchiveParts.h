#pragma once
// The files of one archive: "name.zip" (or "name.run") and, when it is split or spanned,
// "name.z01", "name.z02", ... beside it. Every operation names the parts exactly, so it can
// never reach another job's or another version's files.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quorin::engine::ArchiveParts {

// The existing parts of the archive, in order: "name.z01", "name.z02", ..., then the archive
// path itself. Only names of the exact form "<base>.zNN" (two or more digits) count.
QStringList existing(const QString &archivePath);
// Deletes every existing part; false when one could not be deleted.
bool remove(const QString &archivePath);
// Where the new archive is written until it is known good: "<base>.new-<pid>.<ext>" in the
// same folder, so the parts become "<base>.new-<pid>.zNN".
QString stagingPath(const QString &archivePath, qint64 processId);
// The archive whose staging path this is, with the process that wrote it; nothing for a path
// that is no staging path.
struct Staged
{
    QString archivePath;
    qint64 processId = 0;
};
std::optional<Staged> stagedArchive(const QString &stagingPath);
// The part of `to` that corresponds to `part` of the set `from` ("x.z03" of "x.zip" gives
// "y.z03" of "y.zip").
QString counterpart(const QString &part, const QString &from, const QString &to);

// The spare name replace() gives a part of the new set (by the process processId) before that
// name replaces `target`: ".<target's file name>.link-<processId>" beside it.
QString spareLinkPath(const QString &target, qint64 processId);

// Flushes the files and the folders that hold them to their medium; false when one failed.
bool sync(const QStringList &paths);

// Puts the set `from` under the names of the set `to`, so that at every moment one of the two
// sets is whole: each part first gets its new name as a second link (the set stays whole under
// `from`), and only then do the names of `from` go. Where the file system has no links each
// part is renamed, numbered parts first and the archive last. Parts of `to` beyond the new
// set (an earlier, larger set of that name) are deleted, by exact name, before any part of
// `to` changes. Safe to call again after it was interrupted: it finishes what is left. The
// parts of the new set, in order; nothing when a part could not be moved (`from` then holds
// what was not moved yet). afterEachStep is called after each change of a name (the tests
// look at the files between the steps).
std::optional<QStringList> replace(const QString &from, const QString &to,
                                   const std::function<void()> &afterEachStep = {});

} // namespace quorin::engine::ArchiveParts
