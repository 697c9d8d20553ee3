#include "engine/cQuorinBackup.h"

#include "engine/FileAttributes.h"
#include "engine/RunError.h"
#include "engine/ShadowFileStamp.h"

#include "catalog/CatalogField.h"
#include "catalog/CatalogLine.h"
#include "core/NativeName.h"
#include "ipc/IpcMessage.h"
#include "shadow/ShadowPathMap.h"
#include "zip/ZipWriterEvents.h"

#include <QStorageInfo>

#include <algorithm>
#include <cmath>

#include <sys/stat.h>

// What the archive writer tells the run while it writes: the entries' names, the catalog lines
// (kept aside until the archive is kept), the report lines, the progress and the requests for
// the next medium.
namespace quorin::engine {

namespace {

// Catalog lines are kept in memory up to this many bytes before they go to the spool.
constexpr qsizetype CatalogBlock = 256 * 1024;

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

void cQuorinBackup::WriteToCatalog(const QString &path, std::uint64_t size, int attributes,
                                   std::int64_t modifiedNs)
{
    if (!m_run.catalogSpool)
        throw RunError(QStringLiteral("The catalog line cannot be kept."));
    // The path's bytes are put in a buffer of the run's, used again for every line.
    m_run.nativePath.clear();
    NativeName::appendEncoded(m_run.nativePath, path);
    CatalogLine::appendText(m_run.catalogLines, pCatalogStamp(), m_run.nativePath, size, attributes,
                            modifiedNs / 1'000'000);
    m_run.catalogLines.append('\n');
    if (m_run.catalogLines.size() >= CatalogBlock)
        pFlushCatalogLines();
}

void cQuorinBackup::pFlushCatalogLines()
{
    if (m_run.catalogLines.isEmpty())
        return;
    const QByteArray &lines = m_run.catalogLines;
    const bool kept = m_run.catalogSpool && m_run.catalogSpool->write(lines) == lines.size();
    m_run.catalogLines.clear(); // keeps its room
    if (!kept)
        throw RunError(QStringLiteral("The catalog line cannot be kept."));
}

void cQuorinBackup::pCommitCatalogLines()
{
    if (!m_run.catalogSpool)
        return;
    pFlushCatalogLines();
    if (!m_run.catalogSpool->flush() || !m_run.catalogSpool->seek(0))
        throw RunError(QStringLiteral("The catalog lines cannot be read back."));
    // Made by CatalogLine in this run: copied over in blocks, not read and checked line by line.
    m_run.catalog->WriteLines(*m_run.catalogSpool);
}

QByteArrayView cQuorinBackup::pCatalogStamp()
{
    // "yyMMddhhmmss", made once for each second the clock tells.
    const LocalTime::Fields now = m_services.clock->nowFields();
    LocalTime::Fields &made = m_run.catalogStampTime;
    if (m_run.catalogStamp[0] == 0 || now.year != made.year || now.month != made.month ||
        now.day != made.day || now.hour != made.hour || now.minute != made.minute ||
        now.second != made.second) {
        const int fields[] = {now.year % 100, now.month, now.day, now.hour, now.minute, now.second};
        char *out = m_run.catalogStamp;
        for (const int field : fields) {
            *out++ = static_cast<char>('0' + field / 10);
            *out++ = static_cast<char>('0' + field % 10);
        }
        made = now;
    }
    return {m_run.catalogStamp, sizeof m_run.catalogStamp};
}

void cQuorinBackup::idle()
{
    letEventsThrough();
}

void cQuorinBackup::fileLookedAt(std::size_t input, const QString &, const struct stat &info)
{
    m_run.lookedInput = input;
    m_run.lookedInfo = info;
}

std::uint32_t cQuorinBackup::pDeviceIndex(std::int64_t device)
{
    // A run reads from a few devices, most often the one of the file before.
    std::vector<std::int64_t> &devices = m_run.devices;
    const auto it = std::find(devices.begin(), devices.end(), device);
    if (it == devices.end()) {
        devices.push_back(device);
        return static_cast<std::uint32_t>(devices.size() - 1);
    }
    return static_cast<std::uint32_t>(it - devices.begin());
}

void cQuorinBackup::preprocessingFile(std::size_t input, QString &entryName,
                                      const QString &sourcePath, bool &excluded)
{
    (void)entryName; // the name the file was added under: its original path's (pListFiles)
    if (excluded)
        return;
    const QString original = pOriginalPath(sourcePath);
    if (!m_run.originalExclusions.isEmpty() && m_run.originalExclusions.matches(original)) {
        excluded = true;
        return;
    }
    // What is recorded is the file actually read (a snapshot's copy) under its original; a
    // file read where it is takes what the writer's look at it found.
    std::optional<FileStamp> stamp;
    int attributes = -1;
    if (original == sourcePath && input == m_run.lookedInput) {
        stamp = FileStamp::of(m_run.lookedInfo);
        if (S_ISDIR(m_run.lookedInfo.st_mode)) {
            attributes =
                FileAttributes::fromStat(sourcePath, m_run.lookedInfo, *m_run.archiveState);
        } else {
            m_run.nativePath.clear();
            NativeName::appendEncoded(m_run.nativePath, sourcePath);
            attributes = FileAttributes::fromStat(sourcePath, m_run.nativePath, m_run.lookedInfo,
                                                  *m_run.archiveState);
        }
    } else {
        const ShadowFileStamp::Examined examined =
            ShadowFileStamp::examine(sourcePath, original, *m_run.archiveState);
        stamp = examined.stamp;
        attributes = examined.attributes;
    }
    m_run.lookedInput = RunState::NoInput;

    Announced file;
    file.input = static_cast<std::uint32_t>(input);
    // Runs that keep the archive bits record no attributes, but a link is always marked one.
    file.attributes = static_cast<std::int16_t>(
        m_run.resetArchiveBit ? attributes : std::max(0, attributes) & FileAttributes::Link);
    if (stamp) {
        file.examined = true;
        file.size = stamp->size;
        file.mtimeNs = stamp->mtimeNs;
        // Only a file whose bit is set gets a new record once it is in (pClearArchiveBits).
        if (m_run.resetArchiveBit && file.attributes >= 0 &&
            (file.attributes & FileAttributes::Archive) != 0) {
            file.stamp = static_cast<std::uint32_t>(m_run.announcedStamps.size());
            m_run.announcedStamps.push_back({stamp->inode, stamp->ctimeNs});
            file.device = pDeviceIndex(stamp->device);
        }
    }
    m_run.lastExaminedPath = sourcePath;
    m_run.lastExaminedAttributes = attributes;
    // A file listed twice is announced twice, as two inputs: the writer tells which stands.
    m_run.announced.push_back(std::move(file));
}

cQuorinBackup::Announced *cQuorinBackup::pAnnouncedFile(std::size_t input)
{
    // The files are announced in the order of their inputs, so the records are sorted by input.
    // The writer tells of its files in that order too: most often the one told is the first
    // not yet passed. Those it passes over (skipped, or replaced by a later input of the same
    // name) are passed too.
    std::vector<Announced> &announced = m_run.announced;
    std::size_t record = m_run.written;
    if (record >= announced.size() || announced[record].input != input) {
        const auto it = std::lower_bound(
            announced.begin(), announced.end(), input,
            [](const Announced &file, std::size_t wanted) { return file.input < wanted; });
        if (it == announced.end() || it->input != input)
            return nullptr;
        record = static_cast<std::size_t>(it - announced.begin());
    }
    m_run.written = std::max(m_run.written, record + 1);
    return &announced[record];
}

void cQuorinBackup::fileStatus(const zip::ZipFileStatus &status)
{
    if (!status.completed)
        return;
    try {
        Announced *file = pAnnouncedFile(status.input);
        const QString original =
            file ? pOriginalPath(status.sourcePath) : ArchiveEntryName::toPath(status.entryName);
        if (!file || !file->examined || file->attributes < 0)
            throw RunError(QStringLiteral("The file %1 cannot be examined.").arg(original));
        WriteToCatalog(original, status.size, file->attributes, file->mtimeNs);
        file->state = Announced::State::Written;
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

void cQuorinBackup::replacingFile(std::size_t, const QString &entryName, const QString &sourcePath)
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

void cQuorinBackup::skippingFile(std::size_t input, const QString &sourcePath,
                                 zip::SkipReason reason, const QString &text)
{
    if (!isFilterSkip(reason))
        m_run.realSkips.push_back({sourcePath, skipReasonText(reason, text)});
    if (reason == zip::SkipReason::RequiredAttributeMissing && !m_run.announced.empty() &&
        m_run.announced.back().input == input) {
        // The file announced just before: it goes into no archive (an earlier input of the
        // same file, if any, stands).
        if (m_run.announced.back().stamp != Announced::NoStamp)
            m_run.announcedStamps.pop_back();
        m_run.announced.pop_back();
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

void cQuorinBackup::warning(std::size_t, const QString &entryName, zip::ZipWarning,
                            const QString &text)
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
