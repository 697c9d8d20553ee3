#include "engine/cQuorinBackup.h"

#include "engine/ArchiveParts.h"
#include "core/Clock.h"
#include "engine/FileAttributes.h"
#include "engine/ArchiveTransferDriver.h"
#include "engine/HelperShadowCopy.h"
#include "engine/ShadowFileStamp.h"
#include "engine/ZipArchiveTester.h"

#include "catalog/CatalogField.h"
#include "ipc/IpcMessage.h"
#include "core/QuorinPaths.h"
#include "shadowclient/ShadowPathMap.h"
#include "core/RunMessages.h"
#include "core/WildcardPattern.h"
#include "zip/ZipResult.h"
#include "job/cErrorReporter.h"
#include "job/cFileUtil.h"
#include "job/cJobStore.h"
#include "job/cOSVersion.h"
#include "job/cProgramSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTextStream>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <stdexcept>

namespace quorin::engine {

namespace {

const QString ClassName = QStringLiteral("cQuorinBackup");

// The module flag that BackupRunning returns; the program's entry sets it false.
bool g_backupRunning = false;

class RunError : public std::runtime_error
{
public:
    explicit RunError(const QString &what) : std::runtime_error(what.toStdString()) {}
};

QString skipReasonText(int reasonCode, const QString &text)
{
    switch (reasonCode) {
    case 6: return QStringLiteral("(required attribute is not set)");
    case 1: return QStringLiteral("(in the excluded list)");
    case 104: return QStringLiteral("(cannot read from this file)");
    default: return QLatin1Char('(') + text + QLatin1Char(')');
    }
}

// A skip that a filter asked for (exclusion, required attribute) is not a failure of the run.
bool isFilterSkip(int reasonCode) { return reasonCode == 1 || reasonCode == 6; }

// A file name in a report line, written as the catalog writes it: a line break cannot split
// the line and bytes that are not UTF-8 show as "\xHH".
QString reportName(const QString &path) { return CatalogField::escape(path); }

} // namespace

cQuorinBackup::cQuorinBackup(Services services) : m_services(std::move(services))
{
    if (!m_services.clock)
        m_services.clock = std::make_shared<SystemClock>();
    if (!m_services.shadowCopy)
        m_services.shadowCopy = std::make_shared<HelperShadowCopy>();
    if (!m_services.transfer)
        m_services.transfer = std::make_shared<ArchiveTransferDriver>();
    if (!m_services.tester)
        m_services.tester = std::make_shared<ZipArchiveTester>();

    m_oTimer = new frmTimer(this);
    connect(m_oTimer, &frmTimer::AbortBackup, this, [this] { setAbort(true); });
    connect(m_oTimer, &frmTimer::BackupRetry, this, [this] {
        m_bWaitingForAnswer = false;
        m_bRetryAnswer = true;
    });
    connect(m_oTimer, &frmTimer::BackupCancel, this, [this] {
        m_bWaitingForAnswer = false;
        m_bRetryAnswer = false;
    });
    m_colGlobalExcludes = pBuildGlobalExcludes();
}

cQuorinBackup::~cQuorinBackup() = default;

bool cQuorinBackup::BackupRunning() const { return g_backupRunning; }

void cQuorinBackup::setAbort(bool value)
{
    m_bAbort = value;
    if (!value)
        return;
    if (m_oZip)
        m_oZip->abort();
    if (m_testing)
        m_services.tester->abort();
}

// ------------------------------------------------------------------ messages and waits

void cQuorinBackup::pSendIpcMessage(const QString &text) { m_oTimer->SendToMainWindow(text); }

double cQuorinBackup::pSizeToDouble(std::int32_t high, std::int32_t low)
{
    return static_cast<double>(static_cast<std::uint32_t>(high)) * 4294967296.0
        + static_cast<double>(static_cast<std::uint32_t>(low));
}

void cQuorinBackup::pBeginDestinationWait()
{
    m_bWaitingForAnswer = true;
    m_bRetryAnswer = false;
}

void cQuorinBackup::pWaitForDestinationAnswer()
{
    constexpr int Rounds = 20;
    for (int round = 0; m_bWaitingForAnswer && round < Rounds; ++round)
        m_services.clock->sleep(std::chrono::milliseconds(1000));
}

bool cQuorinBackup::askDestination(const QStringList &fieldsAfterJob)
{
    pBeginDestinationWait();
    pSendIpcMessage(IpcMessage::compose(IpcWords::DestProb, QStringList{m_sJobName} + fieldsAfterJob));
    pWaitForDestinationAnswer();
    return m_bRetryAnswer;
}

void cQuorinBackup::pProgress(const QString &text)
{
    pSendIpcMessage(IpcMessage::compose(IpcWords::CurrOperation, {m_sJobName, text}));
}

void cQuorinBackup::reportLine(const QString &text)
{
    if (m_oReport)
        m_oReport->WriteLine(m_services.clock->timeOfDay() + QLatin1Char(' ') + text); // as LinePrefix() writes it
}

void cQuorinBackup::pReportEmptyLine()
{
    if (m_oReport)
        m_oReport->WriteLine(QString());
}

void cQuorinBackup::pReportHandlerError(const char *procedure, const QString &error)
{
    cErrorReporter::instance().ReportError(true, error, ClassName, QString::fromLatin1(procedure));
}

// ------------------------------------------------------------------ the run

ResultCode cQuorinBackup::Backup(cJobSchedule &poSchedule)
{
    ResultCode result = ResultCode::Failed;
    QString jobName;
    try {
        jobName = poSchedule.Job().JobName();
        auto stored = cJobStore().GetSchedule(jobName, true);
        if (!stored)
            throw RunError(QStringLiteral("The job %1 no longer exists.").arg(jobName));
        poSchedule = std::move(*stored);
        pSendIpcMessage(IpcMessage::compose(IpcWords::BackupStarted, {jobName}));
        m_bAbort = false;
        m_bUseShadowCopy = false;
        result = pBackupNow(poSchedule);
    } catch (const std::exception &error) {
        cErrorReporter::instance().ReportError(true, QString::fromStdString(error.what()), ClassName,
                                               QStringLiteral("Backup"));
        result = ResultCode::Failed;
    }
    // The result travels as it is: an error before the run returned is a failed run.
    pSendIpcMessage(IpcMessage::compose(IpcWords::BackupDone, {jobName, QString::number(toInt(result))}));
    return result;
}

ResultCode cQuorinBackup::pBackupNow(cJobSchedule &poSchedule)
{
    ResultCode result = ResultCode::Failed;
    m_lastRunError.clear();
    try {
        m_oJob = poSchedule.Job();
        m_sJobName = m_oJob.JobName();
        if (const QStringList problems = pStoredJobProblems(poSchedule); !problems.isEmpty()) {
            result = pRefuseJob(problems);
        } else if (m_oJob.DestinationKind() == DestinationKind::RemovableDisk &&
                   cFileUtil::instance().DriveStatus(m_oJob.DestinationPath()) ==
                       cFileUtil::DriveState::Missing) {
            result = ResultCode::DriveMissing;
        } else {
            result = pRunStages(poSchedule);
        }
    } catch (const std::exception &error) {
        m_lastRunError = QString::fromStdString(error.what());
        cErrorReporter::instance().ReportError(true, m_lastRunError, ClassName, QStringLiteral("pBackupNow"));
        result = ResultCode::Failed;
        m_oZip.reset();
        pDiscardNewArchive();
        if (m_bUseShadowCopy) {
            // The client and its helper must not wait for an archive that will not come.
            m_oTimer->NotifyShadowCopyClientBackupDone();
            m_services.shadowCopy->pShadowCopyDone();
        }
        // The catalog of a run that broke off is not written (its temporary file goes).
        m_oCatalog.reset();
        m_oReport.reset();
    }

    // Exit part of every run.
    const auto record = RunMessages::lastRunFor(result, m_lastRunError);
    poSchedule.setLastRunStatus(record.status);
    poSchedule.setLastRunMessage(record.message);
    poSchedule.setLastRunDate(m_services.clock->now());
    try {
        cJobStore().SaveSchedule(poSchedule, false);
    } catch (const std::exception &error) {
        // Without its last-run record the run's result and reason must still be found.
        cErrorReporter::instance().ReportError(
            true,
            QStringLiteral("The result of the run of %1 (%2: %3) cannot be recorded: %4")
                .arg(m_sJobName)
                .arg(toInt(result))
                .arg(record.message, QString::fromStdString(error.what())),
            ClassName, QStringLiteral("pBackupNow"));
    }
    pSendIpcMessage(IpcWords::Change);
    return result;
}

QStringList cQuorinBackup::pStoredJobProblems(const cJobSchedule &entry)
{
    QStringList problems = entry.StoredValueProblems();
    if (entry.Job().HasUnreadablePassword())
        problems.prepend(entry.Job().UnreadablePasswordReason());
    return problems;
}

ResultCode cQuorinBackup::pRefuseJob(const QStringList &problems)
{
    m_lastRunError = QStringLiteral("The job cannot run: ") + problems.join(QLatin1Char(' '));
    cErrorReporter::instance().ReportError(true, m_lastRunError, ClassName,
                                           QStringLiteral("pRefuseJob"));
    m_oReport = std::make_unique<cBackupReport>(m_services.clock);
    m_oReport->CreateReport(m_oJob);
    m_oReport->WriteReportHeader(m_oJob);
    pReportEmptyLine();
    for (const QString &problem : problems)
        reportLine(QStringLiteral("ERROR: The job cannot run: ") + problem);
    m_oReport->WriteReportSummary();
    m_oReport->CloseReport();
    m_oReport.reset();
    return ResultCode::Failed;
}

ResultCode cQuorinBackup::pRunStages(cJobSchedule &poSchedule)
{
    m_dBytesTotal = 0;
    const WindowsVersionCode version = cOSVersion().WindowsVersion();
    m_bUseShadowCopy = m_oJob.ShadowCopy() != 0;

    pProgress(RunMessages::PreparingBackup);

    const QStringList includes = m_oJob.FileSelection().IncludeEntries();
    if (m_bUseShadowCopy && (version == WindowsVersionCode::XP || version == WindowsVersionCode::Server2003)) {
        m_oTimer->resetShadowCopyReady();
        if (!m_services.shadowCopy->pStartShadowCopy(*this, *m_oTimer, version, includes, m_shadowDrives,
                                                     m_shadowDevices)) {
            m_oTimer->NotifyShadowCopyClientBackupDone();
            m_services.shadowCopy->pShadowCopyDone();
            m_bUseShadowCopy = false;
        }
    } else {
        m_bUseShadowCopy = false;
    }

    cProgramSettings settings;
    settings.Load();
    m_oJob = poSchedule.Job();
    m_sJobName = m_oJob.JobName();

    m_archiveState = std::make_unique<cArchiveState>();
    m_archiveState->preload();
    m_lastExaminedPath.clear();
    m_oFileList = std::make_unique<cFileList>(*m_archiveState);

    // The archive writer's settings, in the order of the job's fields.
    zip::ZipWriterSettings zipSettings;
    zipSettings.tempFolder = settings.TempLocation();
    pApplyBackupMethod(m_oJob, zipSettings, m_bResetArchiveBit);
    zipSettings.hasAttributes = [this](const QString &path, int required) {
        const int bits = path == m_lastExaminedPath ? m_lastExaminedAttributes
                                                    : ShadowFileStamp::attributes(path, pOriginalPath(path), *m_archiveState);
        // A file that cannot be examined is no unchanged file: the writer's own look at it
        // reports it as not backed up.
        return bits < 0 || (bits & required) == required;
    };
    pApplyCompressionLevel(m_oJob, zipSettings);
    if (m_oJob.Encrypted())
        pApplyEncryption(m_oJob, zipSettings);

    const QDateTime started = m_services.clock->now();
    pStampRun(poSchedule, started);
    m_oJob = poSchedule.Job();
    m_sArchiveFileName = m_oJob.ArchiveFileName();
    if (m_sArchiveFileName.isEmpty() || !QFileInfo(m_sArchiveFileName).isAbsolute())
        throw RunError(QStringLiteral("The job has no destination folder."));
    pApplySplitSettings(m_oJob, zipSettings);
    m_bSpanned = zipSettings.spanned;
    if (m_bSpanned)
        zipSettings.freeSpace = pMediumRoom(m_services.mediumFreeSpace
                                                ? m_services.mediumFreeSpace
                                                : std::function<std::int64_t(const QString &)>());
    // Spanned over discs: each part is sized to the room on the disc in the drive.
    if (m_bSpanned && m_services.transfer->pSpansOverDiscs(m_oJob))
        zipSettings.freeSpace = [this](const QString &) { return m_services.transfer->pDiscRoom(*this, m_oJob); };
    if (m_oJob.SelfRestore() == 1)
        pApplySelfRestore(zipSettings);

    pPrepareArchiveFolder();
    zipSettings.archivePath = m_sStagingName;

    pProgress(RunMessages::CreatingBackupFile);
    m_bArchiveWritten = true;

    m_oCatalog = std::make_unique<cCatalog>();
    m_oCatalog->CreateCatalog(m_oJob);
    m_catalogName = m_oCatalog->CatalogName();
    m_catalogSpool = std::make_unique<QTemporaryFile>(QDir(QuorinPaths::dataFolder()).filePath(QStringLiteral("catalog-spool-XXXXXX")));
    if (!m_catalogSpool->open())
        throw RunError(QStringLiteral("Cannot make the catalog's temporary file (%1).").arg(m_catalogSpool->errorString()));
    m_oReport = std::make_unique<cBackupReport>(m_services.clock);
    m_oReport->CreateReport(m_oJob);
    m_oReport->WriteReportHeader(m_oJob);
    pReportEmptyLine();
    pFinishInterruptedRuns(QFileInfo(m_sArchiveFileName).absolutePath());
    pRefuseWithoutPassword();

    pApplyExcludeList(m_oJob.FileSelection(), zipSettings);
    if (settings.EnableAutoExclude()) {
        for (const cGlobalExclude &item : m_colGlobalExcludes)
            zipSettings.excludes.append(WildcardPattern(item.sExtension));
    }

    m_oZip = std::make_unique<zip::ZipWriter>(zipSettings);
    m_oZip->setEvents(this);
    m_oZip->clearFiles();

    for (const QString &entry : includes) {
        letEventsThrough();
        if (m_bAbort)
            break;
        const bool readable = m_oFileList->Init(entry, m_bUseShadowCopy, m_shadowDrives, m_shadowDevices, started);
        if (readable) {
            for (const QString &file : m_oFileList->FileList())
                m_oZip->addFile(file, ArchiveEntryName::fromPath(pOriginalPath(file)));
        }
        reportLine(QStringLiteral("** Source: ") + entry + QStringLiteral(" **"));
        if (!readable && m_oJob.RptError() == 1)
            reportLine(QStringLiteral("ERROR: The selection entry cannot be read; it selects no files."));
        else if (readable && m_oFileList->isMissing() && m_oJob.RptWarning() == 1)
            reportLine(QStringLiteral("WARNING: The folder or file of this entry does not exist; it selects no files."));
    }

    const int zipResult = pWriteArchive();

    m_oTimer->NotifyShadowCopyClientBackupDone();
    m_services.shadowCopy->pShadowCopyDone();
    if (m_oJob.RptWarning() == 1) {
        const QStringList warnings = m_services.shadowCopy->pShadowCopyWarnings();
        for (const QString &text : warnings)
            reportLine(QStringLiteral("WARNING: Shadow copy: ") + text);
        if (!warnings.isEmpty())
            pReportEmptyLine();
    }

    letEventsThrough();
    const bool verified = pVerifyArchive();

    letEventsThrough();
    ResultCode result = ResultCode::Failed;
    bool kept = false;
    if (m_bAbort) {
        reportLine(QStringLiteral("WARNING: Backup process is aborted by user."));
        result = ResultCode::Aborted;
        m_oZip.reset();
        pDiscardNewArchive();
    } else if (m_bArchiveWritten && verified) {
        kept = pKeepArchive(poSchedule);
        // A set with skipped files is kept, but the run is no success.
        result = kept && zipResult == toInt(zip::ZipResult::Success) ? ResultCode::Success
                                                                     : ResultCode::Failed;
    } else {
        m_oZip.reset();
        pDiscardNewArchive();
        result = zipResult == toInt(zip::ZipResult::InsertDiskCancelled) ? ResultCode::DiskInsertAborted
                                                                         : ResultCode::Failed;
    }
    pCloseRun(kept);
    if (result == ResultCode::Success) {
        try {
            pDeleteOldVersions(m_oJob, m_services.clock->now(), m_catalogName, m_sArchiveFileName);
        } catch (...) {
            // Retention never changes the run's result.
        }
    }
    return result;
}

void cQuorinBackup::pStampRun(cJobSchedule &poSchedule, const QDateTime &started)
{
    // The run's stamp names its catalog (and its archive, when the job keeps versions): a
    // second that an earlier run of this job already took gives way to the next free one, so
    // a run never replaces another run's catalog or archive.
    const QStringList catalogs = cCatalog().GetCatalogs(m_sJobName);
    QDateTime moment = started;
    for (int tries = 0; tries < 3600; ++tries, moment = moment.addSecs(1)) {
        cBackupJob &job = poSchedule.Job();
        job.setBackupDate(moment.toString(QStringLiteral("yyyyMMdd")));
        job.setBackupTime(moment.toString(QStringLiteral("hhmmss")));
        const QString catalogPrefix =
            job.JobName() + QLatin1Char('.') + job.TimeStamp() + QLatin1Char('.');
        const bool catalogTaken =
            std::any_of(catalogs.begin(), catalogs.end(),
                        [&](const QString &name) { return name.startsWith(catalogPrefix); });
        const bool archiveTaken =
            job.UsesTimeStamp() && !ArchiveParts::existing(job.ArchiveFileName()).isEmpty();
        if (!catalogTaken && !archiveTaken)
            return;
    }
    throw RunError(QStringLiteral("No free time stamp is left for the backup's name."));
}

void cQuorinBackup::pRefuseWithoutPassword()
{
    // An archive asked to be encrypted is never written in the clear.
    if (m_oJob.EncryptionMethod() == EncryptionMethod::None || !m_oJob.Password().isEmpty())
        return;
    const QString text =
        QStringLiteral("The password for the encryption is missing; no backup file is written.");
    reportLine(QStringLiteral("ERROR: ") + text);
    throw RunError(text);
}

int cQuorinBackup::pWriteArchive()
{
    // An abort during the listing: the archive would be thrown away, so none is written.
    m_bRealSkip = false;
    m_realSkips.clear();
    m_unchangedSkips = 0;
    int zipResult = m_bAbort ? toInt(zip::ZipResult::Aborted) : static_cast<int>(m_oZip->run());
    pReportUnchangedSkips();
    if (zipResult == toInt(zip::ZipResult::FilesSkipped) && !m_bRealSkip)
        zipResult = toInt(zip::ZipResult::Success);
    // Files that could not be read leave the archive of every other file whole: it is kept.
    m_bArchiveWritten = zipResult == toInt(zip::ZipResult::Success) ||
                        zipResult == toInt(zip::ZipResult::FilesSkipped);
    pReportEmptyLine();

    if (zipResult == toInt(zip::ZipResult::Success)) {
        reportLine(QStringLiteral("Backup file ") + m_sArchiveFileName +
                   QStringLiteral(" has been created successfully."));
        pProgress(RunMessages::BackupFileCreated);
        return zipResult;
    }
    if (zipResult == toInt(zip::ZipResult::FilesSkipped)) {
        if (m_oJob.RptWarning() == 1) {
            reportLine(QStringLiteral("WARNING: At least one file has been skipped."));
            for (const QString &path : std::as_const(m_realSkips))
                reportLine(QStringLiteral("WARNING: Not backed up: ") + reportName(path));
            pReportEmptyLine();
        }
    } else if (zipResult == toInt(zip::ZipResult::InsertDiskCancelled)) {
        if (m_oJob.RptError() == 1) {
            reportLine(QStringLiteral("ERROR: The user aborted the request to insert a disk."));
            pReportEmptyLine();
        }
    } else if (m_oJob.RptError() == 1) {
        reportLine(QStringLiteral("ERROR: ") +
                   zip::describe(static_cast<zip::ZipResult>(zipResult)));
        pReportEmptyLine();
    }
    pProgress(m_bAbort ? RunMessages::BackupAbortedByUser : RunMessages::BackupCreatedWithWarning);
    return zipResult;
}

bool cQuorinBackup::pVerifyArchive()
{
    if (m_bAbort || m_oJob.VerifyBackup() != 1 || !m_bArchiveWritten)
        return true;
    pProgress(RunMessages::VerifyingBackupFile);
    m_dBytesTotal = 0;
    m_testing = true;
    const int testResult = m_services.tester->test(
        m_sStagingName, m_oJob.Encrypted() ? m_oJob.Password() : QString(),
        [this](const ArchiveTester::Progress &p) {
            pReportStatus(p.files, p.bytesDone, p.bytesTotal);
        },
        [this](int diskNumber) { return insertDisk(diskNumber); });
    m_testing = false;
    if (testResult == 0) {
        reportLine(QStringLiteral("Backup file ") + m_sArchiveFileName +
                   QStringLiteral(" has been verified successfully."));
        pProgress(RunMessages::BackupFileVerified);
        return true;
    }
    reportLine(QStringLiteral("Error during verifying backup file ") + m_sArchiveFileName +
               QLatin1Char('.'));
    pProgress(RunMessages::VerifyError);
    return false;
}

bool cQuorinBackup::pKeepArchive(cJobSchedule &poSchedule)
{
    m_oZip.reset();
    const QStringList parts = pPlaceNewSet();
    const bool needsTransfer = m_oJob.DestinationKind() == DestinationKind::FtpServer ||
                               (m_oJob.DestinationKind() == DestinationKind::CdDvd &&
                                (m_oJob.SplitCode() != SplitCode::AvailableSpace ||
                                 m_services.transfer->pSpansOverDiscs(m_oJob)));
    if (needsTransfer) {
        int failureCode = 0;
        const bool transferred =
            m_services.transfer->pTransferArchive(*this, poSchedule, parts, failureCode);
        if (!transferred && failureCode == 52)
            reportLine(QStringLiteral("ERROR: Cannot write to CD/DVD."));
        else if (!transferred && failureCode == 51)
            reportLine(QStringLiteral("ERROR: Cannot transfer backup file to FTP server."));
        if (!transferred)
            return false;
    }
    if (m_oCatalog)
        pSaveCatalog({});
    return true;
}

QStringList cQuorinBackup::pPlaceNewSet()
{
    if (m_bSpanned)
        return pPlaceSpannedSet();
    // Exactly the parts this run wrote, flushed to the medium before they replace anything.
    const QString staging = m_sStagingName;
    const QStringList written = ArchiveParts::existing(staging);
    if (!ArchiveParts::sync(written))
        throw RunError(
            QStringLiteral("The new backup file %1 cannot be flushed to its medium.").arg(staging));
    // A folder set's catalog points at the set wherever it is whole: first under its staging
    // name, then under its own. From the moment it is saved the set is the catalog's.
    const bool catalogFollows = m_oJob.DestinationKind() == DestinationKind::Folder;
    if (catalogFollows)
        pSaveCatalog(staging);
    m_sStagingName.clear();
    const std::optional<QStringList> placed = ArchiveParts::replace(staging, m_sArchiveFileName);
    if (!placed)
        throw RunError(
            QStringLiteral("The new backup file cannot be given its name %1; it is kept as %2.")
                .arg(m_sArchiveFileName, staging));
    if (catalogFollows)
        cCatalog::Relocate(m_catalogName, m_sArchiveFileName);
    return *placed;
}

QStringList cQuorinBackup::pPlaceSpannedSet()
{
    // The last medium holds the archive and the numbered parts written onto it by this run;
    // parts of the previous set of that name left there are deleted by exact name.
    m_sStagingName.clear();
    QStringList parts;
    for (const QString &part : ArchiveParts::existing(m_sArchiveFileName)) {
        if (part == m_sArchiveFileName || pWrittenByThisRun(part))
            parts << part;
        else
            QFile::remove(part);
    }
    ArchiveParts::sync(parts);
    return parts;
}

void cQuorinBackup::pSaveCatalog(const QString &location)
{
    m_oCatalog->WriteCatalogHeader(m_oJob, location);
    pCommitCatalogLines();
    m_oCatalog->Close();
    m_oCatalog.reset();
    m_catalogSpool.reset();
}

void cQuorinBackup::pCloseRun(bool kept)
{
    // A set not kept leaves a catalog without files.
    if (m_oCatalog) {
        m_oCatalog->Close();
        m_oCatalog.reset();
        m_catalogSpool.reset();
    }
    // The files count as backed up only once the catalog that finds them is saved.
    if (kept && m_bResetArchiveBit)
        pClearArchiveBits();
    m_oReport->WriteReportSummary();
    m_oReport->CloseReport();
}

void cQuorinBackup::pClearArchiveBits()
{
    try {
        m_archiveState->clear(m_archived);
    } catch (const std::exception &error) {
        reportLine(QStringLiteral("WARNING: The backed-up files could not be marked as backed up; "
                                  "the next incremental "
                                  "or differential backup takes them again (") +
                   QString::fromStdString(error.what()) + QStringLiteral(")."));
        cErrorReporter::instance().ReportError(true, QString::fromStdString(error.what()),
                                               ClassName, QStringLiteral("pClearArchiveBits"));
    }
}

void cQuorinBackup::pDiscardNewArchive()
{
    // A spanned archive's own writer removes what it wrote; the name it would take may
    // still be the previous archive's.
    if (!m_sStagingName.isEmpty() && !m_bSpanned)
        ArchiveParts::remove(m_sStagingName);
    m_sStagingName.clear();
    if (m_previousDeleted && m_oReport)
        reportLine(QStringLiteral("ERROR: The medium holds no backup: the previous backup file %1 "
                                  "was deleted to make "
                                  "room for the new one, which was not completed.")
                       .arg(m_sArchiveFileName));
}

// ------------------------------------------------------------------ where the archive is written

void cQuorinBackup::pPrepareArchiveFolder()
{
    const QString folder = QFileInfo(m_sArchiveFileName).absolutePath();
    const bool staged = m_oJob.DestinationKind() == DestinationKind::FtpServer ||
                        m_oJob.DestinationKind() == DestinationKind::CdDvd;
    QString why;
    // The staging folders the suite makes for itself are private; a temporary folder the user
    // named as their own is used as it is (the archive files themselves are private).
    const bool ours = folder == QuorinPaths::dataPath(QStringLiteral("staging")) ||
                      QFileInfo(folder).fileName().startsWith(QLatin1String("quorin-staging-")) ||
                      !QFileInfo::exists(folder);
    if (staged && ours && !QuorinPaths::ensurePrivateFolder(folder, &why))
        throw RunError(
            QStringLiteral(
                "The folder %1 for the backup file before its transfer cannot be used: %2")
                .arg(folder, why));
    if (m_bSpanned) {
        // Media are exchanged while the archive is written, so each part takes its final name
        // when its medium is full; the previous archive stays until the new one needs its room.
        m_sStagingName = m_sArchiveFileName;
    } else {
        m_sStagingName =
            ArchiveParts::stagingPath(m_sArchiveFileName, QCoreApplication::applicationPid());
        // Leftovers of an earlier run of this process id under the staging name.
        ArchiveParts::remove(m_sStagingName);
    }
}

void cQuorinBackup::pFinishInterruptedRuns(const QString &folder)
{
    // What runs of this job that were killed left in the folder: the archive writer's hidden
    // files, spare links and staging sets. A staging set that a catalog points at was known
    // good: it takes its archive's name now. Anything else of a dead process goes.
    const QString job = QRegularExpression::escape(m_sJobName);
    static const QString pid = QStringLiteral("-(\\d+)");
    const QRegularExpression hidden(
        QStringLiteral("^\\.%1\\..*(\\.part\\d+%2\\.tmp|\\.link%2)$").arg(job, pid));
    const QRegularExpression staging(QStringLiteral("^(%1\\..*\\.new%2)\\.[^.]+$").arg(job, pid));
    QHash<QString, QStringList> stagedSets; // by the staging set's path without extension
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (const auto match = hidden.match(name); match.hasMatch()) {
            if (!processAlive(match.captured(match.lastCapturedIndex()).toLongLong()))
                QFile::remove(dir.filePath(name));
        } else if (const auto set = staging.match(name); set.hasMatch()) {
            if (!processAlive(set.captured(2).toLongLong()))
                stagedSets[dir.filePath(set.captured(1))] << dir.filePath(name);
        }
    }
    if (stagedSets.isEmpty())
        return;
    cCatalog catalogs;
    for (const QString &name : catalogs.GetCatalogs(m_sJobName)) {
        try {
            QString kind;
            const QString location = catalogs.GetLocation(name, kind);
            const QString set =
                QDir(QFileInfo(location).path()).filePath(QFileInfo(location).completeBaseName());
            const auto staged = ArchiveParts::stagedArchive(location);
            if (kind != QLatin1String("folder") || !staged || !stagedSets.contains(set))
                continue;
            if (ArchiveParts::replace(location, staged->archivePath)) {
                cCatalog::Relocate(name, staged->archivePath);
                reportLine(
                    QStringLiteral(
                        "WARNING: The backup file %1 of an interrupted run has taken its name.")
                        .arg(staged->archivePath));
            }
            stagedSets.remove(set);
        } catch (...) {
            // A catalog that cannot be read is passed over.
        }
    }
    for (const QStringList &parts : std::as_const(stagedSets)) {
        for (const QString &part : parts)
            QFile::remove(part);
    }
}

