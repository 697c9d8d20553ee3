#include "engine/cQuorinBackup.h"

#include "engine/ArchiveParts.h"
#include "engine/FileAttributes.h"
#include "engine/RunError.h"
#include "engine/ShadowFileStamp.h"

#include "core/QuorinPaths.h"
#include "core/RunMessages.h"
#include "core/WildcardPattern.h"
#include "shadow/ShadowPathMap.h"
#include "job/cErrorReporter.h"
#include "job/cOSVersion.h"
#include "zip/ZipResult.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

// The stages of one run, in the order they run: the shadow copy, the archive writer's
// settings, the run's stamp and archive, its catalog and report, the file list, the write,
// the test, the outcome, the close and the old versions.
namespace quorin::engine {

ResultCode cQuorinBackup::pRunStages(cJobSchedule &poSchedule)
{
    m_run.bytesTotal = 0;
    pProgress(RunMessages::PreparingBackup);
    pStartShadowCopy();

    cProgramSettings settings;
    settings.Load();
    pOpenArchiveState();
    zip::ZipWriterSettings zipSettings = pZipSettingsFromJob(settings);

    const QDateTime started = m_services.clock->now();
    pStampRun(poSchedule, started);
    pPlanArchive(zipSettings);

    pProgress(RunMessages::CreatingBackupFile);
    m_run.archiveWritten = true;
    pOpenCatalogAndReport();
    if (pDestinationFolderMissing()) {
        // A failed run as any other: nothing written, the report closed, "Failed".
        m_run.archiveWritten = false;
        pEndShadowCopy();
        const Outcome outcome = pSettleOutcome(poSchedule, zip::ZipResult::WriteError, true);
        pCloseRun(outcome.kept);
        return outcome.result;
    }
    m_placement.finishInterruptedRuns(QFileInfo(m_run.archiveFileName).absolutePath());
    pRefuseWithoutPassword();

    pApplyExclusions(settings, zipSettings);
    pListFiles(zipSettings, started);
    const zip::ZipResult zipResult = pWriteArchive();
    pEndShadowCopy();

    letEventsThrough();
    const bool verified = pVerifyArchive();

    letEventsThrough();
    const Outcome outcome = pSettleOutcome(poSchedule, zipResult, verified);
    m_run.archiveKept = outcome.kept;
    pCloseRun(outcome.kept);
    // A run that wrote nothing leaves the previous sets as they are.
    if (outcome.result == ResultCode::Success && outcome.kept)
        pRetireOldVersions();
    return outcome.result;
}

void cQuorinBackup::pStartShadowCopy()
{
    // Only where the snapshot helper runs; elsewhere the files are read from their volumes.
    const WindowsVersionCode version = cOSVersion().WindowsVersion();
    m_run.useShadowCopy =
        m_run.job.ShadowCopy() != 0 &&
        (version == WindowsVersionCode::XP || version == WindowsVersionCode::Server2003);
    if (!m_run.useShadowCopy)
        return;
    m_oTimer->resetShadowCopyReady();
    if (!m_services.shadowCopy->pStartShadowCopy(*this, *m_oTimer, version,
                                                 m_run.job.FileSelection().IncludeEntries(),
                                                 m_run.shadowDrives, m_run.shadowDevices)) {
        m_oTimer->NotifyShadowCopyClientBackupDone();
        m_services.shadowCopy->pShadowCopyDone();
        m_run.useShadowCopy = false;
    }
}

void cQuorinBackup::pOpenArchiveState()
{
    // Read while the run prepares its archive and walks its sources.
    m_run.archiveState = std::make_unique<cArchiveState>();
    m_run.archiveState->preloadInBackground();
    m_run.lastExaminedPath.clear();
    m_run.fileList = std::make_unique<cFileList>(*m_run.archiveState);
}

zip::ZipWriterSettings cQuorinBackup::pZipSettingsFromJob(const cProgramSettings &settings)
{
    // In the order of the job's fields.
    zip::ZipWriterSettings zipSettings;
    zipSettings.tempFolder = settings.TempLocation();
    pApplyBackupMethod(m_run.job, zipSettings, m_run.resetArchiveBit);
    zipSettings.hasAttributes = [this](const QString &path, int required) {
        const int bits =
            path == m_run.lastExaminedPath
                ? m_run.lastExaminedAttributes
                : ShadowFileStamp::attributes(path, pOriginalPath(path), *m_run.archiveState);
        // A file that cannot be examined is no unchanged file: the writer's own look at it
        // reports it as not backed up.
        return bits < 0 || (bits & required) == required;
    };
    pApplyCompressionLevel(m_run.job, zipSettings);
    if (m_run.job.Encrypted())
        pApplyEncryption(m_run.job, zipSettings);
    return zipSettings;
}

void cQuorinBackup::pStampRun(cJobSchedule &poSchedule, const QDateTime &started)
{
    // The run's stamp names its catalog (and its archive, when the job keeps versions): a
    // second that an earlier run of this job already took gives way to the next free one, so
    // a run never replaces another run's catalog or archive. The entry keeps the stamp too.
    const QStringList catalogs = cCatalog().GetCatalogs(m_run.jobName);
    cBackupJob &job = m_run.job;
    const auto stampEntryToo = [&] {
        poSchedule.Job().setBackupDate(job.BackupDate());
        poSchedule.Job().setBackupTime(job.BackupTime());
    };
    for (int tries = 0; tries < 3600; ++tries) {
        const QDateTime moment = started.addSecs(tries);
        job.setBackupDate(moment.toString(QStringLiteral("yyyyMMdd")));
        job.setBackupTime(moment.toString(QStringLiteral("hhmmss")));
        const QString catalogPrefix =
            job.JobName() + QLatin1Char('.') + job.TimeStamp() + QLatin1Char('.');
        const bool catalogTaken =
            std::any_of(catalogs.begin(), catalogs.end(),
                        [&](const QString &name) { return name.startsWith(catalogPrefix); });
        const bool archiveTaken =
            job.UsesTimeStamp() && !ArchiveParts::existing(job.ArchiveFileName()).isEmpty();
        if (!catalogTaken && !archiveTaken) {
            stampEntryToo();
            return;
        }
    }
    stampEntryToo();
    throw RunError(QStringLiteral("No free time stamp is left for the backup's name."));
}

void cQuorinBackup::pPlanArchive(zip::ZipWriterSettings &zipSettings)
{
    // The job's archive name holds the run's stamp.
    m_run.archiveFileName = m_run.job.ArchiveFileName();
    if (m_run.archiveFileName.isEmpty() || !QFileInfo(m_run.archiveFileName).isAbsolute())
        throw RunError(QStringLiteral("The job has no destination folder."));
    pApplySplitSettings(m_run.job, zipSettings);
    m_run.spanned = zipSettings.spanned;
    if (m_run.spanned)
        zipSettings.freeSpace = m_placement.mediumRoom(m_services.mediumFreeSpace);
    // Spanned over discs: each part is sized to the room on the disc in the drive.
    if (m_run.spanned && m_services.transfer->pSpansOverDiscs(m_run.job))
        zipSettings.freeSpace = [this](const QString &) {
            return m_services.transfer->pDiscRoom(*this, m_run.job);
        };
    if (m_run.job.SelfRestore() == 1)
        pApplySelfRestore(zipSettings);
    m_placement.prepareArchiveFolder();
    zipSettings.archivePath = m_run.stagingName;
}

void cQuorinBackup::pOpenCatalogAndReport()
{
    m_run.catalog = std::make_unique<cCatalog>();
    m_run.catalog->CreateCatalog(m_run.job);
    m_run.catalogName = m_run.catalog->CatalogName();
    m_run.catalogSpool = std::make_unique<QTemporaryFile>(
        QDir(QuorinPaths::dataFolder()).filePath(QStringLiteral("catalog-spool-XXXXXX")));
    if (!m_run.catalogSpool->open())
        throw RunError(QStringLiteral("Cannot make the catalog's temporary file (%1).")
                           .arg(m_run.catalogSpool->errorString()));
    m_run.report = std::make_unique<cBackupReport>(m_services.clock);
    m_run.report->CreateReport(m_run.job);
    m_run.report->WriteReportHeader(m_run.job);
    pReportEmptyLine();
}

void cQuorinBackup::pApplyExclusions(const cProgramSettings &settings,
                                     zip::ZipWriterSettings &zipSettings)
{
    pApplyExcludeList(m_run.job.FileSelection(), zipSettings);
    if (settings.EnableAutoExclude()) {
        for (const cGlobalExclude &item : m_colGlobalExcludes)
            zipSettings.excludes.append(WildcardPattern(item.sExtension));
    }
    // The writer reads a snapshot's copies under the snapshot's paths; the exclusions name the
    // original paths, so they are matched there (preprocessingFile).
    m_run.originalExclusions = {};
    if (m_run.useShadowCopy) {
        m_run.originalExclusions = zip::ZipExclusions(zipSettings.excludes);
        zipSettings.excludes.clear();
    }
}

void cQuorinBackup::pListFiles(const zip::ZipWriterSettings &zipSettings, const QDateTime &started)
{
    m_run.zip = std::make_unique<zip::ZipWriter>(zipSettings);
    m_run.zip->setEvents(this);
    m_run.zip->clearFiles();
    m_run.unchangedSkips = 0;
    m_run.realSkips.clear();
    if (zipSettings.requiredAttributes != 0)
        pDecideUnchangedInTheWalk(zipSettings);
    // An abort stops the listing; the files listed so far are written (and thrown away).
    for (const QString &entry : m_run.job.FileSelection().IncludeEntries()) {
        letEventsThrough();
        if (m_bAbort)
            break;
        const bool readable = m_run.fileList->Init(entry, m_run.useShadowCopy, m_run.shadowDrives,
                                                   m_run.shadowDevices, started);
        if (readable) {
            // The writer takes the leading "/" off: the entry name of "/home/ann/a.txt" is
            // "home/ann/a.txt" (ArchiveEntryName), and the path is kept once.
            const QStringList files = m_run.fileList->FileList();
            m_run.zip->reserveFiles(static_cast<std::size_t>(files.size()));
            for (const QString &file : files)
                m_run.zip->addFile(file, pOriginalPath(file));
        }
        m_run.unchangedSkips = m_run.fileList->unchangedCount();
        reportLine(QStringLiteral("** Source: ") + entry + QStringLiteral(" **"));
        if (!readable && m_run.job.RptError() == 1)
            reportLine(
                QStringLiteral("ERROR: The selection entry cannot be read; it selects no files."));
        else if (readable && m_run.fileList->isMissing() && m_run.job.RptWarning() == 1)
            reportLine(QStringLiteral(
                "WARNING: The folder or file of this entry does not exist; it selects no files."));
        if (readable) {
            for (const cFileList::UnreadableFolder &folder : m_run.fileList->unreadableFolders())
                pSkipUnreadableFolder(folder);
        }
    }
}

void cQuorinBackup::pSkipUnreadableFolder(const cFileList::UnreadableFolder &folder)
{
    // Its own entry is in the list (where "*" lists folders); what is below it is not.
    const QString path = pOriginalPath(
        folder.path.size() > 1 && folder.path.endsWith(QLatin1Char('/')) ? folder.path.chopped(1)
                                                                         : folder.path);
    const QString why = QStringLiteral("(cannot read this folder: %1; its contents are missing)")
                            .arg(QString::fromLocal8Bit(std::strerror(folder.error)));
    m_run.realSkips.push_back({path, why, true});
    if (m_run.job.RptListNotBackup() == 1)
        reportLine(QStringLiteral(" skipping: ") + reportName(path) + QLatin1Char(' ') + why);
}

bool cQuorinBackup::pDestinationFolderMissing()
{
    // A folder job's folder is never made here: on a disk or share that is not mounted it would
    // put the backup on the system disk instead.
    if (m_run.job.DestinationKind() != DestinationKind::Folder)
        return false;
    const QString folder = QFileInfo(m_run.archiveFileName).absolutePath();
    if (QFileInfo(folder).isDir())
        return false;
    reportLine(
        QStringLiteral("ERROR: The destination folder %1 does not exist; is its disk connected?")
            .arg(folder));
    pReportEmptyLine();
    return true;
}

void cQuorinBackup::pDecideUnchangedInTheWalk(const zip::ZipWriterSettings &zipSettings)
{
    // A file without the required attributes (unchanged since the last backup) would only be
    // announced to the archive writer to be passed over: the walk counts it instead. An
    // excluded file still goes to the writer, which reports it as excluded.
    m_run.fileList->setUnchangedFilter(
        [this, exclusions = zip::ZipExclusions(zipSettings.excludes),
         required = zipSettings.requiredAttributes](const QString &path, const struct stat &info) {
            if (exclusions.matches(path))
                return false;
            const QString original = pOriginalPath(path);
            if (!m_run.originalExclusions.isEmpty() && m_run.originalExclusions.matches(original))
                return false;
            const int bits = original == path
                                 ? FileAttributes::fromStat(path, info, *m_run.archiveState)
                                 : ShadowFileStamp::attributes(path, original, *m_run.archiveState);
            return bits >= 0 && (bits & required) != required;
        });
}

void cQuorinBackup::pRefuseWithoutPassword()
{
    // An archive asked to be encrypted is never written in the clear.
    if (m_run.job.EncryptionMethod() == EncryptionMethod::None || !m_run.job.Password().isEmpty())
        return;
    const QString text =
        QStringLiteral("The password for the encryption is missing; no backup file is written.");
    reportLine(QStringLiteral("ERROR: ") + text);
    throw RunError(text);
}

QString cQuorinBackup::pZipFailureText(zip::ZipResult zipResult) const
{
    if (zipResult != zip::ZipResult::WriteError)
        return zip::describe(zipResult);
    // Which file, and what the system said of it.
    const QString why = m_run.zip ? m_run.zip->problem() : QString();
    return QStringLiteral("The archive %1 could not be written").arg(m_run.archiveFileName) +
           (why.isEmpty() ? QString() : QStringLiteral(" (") + why + QLatin1Char(')')) +
           QLatin1Char('.');
}

bool cQuorinBackup::pNothingChanged() const
{
    // Only where files are picked by their change: a copy or full run that selects no file,
    // or a run that could not read a file, has nothing to show for itself.
    const BackupMethod method = m_run.job.Method();
    return !m_bAbort &&
           (method == BackupMethod::Differential || method == BackupMethod::Incremental) &&
           m_run.unchangedSkips > 0 && m_run.realSkips.empty();
}

zip::ZipResult cQuorinBackup::pWriteArchive()
{
    // An abort during the listing: the archive would be thrown away, so none is written.
    // The count of unchanged files began in the walk, and so did the skips of folders that
    // could not be read.
    // Room for every file at once: grown a step at a time, each list would hold its old and
    // its new room for a moment.
    m_run.announced.reserve(m_run.zip->fileCount());
    // The same for the stamps of the files whose bit is set: the room of the files whose bit is
    // clear is never touched, so it costs no memory.
    if (m_run.resetArchiveBit)
        m_run.announcedStamps.reserve(m_run.zip->fileCount());
    zip::ZipResult zipResult = m_bAbort ? zip::ZipResult::Aborted : m_run.zip->run();
    pReportUnchangedSkips();
    if (zipResult == zip::ZipResult::FilesSkipped && m_run.realSkips.empty())
        zipResult = zip::ZipResult::Success;
    // A folder whose contents could not be read leaves files out, as a file that could not be.
    if (zipResult == zip::ZipResult::Success && !m_run.realSkips.empty())
        zipResult = zip::ZipResult::FilesSkipped;
    // Files that could not be read leave the archive of every other file whole: it is kept.
    m_run.archiveWritten =
        zipResult == zip::ZipResult::Success || zipResult == zip::ZipResult::FilesSkipped;
    pReportEmptyLine();

    if (zipResult == zip::ZipResult::NothingToDo && pNothingChanged()) {
        m_run.nothingChanged = true;
        reportLine(QStringLiteral(
            "No file has changed since the last backup; no backup file is written."));
        pProgress(RunMessages::NoFileChanged);
        return zipResult;
    }

    if (zipResult == zip::ZipResult::Success) {
        reportLine(QStringLiteral("Backup file ") + m_run.archiveFileName +
                   QStringLiteral(" has been created successfully."));
        pProgress(RunMessages::BackupFileCreated);
        return zipResult;
    }
    if (zipResult == zip::ZipResult::FilesSkipped) {
        if (m_run.job.RptWarning() == 1) {
            reportLine(QStringLiteral("WARNING: At least one file has been skipped."));
            for (const RunState::Skip &skip : m_run.realSkips)
                reportLine(QStringLiteral("WARNING: Not backed up: ") + reportName(skip.path) +
                           (skip.folder ? QLatin1Char(' ') + skip.why : QString()));
            pReportEmptyLine();
        }
    } else if (zipResult == zip::ZipResult::InsertDiskCancelled) {
        if (m_run.job.RptError() == 1) {
            reportLine(QStringLiteral("ERROR: The user aborted the request to insert a disk."));
            pReportEmptyLine();
        }
    } else if (m_run.job.RptError() == 1) {
        reportLine(QStringLiteral("ERROR: ") + pZipFailureText(zipResult));
        pReportEmptyLine();
    }
    pProgress(m_bAbort ? RunMessages::BackupAbortedByUser : RunMessages::BackupCreatedWithWarning);
    return zipResult;
}

void cQuorinBackup::pEndShadowCopy()
{
    // Sent in every run that gets this far, with or without a shadow copy.
    m_oTimer->NotifyShadowCopyClientBackupDone();
    m_services.shadowCopy->pShadowCopyDone();
    if (m_run.job.RptWarning() != 1)
        return;
    const QStringList warnings = m_services.shadowCopy->pShadowCopyWarnings();
    for (const QString &text : warnings)
        reportLine(QStringLiteral("WARNING: Shadow copy: ") + text);
    if (!warnings.isEmpty())
        pReportEmptyLine();
}

bool cQuorinBackup::pVerifyArchive()
{
    if (m_bAbort || m_run.job.VerifyBackup() != 1 || !m_run.archiveWritten)
        return true;
    pProgress(RunMessages::VerifyingBackupFile);
    m_run.bytesTotal = 0;
    m_run.testing = true;
    const zip::ZipResult testResult = m_services.tester->test(
        m_run.stagingName, m_run.job.Encrypted() ? m_run.job.Password() : QString(),
        [this](const ArchiveTester::Progress &p) {
            pReportStatus(p.files, p.bytesDone, p.bytesTotal);
        },
        [this](int diskNumber) { return insertDisk(diskNumber); });
    m_run.testing = false;
    if (testResult == zip::ZipResult::Success) {
        reportLine(QStringLiteral("Backup file ") + m_run.archiveFileName +
                   QStringLiteral(" has been verified successfully."));
        pProgress(RunMessages::BackupFileVerified);
        return true;
    }
    reportLine(QStringLiteral("Error during verifying backup file ") + m_run.archiveFileName +
               QLatin1Char('.'));
    // The new archive is thrown away after this; whatever the job had before stays.
    const bool previous = !ArchiveParts::existing(m_run.archiveFileName).isEmpty() ||
                          !cCatalog().GetCatalogs(m_run.jobName).isEmpty();
    reportLine(previous ? QStringLiteral("ERROR: The new backup file has been discarded; the "
                                         "previous backup file is kept.")
                        : QStringLiteral("ERROR: The new backup file has been discarded; there is "
                                         "no previous backup file."));
    pProgress(RunMessages::VerifyError);
    return false;
}

cQuorinBackup::Outcome cQuorinBackup::pSettleOutcome(cJobSchedule &poSchedule,
                                                     zip::ZipResult zipResult, bool verified)
{
    Outcome outcome;
    if (m_bAbort) {
        reportLine(QStringLiteral("WARNING: Backup process is aborted by user."));
        outcome.result = ResultCode::Aborted;
        m_run.zip.reset();
        m_placement.discardNewArchive();
    } else if (m_run.nothingChanged) {
        outcome.result = ResultCode::Success;
        m_run.zip.reset();
        m_placement.discardNewArchive();
    } else if (m_run.archiveWritten && verified) {
        outcome.kept = pKeepArchive(poSchedule);
        // A set with skipped files is kept, but the run is no success.
        outcome.result = outcome.kept && zipResult == zip::ZipResult::Success ? ResultCode::Success
                                                                              : ResultCode::Failed;
    } else {
        m_run.zip.reset();
        m_placement.discardNewArchive();
        outcome.result = zipResult == zip::ZipResult::InsertDiskCancelled
                             ? ResultCode::DiskInsertAborted
                             : ResultCode::Failed;
    }
    return outcome;
}

bool cQuorinBackup::pKeepArchive(cJobSchedule &poSchedule)
{
    // The writer stays until the run closes: its list holds the paths of the announced files.
    const QStringList parts = m_placement.placeNewSet();
    const bool needsTransfer = m_run.job.DestinationKind() == DestinationKind::FtpServer ||
                               (m_run.job.DestinationKind() == DestinationKind::CdDvd &&
                                (m_run.job.SplitCode() != SplitCode::AvailableSpace ||
                                 m_services.transfer->pSpansOverDiscs(m_run.job)));
    if (needsTransfer) {
        TransferFailure failure = TransferFailure::None;
        const bool transferred =
            m_services.transfer->pTransferArchive(*this, poSchedule, parts, failure);
        if (!transferred && failure == TransferFailure::CdDvd)
            reportLine(QStringLiteral("ERROR: Cannot write to CD/DVD."));
        else if (!transferred && failure == TransferFailure::FtpServer)
            reportLine(QStringLiteral("ERROR: Cannot transfer backup file to FTP server."));
        if (!transferred)
            return false;
    }
    if (m_run.catalog)
        pSaveCatalog({});
    pForgetReplacedSets();
    return true;
}

void cQuorinBackup::pForgetReplacedSets()
{
    // A job without time stamps writes the same name at every run: the sets whose archive
    // the new one replaced are gone, so their catalogs go too. Only in a folder and on an FTP
    // server is the name the same archive; a removable disk or a disc may be another medium.
    const DestinationKind kind = m_run.job.DestinationKind();
    if (kind != DestinationKind::Folder && kind != DestinationKind::FtpServer)
        return;
    try {
        cCatalog catalogs;
        QString ownKind;
        const QString own = catalogs.GetLocation(m_run.catalogName, ownKind);
        for (const QString &name : catalogs.GetCatalogs(m_run.jobName)) {
            QString otherKind;
            if (name != m_run.catalogName && catalogs.GetLocation(name, otherKind) == own &&
                otherKind == ownKind)
                catalogs.Remove(name);
        }
    } catch (const std::exception &error) {
        reportLine(QStringLiteral("WARNING: The catalogs of the replaced backup file cannot be "
                                  "removed (") +
                   QString::fromStdString(error.what()) + QStringLiteral(")."));
    }
}

void cQuorinBackup::pSaveCatalog(const QString &location)
{
    m_run.catalog->WriteCatalogHeader(m_run.job, location);
    pCommitCatalogLines();
    m_run.catalog->Close();
    m_run.catalog.reset();
    m_run.catalogSpool.reset();
}

void cQuorinBackup::pCloseRun(bool kept)
{
    // A set not kept leaves no catalog: its unsaved catalog goes unseen.
    m_run.catalog.reset();
    m_run.catalogSpool.reset();
    // The files count as backed up only once the catalog that finds them is saved.
    if (kept && m_run.resetArchiveBit)
        pClearArchiveBits();
    m_run.zip.reset();
    m_run.report->WriteReportSummary();
    m_run.report->CloseReport();
}

void cQuorinBackup::pClearArchiveBits()
{
    try {
        // The files in the archive whose bit was set when they were announced: a file whose
        // bit was clear has a record of these very values already.
        std::vector<std::uint32_t> files;
        for (std::size_t i = 0; i < m_run.announced.size(); ++i) {
            const Announced &file = m_run.announced[i];
            if (file.state == Announced::State::Written && file.stamp != Announced::NoStamp)
                files.push_back(static_cast<std::uint32_t>(i));
        }
        const shadow::ShadowPathMap originals =
            m_run.useShadowCopy ? shadow::ShadowPathMap(m_run.shadowDrives, m_run.shadowDevices)
                                : shadow::ShadowPathMap();
        m_run.archiveState->clear(files.size(), [&](std::size_t index) {
            const Announced &file = m_run.announced[files[index]];
            const QString &sourcePath = m_run.zip->file(file.input).path;
            const QString path =
                m_run.useShadowCopy ? originals.toOriginalPath(sourcePath) : sourcePath;
            const AnnouncedStamp &stamp = m_run.announcedStamps[file.stamp];
            return std::pair{path, FileStamp{m_run.devices[file.device], stamp.inode, file.size,
                                             file.mtimeNs, stamp.ctimeNs}};
        });
    } catch (const std::exception &error) {
        reportLine(QStringLiteral("WARNING: The backed-up files could not be marked as backed up; "
                                  "the next incremental "
                                  "or differential backup takes them again (") +
                   QString::fromStdString(error.what()) + QStringLiteral(")."));
        cErrorReporter::instance().ReportError(true, QString::fromStdString(error.what()),
                                               RunErrorSource, QStringLiteral("pClearArchiveBits"));
    }
}

void cQuorinBackup::pRetireOldVersions()
{
    try {
        pDeleteOldVersions(m_run.job, m_services.clock->now(), m_run.catalogName,
                           m_run.archiveFileName);
    } catch (...) {
        // Retention never changes the run's result.
    }
}

} // namespace quorin::engine
