/*
 * Reads back what an engine run left behind so tests can compare it: the entry names of an archive
 * through the zip reader, the files of a folder, the lines of a text file, a job's last report
 * without its clock prefix, and the parsed file lines of a catalog. Each helper returns an empty
 * list when its source cannot be opened or is absent; only archiveEntries also records a test
 * failure then.
 */
#include "engine/tests/EngineTestTools.h"

#include "zip/ZipReader.h"
#include "catalog/cCatalog.h"
#include "job/cBackupReport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace quorin::test {

QStringList archiveEntries(const QString &archivePath, const QString &password)
{
    zip::ZipReader reader;
    if (!password.isEmpty())
        reader.setPassword(password);
    // A non-fatal gtest failure, and the empty list returned makes the caller's comparison fail
    // too.
    if (reader.open(archivePath) != zip::ZipResult::Success) {
        ADD_FAILURE() << "cannot open " << archivePath.toStdString() << ": "
                      << reader.errorText().toStdString();
        return {};
    }
    QStringList names;
    // An entry flagged as a link is kept even when also flagged as a folder, so a link to a folder
    // counts as a file entry.
    for (const zip::ZipEntryInfo &entry : reader.entries())
        if (!entry.isDirectory || entry.isSymlink)
            names << entry.name;
    names.sort();
    return names;
}

QStringList archiveFolders(const QString &archivePath)
{
    zip::ZipReader reader;
    if (reader.open(archivePath) != zip::ZipResult::Success)
        return {};
    QStringList names;
    for (const zip::ZipEntryInfo &entry : reader.entries())
        if (entry.isDirectory && !entry.isSymlink)
            names << entry.name;
    names.sort();
    return names;
}

QStringList filesIn(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    return names;
}

QStringList linesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // A final newline makes split() give an empty last piece: "a\nb\n" is two lines, not three.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList reportLines(const QString &jobName)
{
    const QStringList reports = cBackupReport::GetReports(jobName);
    if (reports.isEmpty())
        return {};
    // The last name GetReports returns is taken, appended directly to ReportFolder().
    QStringList lines = linesOf(cBackupReport::ReportFolder() + reports.last());
    // Static so it is built once; the anchor strips only a leading "12:34:56 ".
    static const QRegularExpression prefix(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d "));
    for (QString &line : lines)
        line.remove(prefix);
    return lines;
}

std::vector<CatalogLine> catalogLinesOf(const QString &catalogName)
{
    std::vector<CatalogLine> lines;
    for (const QString &text : linesOf(QDir(cCatalog::CatalogFolder()).filePath(catalogName)))
        if (auto line = CatalogLine::parse(text))
            lines.push_back(*line);
    return lines;
}

std::vector<CatalogLine> catalogLines(const QString &jobName)
{
    const QStringList names = cCatalog().GetCatalogs(jobName);
    return names.isEmpty() ? std::vector<CatalogLine>{} : catalogLinesOf(names.last());
}

} // namespace quorin::test