bool cQuorinBackup::processAlive(qint64 processId)
{
    return processId > 0 && (::kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM);
}

std::function<std::int64_t(const QString &)>
cQuorinBackup::pMediumRoom(std::function<std::int64_t(const QString &)> measure)
{
    if (!measure)
        measure = [](const QString &folder) {
            return static_cast<std::int64_t>(QStorageInfo(folder).bytesAvailable());
        };
    return [this, measure](const QString &folder) {
        std::int64_t room = measure(folder);
        const QStringList previous = pPreviousPartsHere();
        if (!previous.isEmpty() && room < pBytesStillToWrite()) {
            pDeleteOldArchiveParts(previous);
            room = measure(folder);
        }
        return room;
    };
}

QStringList cQuorinBackup::pPreviousPartsHere() const
{
    QStringList previous;
    for (const QString &part : ArchiveParts::existing(m_sArchiveFileName)) {
        if (!pWrittenByThisRun(part))
            previous << part;
    }
    return previous;
}

bool cQuorinBackup::pWrittenByThisRun(const QString &part) const
{
    const std::optional<FileStamp> now = FileStamp::of(part);
    return now &&
           std::any_of(m_spannedParts.begin(), m_spannedParts.end(), [&](const auto &written) {
               return written.first == part && written.second.device == now->device &&
                      written.second.inode == now->inode;
           });
}

