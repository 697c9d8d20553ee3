#pragma once
// Helpers of the engine tests: archive entries, reports, folders; the engine runs and stored
// jobs are testsupport/EngineRuns.h.

#include "testsupport/EngineRuns.h"
#include "testsupport/QtPrinters.h"

#include "catalog/CatalogLine.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace quorin::test {

// Names of the file and link entries of an archive read with the archive module, sorted
// (the folder entries left out).
QStringList archiveEntries(const QString &archivePath, const QString &password = {});
// The folder entries of an archive ("name/"), sorted.
QStringList archiveFolders(const QString &archivePath);
// The files of a folder (names only), sorted.
QStringList filesIn(const QString &folder);
// The lines of a text file.
QStringList linesOf(const QString &path);
// The lines of the job's newest report, without their time prefix ("hh:mm:ss ").
QStringList reportLines(const QString &jobName);
// The file lines of a catalog, and of the job's newest catalog (none when there is none).
std::vector<CatalogLine> catalogLinesOf(const QString &catalogName);
std::vector<CatalogLine> catalogLines(const QString &jobName);

} // namespace quorin::test
