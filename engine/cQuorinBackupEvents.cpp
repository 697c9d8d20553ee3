#include "engine/cQuorinBackup.h"

#include "engine/FileAttributes.h"
#include "engine/RunError.h"
#include "engine/ShadowFileStamp.h"

#include "catalog/CatalogField.h"
#include "ipc/IpcMessage.h"
#include "shadow/ShadowPathMap.h"
#include "zip/ZipWriterEvents.h"

#include <QStorageInfo>

#include <algorithm>
#include <cmath>

// What the archive writer tells the run while it writes: the entries' names, the catalog lines
// (kept aside until the archive is kept), the report lines, the progress and the requests for
// the next medium.
namespace quorin::engine {

namespace {

QString skipReasonText(zip::SkipReason reason, const QString &text)
{
    switch (reason) {
    case zip::SkipReason::RequiredAttributeMissing:
        return QStringLiteral("(required attribute is not set)");
    case zip::SkipReason::Excluded:
        return QStringLiteral("(in the excluded list)");
    case zip::SkipReason::CannotRead:
        return QStringLiteral("(cannot read from this file)");
    default:
        return QLatin1Char('(') + text + QLatin1Char(')');
    }
}

// A skip that a filter asked for (exclusion, required attribute) is not a failure of the run.
bool isFilterSkip(zip::SkipReason reason)
{
    return reason == zip::SkipReason::Excluded ||
           reason == zip::SkipReason::RequiredAttributeMissing;
}

} // namespace

QString reportName(const QString &path)
{
    return CatalogField::escape(path);
}

QString cQuorinBackup::pOriginalPath(const QString &sourcePath) const
{
    return m_run.useShadowCopy ? shadow::ShadowPathMap(m_run.shadowDrives, m_run.shadowDevices)
                                     .toOriginalPath(sourcePath)
                               : sourcePath;
}

QString cQuorinBackup::pDriveText() const
{
    if (m_run.job.DestinationKind() == DestinationKind::CdDvd)
        return m_run.job.CDBurnerDrive();
    const QStorageInfo volume(m_run.job.DestinationPath());
    return volume.isValid() ? volume.rootPath() : m_run.job.DestinationPath();
}

void cQuorinBackup::WriteToCatalog(const QString &stamp, const QString &path, double size,
                                   int attributes, const QDateTime &fileDate)
{
    const QString line =
        cCatalog::MakeLine(stamp, path, static_cast<std::uint64_t>(size), attributes, fileDate);
    const QByteArray bytes = line.toUtf8() + '\n';
    if (!m_run.catalogSpool || m_run.catalogSpool->write(bytes) != bytes.size())
        throw RunError(QStringLiteral("The catalog line cannot be kept."));
}

void cQuorinBackup::pCommitCatalogLines()
{
    if (!m_run.catalogSpool)
        return;
    if (!m_run.catalogSpool->flush() || !m_run.catalogSpool->seek(0))
        throw RunError(QStringLiteral("The catalog lines cannot be read back."));
    // Made by MakeLine in this run: copied over in blocks, not read and checked line by line.
    m_run.catalog->WriteLines(*m_run.catalogSpool);
}

QString cQuorinBackup::pCatalogStamp(const QDateTime &now)
{
    // "yyMMddhhmmss", made by hand: formatting a date through a pattern takes longer than the
    // rest of a small file's catalog line.
    const QDate date = now.date();
    const QTime time = now.time();
    const int fields[] = {date.year() % 100, date.month(),  date.day(),
                          time.hour(),       time.minute(), time.second()};
    QString text(12, Qt::Uninitialized);
    QChar *out = text.data();
    for (const int field : fields) {
        *out++ = QLatin1Char(static_cast<char>('0' + field / 10));
        *out++ = QLatin1Char(static_cast<char>('0' + field % 10));
    }
    return text;
}

void cQuorinBackup::idle()
{
    letEventsThrough();
}

void cQuorinBackup::fileLookedAt(const QString &sourcePath, const struct stat &info)
{
    m_run.lookedPath = sourcePath;
    m_run.lookedInfo = info;
}

void cQuorinBackup::preprocessingFile(QString &entryName, const QString &sourcePath, bool &excluded)
{
    m_run.lastPendingPath.clear();
    (void)entryName; // the name the file was added under: its original path's (pListFiles)
    if (excluded)
        return;
    const QString original = pOriginalPath(sourcePath);
    if (!m_run.originalExclusions.isEmpty() && m_run.originalExclusions.matches(original)) {
        excluded = true;
        return;
    }
    Pending pending;
    pending.originalPath = original;
    // What is recorded is the file actually read (a snapshot's copy) under its original; a
    // file read where it is takes what the writer's look at it found.
    ShadowFileStamp::Examined examined;
    if (original == sourcePath && sourcePath == m_run.lookedPath)
        examined = {FileStamp::of(m_run.lookedInfo),
                    FileAttributes::fromStat(sourcePath, m_run.lookedInfo, *m_run.archiveState)};
    else
        examined = ShadowFileStamp::examine(sourcePath, original, *m_run.archiveState);
    m_run.lookedPath.clear();
    pending.stamp = examined.stamp;
    // Runs that keep the archive bits record no attributes, but a link is always marked one.
    pending.attributes = m_run.resetArchiveBit
                             ? examined.attributes
                             : std::max(0, examined.attributes) & FileAttributes::Link;
    m_run.lastExaminedPath = sourcePath;
    m_run.lastExaminedAttributes = examined.attributes;
    // Kept by the path the writer reads, which it holds anyway: a file listed twice takes the
    // place of its earlier announcement.
    if (const auto it = m_run.pending.find(sourcePath); it != m_run.pending.end()) {
        m_run.replacedPending = std::exchange(*it, std::move(pending));
    } else {
        m_run.replacedPending.reset();
        m_run.pending.insert(sourcePath, std::move(pending));
    }
    m_run.lastPendingPath = sourcePath;
}

void cQuorinBackup::fileStatus(const zip::ZipFileStatus &status)
{
    if (!status.completed)
        return;
    try {
        const Pending pending = m_run.pending.take(status.sourcePath);
        const QString original = pending.originalPath.isEmpty()
                                     ? ArchiveEntryName::toPath(status.entryName)
                                     : pending.originalPath;
        if (!pending.stamp || pending.attributes < 0)
            throw RunError(QStringLiteral("The file %1 cannot be examined.").arg(original));
        const QDateTime fileDate =
            QDateTime::fromMSecsSinceEpoch(pending.stamp->mtimeNs / 1'000'000);
        const QString stamp = pCatalogStamp(m_services.clock->now());
        WriteToCatalog(stamp, original, static_cast<double>(status.size), pending.attributes,
                       fileDate);
        if (m_run.resetArchiveBit)
            m_run.archived.emplace_back(original, *pending.stamp);
        if (m_run.job.RptListBackup() == 1)
            reportLine(QStringLiteral("  zipping: ") + reportName(original) + QStringLiteral(" (") +
                       QString::number(status.ratio) + QStringLiteral("%)"));
    } catch (const std::exception &error) {
        pReportHandlerError("m_oZip_FileStatus64", QString::fromStdString(error.what()));
    }
}

void cQuorinBackup::pReportStatus(std::uint64_t files, std::uint64_t processed, std::uint64_t total)
{
    if (m_run.bytesTotal == 0)
        m_run.bytesTotal = static_cast<double>(total);
    if (m_run.bytesTotal <= 0)
        return; // nothing to measure against yet
    const double percent =
        std::nearbyint(static_cast<double>(processed) / m_run.bytesTotal * 100.0);
    pSendIpcMessage(
        IpcMessage::compose(IpcWords::RunStatusSimple,
                            {m_run.jobName, QString::number(files), QString::number(processed),
                             QString::number(static_cast<qint64>(percent))}));
    letEventsThrough();
}

void cQuorinBackup::globalStatus(const zip::ZipGlobalStatus &status)
{
    try {
        pReportStatus(status.filesProcessed, status.bytesProcessed, status.bytesTotal);
    } catch (const std::exception &error) {
        pReportHandlerError("m_oZip_GlobalStatus64", QString::fromStdString(error.what()));
    }
}

bool cQuorinBackup::insertDisk(int diskNumber)
{
    if (!m_run.testing && m_run.spanned)
        m_placement.noteSpannedPart(diskNumber);
    if (!m_run.testing && m_services.transfer->pSpansOverDiscs(m_run.job)) {
        // The full part goes to the disc in the drive before the next disc is asked for.
        bool burnFailed = false;
        const bool inserted = m_services.transfer->pNextDisc(
            *this, m_run.job, m_run.archiveFileName, diskNumber, burnFailed);
        if (burnFailed && m_run.zip)
            m_run.zip->abort(); // a failed burn fails the run; it is no refused disc
        return inserted;
    }
    const bool asks = m_run.job.DestinationKind() == DestinationKind::RemovableDisk ||
                      (m_run.job.DestinationKind() == DestinationKind::CdDvd &&
                       IpcMessage::leadingNumber(m_run.job.UsePacketWritingSoftware()) == 1);
    if (!asks)
        return true;
    return askDestination({pDriveText(), QString::number(diskNumber), QStringLiteral("0")});
}

void cQuorinBackup::replacingFile(const QString &entryName, const QString &sourcePath)
{
    try {
        if (m_run.job.RptListBackup() == 1)
            reportLine(
                QStringLiteral("replacing: ") +
                reportName(pOriginalPath(sourcePath.isEmpty() ? ArchiveEntryName::toPath(entryName)
                                                              : sourcePath)));
    } catch (const std::exception &error) {
        pReportHandlerError("m_oZip_ReplacingFile64", QString::fromStdString(error.what()));
    }
}

void cQuorinBackup::skippingFile(const QString &sourcePath, zip::SkipReason reason,
                                 const QString &text)
{
    if (!isFilterSkip(reason))
        m_run.realSkips << sourcePath;
    if (reason == zip::SkipReason::RequiredAttributeMissing &&
        sourcePath == m_run.lastExaminedPath && !m_run.lastPendingPath.isEmpty()) {
        // The file announced just before: it goes into no archive.
        if (m_run.replacedPending)
            m_run.pending.insert(m_run.lastPendingPath,
                                 *std::exchange(m_run.replacedPending, std::nullopt));
        else
            m_run.pending.remove(m_run.lastPendingPath);
        m_run.lastPendingPath.clear();
    }
    if (reason == zip::SkipReason::RequiredAttributeMissing) {
        // Unchanged since the last backup: it is backed up already, so it is counted, not
        // listed (a quiet night would list every file).
        ++m_run.unchangedSkips;
        return;
    }
    try {
        if (m_run.job.RptListNotBackup() == 1)
            reportLine(QStringLiteral(" skipping: ") + reportName(sourcePath) + QLatin1Char(' ') +
                       skipReasonText(reason, text));
    } catch (const std::exception &error) {
        pReportHandlerError("m_oZip_SkippingFile64", QString::fromStdString(error.what()));
    }
}

void cQuorinBackup::pReportUnchangedSkips()
{
    if (m_run.unchangedSkips > 0 && m_run.job.RptListNotBackup() == 1)
        reportLine(QStringLiteral(" skipping: %1 unchanged files %2")
                       .arg(m_run.unchangedSkips)
                       .arg(skipReasonText(zip::SkipReason::RequiredAttributeMissing, {})));
}

void cQuorinBackup::warning(const QString &entryName, zip::ZipWarning, const QString &text)
{
    try {
        if (m_run.job.RptWarning() == 1)
            reportLine(QStringLiteral("  warning: ") + reportName(entryName) +
                       QStringLiteral(" (") + text + QLatin1Char(')'));
    } catch (const std::exception &error) {
        // Nothing may escape into the archive writer.
        pReportHandlerError("m_oZip_Warning", QString::fromStdString(error.what()));
    }
}

} // namespace quorin::engine