std::int64_t cQuorinBackup::pBytesStillToWrite()
{
    if (m_plannedBytes < 0) {
        // Every file is planned once the writer asks for room: their sizes, and room for
        // headers, encryption and the self-restoring stub, bound what the archive takes.
        m_plannedBytes = 1 << 20;
        for (const Pending &pending : std::as_const(m_pending))
            m_plannedBytes +=
                (pending.stamp ? pending.stamp->size + pending.stamp->size / 64 : 0) + 1024;
        if (m_oJob.SelfRestore() == 1)
            m_plannedBytes +=
                QFileInfo(QuorinPaths::installPath(QStringLiteral("qorsfx32.bin"))).size();
    }
    std::int64_t written = 0;
    for (const auto &[path, stamp] : m_spannedParts)
        written += stamp.size;
    return std::max<std::int64_t>(0, m_plannedBytes - written);
}

void cQuorinBackup::pDeleteOldArchiveParts(const QStringList &parts)
{
    // Exactly the parts of the previous archive of this name on the medium in the drive.
    for (const QString &part : parts)
        QFile::remove(part);
    m_previousDeleted = true;
    reportLine(QStringLiteral(
                   "WARNING: The previous backup file %1 was deleted to make room for the new one.")
                   .arg(m_sArchiveFileName));
}

void cQuorinBackup::pNoteSpannedPart(int diskNumber)
{
    // The writer has just given the full part its final name on the medium that goes now.
    const QString part = ArchiveTransferDriver::numberedPart(m_sArchiveFileName, diskNumber - 1);
    if (const std::optional<FileStamp> stamp = FileStamp::of(part);
        stamp && !pWrittenByThisRun(part))
        m_spannedParts.emplace_back(part, *stamp);
    // A previous set of this name cannot stay whole beside a set spread over several media.
    const QStringList previous = pPreviousPartsHere();
    if (m_oJob.DestinationKind() == DestinationKind::RemovableDisk && !previous.isEmpty())
        pDeleteOldArchiveParts(previous);
}

QString cQuorinBackup::pOriginalPath(const QString &sourcePath) const
{
    return m_bUseShadowCopy ? shadow::ShadowPathMap(m_shadowDrives, m_shadowDevices).toOriginalPath(sourcePath)
                            : sourcePath;
}

QString cQuorinBackup::pDriveText() const
{
    if (m_oJob.DestinationKind() == DestinationKind::CdDvd)
        return m_oJob.CDBurnerDrive();
    const QStorageInfo volume(m_oJob.DestinationPath());
    return volume.isValid() ? volume.rootPath() : m_oJob.DestinationPath();
}

// ------------------------------------------------------------------ catalog

void cQuorinBackup::WriteToCatalog(const QString &stamp, const QString &path, double size, int attributes,
                                   const QDateTime &fileDate)
{
    const QString line = cCatalog::MakeLine(stamp, path, static_cast<std::uint64_t>(size), attributes, fileDate);
    const QByteArray bytes = line.toUtf8() + '\n';
    if (!m_catalogSpool || m_catalogSpool->write(bytes) != bytes.size())
        throw RunError(QStringLiteral("The catalog line cannot be kept."));
}

void cQuorinBackup::pCommitCatalogLines()
{
    if (!m_catalogSpool)
        return;
    if (!m_catalogSpool->flush() || !m_catalogSpool->seek(0))
        throw RunError(QStringLiteral("The catalog lines cannot be read back."));
    while (!m_catalogSpool->atEnd()) {
        QByteArray line = m_catalogSpool->readLine();
        if (line.endsWith('\n'))
            line.chop(1);
        if (!line.isEmpty())
            m_oCatalog->WriteLine(QString::fromUtf8(line));
    }
}

// ------------------------------------------------------------------ archive writer events

void cQuorinBackup::idle() { letEventsThrough(); }

void cQuorinBackup::preprocessingFile(QString &entryName, const QString &sourcePath, bool &excluded)
{
    m_lastPendingName.clear();
    if (excluded)
        return;
    const QString original = pOriginalPath(sourcePath);
    entryName = ArchiveEntryName::fromPath(original);
    Pending pending;
    pending.originalPath = original;
    // What is recorded is the file actually read (a snapshot's copy) under its original.
    ShadowFileStamp::Examined examined = ShadowFileStamp::examine(sourcePath, original, *m_archiveState);
    pending.stamp = examined.stamp;
    pending.attributes = m_bResetArchiveBit ? examined.attributes : 0;
    m_lastExaminedPath = sourcePath;
    m_lastExaminedAttributes = examined.attributes;
    if (const auto it = m_pending.find(entryName); it != m_pending.end()) {
        m_replacedPending = std::exchange(*it, std::move(pending));
    } else {
        m_replacedPending.reset();
        m_pending.insert(entryName, std::move(pending));
    }
    m_lastPendingName = entryName;
}

void cQuorinBackup::fileStatus(const zip::ZipFileStatus &status)
{
    if (!status.completed)
        return;
    try {
        const Pending pending = m_pending.take(status.entryName);
        const QString original = pending.originalPath.isEmpty() ? ArchiveEntryName::toPath(status.entryName)
                                                                : pending.originalPath;
        if (!pending.stamp || pending.attributes < 0)
            throw RunError(QStringLiteral("The file %1 cannot be examined.").arg(original));
        const QDateTime fileDate = QDateTime::fromMSecsSinceEpoch(pending.stamp->mtimeNs / 1'000'000);
        const QString stamp = m_services.clock->now().toString(QStringLiteral("yyMMddhhmmss"));
        WriteToCatalog(stamp, original, static_cast<double>(status.size), m_bResetArchiveBit ? pending.attributes : 0,
                       fileDate);
        if (m_bResetArchiveBit)
            m_archived.emplace_back(original, *pending.stamp);
        if (m_oJob.RptListBackup() == 1)
            reportLine(QStringLiteral("  zipping: ") + reportName(original) + QStringLiteral(" (") + QString::number(status.ratio)
                       + QStringLiteral("%)"));
    } catch (const std::exception &error) {
        pReportHandlerError("m_oZip_FileStatus64", QString::fromStdString(error.what()));
    }
}

void cQuorinBackup::pReportStatus(std::uint64_t files, std::uint64_t processed, std::uint64_t total)
{
    if (m_dBytesTotal == 0)
        m_dBytesTotal = static_cast<double>(total);
    if (m_dBytesTotal <= 0)
        return; // nothing to measure against yet
    const double percent = std::nearbyint(static_cast<double>(processed) / m_dBytesTotal * 100.0);
    pSendIpcMessage(IpcMessage::compose(IpcWords::RunStatusSimple,
                                        {m_sJobName, QString::number(files), QString::number(processed),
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
    if (!m_testing && m_bSpanned)
        pNoteSpannedPart(diskNumber);
    if (!m_testing && m_services.transfer->pSpansOverDiscs(m_oJob)) {
        // The full part goes to the disc in the drive before the next disc is asked for.
        bool burnFailed = false;
        const bool inserted = m_services.transfer->pNextDisc(*this, m_oJob, m_sArchiveFileName, diskNumber, burnFailed);
        if (burnFailed && m_oZip)
            m_oZip->abort(); // a failed burn fails the run; it is no refused disc
        return inserted;
    }
    const bool asks = m_oJob.DestinationKind() == DestinationKind::RemovableDisk
        || (m_oJob.DestinationKind() == DestinationKind::CdDvd
            && IpcMessage::leadingNumber(m_oJob.UsePacketWritingSoftware()) == 1);
    if (!asks)
        return true;
    return askDestination({pDriveText(), QString::number(diskNumber), QStringLiteral("0")});
}

void cQuorinBackup::replacingFile(const QString &entryName, const QString &sourcePath)
{
    try {
        if (m_oJob.RptListBackup() == 1)
            reportLine(QStringLiteral("replacing: ")
                       + reportName(pOriginalPath(sourcePath.isEmpty() ? ArchiveEntryName::toPath(entryName) : sourcePath)));
    } catch (const std::exception &error) {
        pReportHandlerError("m_oZip_ReplacingFile64", QString::fromStdString(error.what()));
    }
}

void cQuorinBackup::skippingFile(const QString &sourcePath, int reasonCode, const QString &text)
{
    if (!isFilterSkip(reasonCode)) {
        m_bRealSkip = true;
        m_realSkips << sourcePath;
    }
    if (reasonCode == static_cast<int>(zip::SkipReason::RequiredAttributeMissing) && sourcePath == m_lastExaminedPath
        && !m_lastPendingName.isEmpty()) {
        // The file announced just before: it goes into no archive.
        if (m_replacedPending)
            m_pending.insert(m_lastPendingName, *std::exchange(m_replacedPending, std::nullopt));
        else
            m_pending.remove(m_lastPendingName);
        m_lastPendingName.clear();
    }
    if (reasonCode == static_cast<int>(zip::SkipReason::RequiredAttributeMissing)) {
        // Unchanged since the last backup: it is backed up already, so it is counted, not
        // listed (a quiet night would list every file).
        ++m_unchangedSkips;
        return;
    }
    try {
        if (m_oJob.RptListNotBackup() == 1)
            reportLine(QStringLiteral(" skipping: ") + reportName(sourcePath) + QLatin1Char(' ')
                       + skipReasonText(reasonCode, text));
    } catch (const std::exception &error) {
        pReportHandlerError("m_oZip_SkippingFile64", QString::fromStdString(error.what()));
    }
}

void cQuorinBackup::pReportUnchangedSkips()
{
    if (m_unchangedSkips > 0 && m_oJob.RptListNotBackup() == 1)
        reportLine(QStringLiteral(" skipping: %1 unchanged files %2")
                       .arg(m_unchangedSkips)
                       .arg(skipReasonText(static_cast<int>(zip::SkipReason::RequiredAttributeMissing), {})));
}

void cQuorinBackup::warning(const QString &entryName, int, const QString &text)
{
    try {
        if (m_oJob.RptWarning() == 1)
            reportLine(QStringLiteral("  warning: ") + reportName(entryName) + QStringLiteral(" (") + text + QLatin1Char(')'));
    } catch (const std::exception &error) {
        // Nothing may escape into the archive writer.
        pReportHandlerError("m_oZip_Warning", QString::fromStdString(error.what()));
    }
}

// ------------------------------------------------------------------ zip settings

void cQuorinBackup::pApplyBackupMethod(const cBackupJob &job, zip::ZipWriterSettings &settings, bool &resetArchiveBit)
{
    switch (job.Method()) {
    case BackupMethod::Copy:
        settings.requiredAttributes = 0;
        resetArchiveBit = false;
        break;
    case BackupMethod::Differential:
        settings.requiredAttributes = FileAttributes::Archive;
        resetArchiveBit = false;
        break;
    case BackupMethod::Incremental:
        settings.requiredAttributes = FileAttributes::Archive;
        resetArchiveBit = true;
        break;
    case BackupMethod::Full:
    default:
        settings.requiredAttributes = 0;
        resetArchiveBit = true;
        break;
    }
}

void cQuorinBackup::pApplyCompressionLevel(const cBackupJob &job, zip::ZipWriterSettings &settings)
{
    switch (job.CompressionLevel()) {
    case CompressionLevel::Fastest:
        settings.method = zip::ZipMethod::Deflate;
        settings.level = 1;
        break;
    case CompressionLevel::Normal:
        settings.method = zip::ZipMethod::Deflate;
        settings.level = 6;
        break;
    case CompressionLevel::MaximumPortable:
        settings.method = zip::ZipMethod::Deflate;
        settings.level = 9;
        break;
    case CompressionLevel::MaximumEnhanced:
        settings.method = zip::ZipMethod::Bzip2;
        settings.level = 9;
        break;
    case CompressionLevel::StoreOnly:
    default:
        // Deflate at level 0 stores: the entries are kept as they are.
        settings.method = zip::ZipMethod::Store;
        settings.level = 0;
        break;
    }
}

void cQuorinBackup::pApplyEncryption(const cBackupJob &job, zip::ZipWriterSettings &settings)
{
    switch (job.EncryptionMethod()) {
    case EncryptionMethod::ZipCrypto: settings.encryption = zip::ZipEncryption::Traditional; break;
    case EncryptionMethod::Aes128: settings.encryption = zip::ZipEncryption::Aes128; break;
    case EncryptionMethod::Aes192: settings.encryption = zip::ZipEncryption::Aes192; break;
    default: settings.encryption = zip::ZipEncryption::Aes256; break;
    }
    settings.password = job.Password();
}

void cQuorinBackup::pApplySplitSettings(const cBackupJob &job, zip::ZipWriterSettings &settings)
{
    settings.partSize = 0;
    settings.spanned = false;
    switch (job.DestinationKind()) {
    case DestinationKind::RemovableDisk:
        settings.spanned = true;
        break;
    case DestinationKind::Folder:
        if (job.SplitCode() != SplitCode::None)
            settings.partSize = job.SplitBytes();
        break;
    case DestinationKind::CdDvd:
        if (job.SplitCode() == SplitCode::AvailableSpace)
            settings.spanned = true;
        else if (job.SplitCode() != SplitCode::None)
            settings.partSize = job.SplitBytes();
        break;
    case DestinationKind::FtpServer:
    default:
        break;
    }
}

void cQuorinBackup::pApplySelfRestore(zip::ZipWriterSettings &settings)
{
    settings.stubPath = QuorinPaths::installPath(QStringLiteral("qorsfx32.bin"));
    settings.stubTexts = {
        {QStringLiteral("button0"), QStringLiteral("OK")},
        {QStringLiteral("button1"), QStringLiteral("Cancel")},
        {QStringLiteral("string1"), QStringLiteral("Quorin Ferrovale Self-Restorer")},
        {QStringLiteral("message3"),
         QStringLiteral("Welcome to Quorin Ferrovale Self-Restorer. This program will restore some files onto your system.")},
        {QStringLiteral("message5"), QStringLiteral("Select the folder where you want to restore the files to.")},
        {QStringLiteral("message9"), QStringLiteral("Are you sure you want to abort the restore process?")},
        {QStringLiteral("message12"), QStringLiteral("Restoring file:")},
        {QStringLiteral("message6"), QStringLiteral("Password:")},
        {QStringLiteral("defaultpassword"), QString()},
        {QStringLiteral("iconfile"), QString()},
    };
}

void cQuorinBackup::pApplyExcludeList(const cFileSelection &selection, zip::ZipWriterSettings &settings)
{
    settings.excludes.clear();
    for (const QString &line : selection.ExcludeEntries()) {
        const QString path = SelectionEntry::parse(line).path.trimmed();
        if (path.isEmpty())
            continue;
        // A folder without a pattern leaves out everything below it.
        if (!WildcardPattern::hasWildcards(path) && path.startsWith(QLatin1Char('/')) && QFileInfo(path).isDir())
            settings.excludes.append(WildcardPattern(QDir::cleanPath(path) + QStringLiteral("/*")));
        else
            settings.excludes.append(WildcardPattern(path));
    }
}

QList<cGlobalExclude> cQuorinBackup::pBuildGlobalExcludes() { return AutoExcludes(); }

// ------------------------------------------------------------------ old versions

void cQuorinBackup::pDeleteOldVersions(const cBackupJob &job, const QDateTime &now, const QString &keepCatalog,
                                       const QString &keepArchive)
{
    const TimeStampMode mode = job.TimeStampMode();
    if (mode != TimeStampMode::KeepVersions && mode != TimeStampMode::KeepDays)
        return;
    cCatalog catalog;
    QStringList names;
    try {
        names = catalog.GetCatalogs(job.JobName());
    } catch (...) {
        return;
    }
    const QString matchText = job.ArchiveMatchText();
    const QString keepArchivePath = QDir::cleanPath(keepArchive);

    auto deleteSet = [&](const QString &name) {
        try {
            if (name == keepCatalog)
                return;
            QString kind;
            const QString location = catalog.GetLocation(name, kind);
            if (kind != QLatin1String("folder") || !location.contains(matchText))
                return;
            if (!keepArchive.isEmpty() && QDir::cleanPath(location) == keepArchivePath)
                return;
            catalog.Remove(name);
            ArchiveParts::remove(location);
        } catch (...) {
            // Passed over: the next set is tried.
        }
    };

    if (mode == TimeStampMode::KeepDays) {
        const QString format = cBackupJob::TimeStampFormat();
        const QString cutOff = now.addDays(-static_cast<int>(job.KeepDays())).toString(format);
        for (const QString &name : names) {
            const QString stamp = name.mid(job.JobName().size() + 1, format.size());
            if (stamp <= cutOff)
                deleteSet(name);
        }
        return;
    }
    // A folder set whose archive is gone (a failed or aborted run keeps its catalog but not
    // its archive) is no version: it is forgotten and does not take a place among the kept.
    QStringList versions;
    for (const QString &name : names) {
        try {
            QString kind;
            const QString location = catalog.GetLocation(name, kind);
            if (name != keepCatalog && kind == QLatin1String("folder") && location.contains(matchText)
                && ArchiveParts::existing(location).isEmpty()) {
                catalog.Remove(name);
                continue;
            }
        } catch (...) {
        }
        versions << name;
    }
    names = versions;
    const qsizetype keep = job.KeepVersions();
    if (names.size() > keep) {
        for (qsizetype i = 0; i < names.size() - keep; ++i)
            deleteSet(names[i]);
    }
}

} // namespace quorin::engine
