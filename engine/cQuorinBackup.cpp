#include "engine/cQuorinBackup.h"

#include "engine/ArchiveParts.h"
#include "engine/EventQueue.h"
#include "engine/FileAttributes.h"
#include "engine/ArchiveTransferDriver.h"
#include "engine/HelperShadowCopy.h"
#include "engine/ShadowFileStamp.h"
#include "engine/SystemEngineClock.h"
#include "engine/ZipArchiveTester.h"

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
#include <QStorageInfo>
#include <QTextStream>

#include <cmath>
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

} // namespace

cQuorinBackup::cQuorinBackup(Services services) : m_services(std::move(services))
{
    if (!m_services.clock)
        m_services.clock = std::make_shared<SystemEngineClock>();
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
        } else if (m_oJob.DestinationKind() == DestinationKind::RemovableDisk
            && cFileUtil::instance().DriveStatus(m_oJob.DestinationPath()) == cFileUtil::DriveState::Missing) {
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
        cErrorReporter::instance().ReportError(true, QString::fromStdString(error.what()), ClassName,
                                               QStringLiteral("pBackupNow"));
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
    cErrorReporter::instance().ReportError(true, m_lastRunError, ClassName, QStringLiteral("pRefuseJob"));
    m_oReport = std::make_unique<cBackupReport>([clock = m_services.clock] { return clock->now(); });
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
        m_oTimer->ShadowCopyReady = false;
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
        return bits >= 0 && (bits & required) == required;
    };
    pApplyCompressionLevel(m_oJob, zipSettings);
    if (m_oJob.Encrypted())
        pApplyEncryption(m_oJob, zipSettings);

    const QDateTime started = m_services.clock->now();
    poSchedule.Job().setBackupDate(started.toString(QStringLiteral("yyyyMMdd")));
    poSchedule.Job().setBackupTime(started.toString(QStringLiteral("hhmmss")));
    m_oJob = poSchedule.Job();
    m_sArchiveFileName = m_oJob.ArchiveFileName();
    if (m_sArchiveFileName.isEmpty() || !QFileInfo(m_sArchiveFileName).isAbsolute())
        throw RunError(QStringLiteral("The job has no destination folder."));
    pApplySplitSettings(m_oJob, zipSettings);
    m_bSpanned = zipSettings.spanned;
    if (m_bSpanned && m_services.mediumFreeSpace)
        zipSettings.freeSpace = m_services.mediumFreeSpace;
    // Spanned over discs: each part is sized to the room on the disc in the drive.
    if (m_bSpanned && m_services.transfer->pSpansOverDiscs(m_oJob))
        zipSettings.freeSpace = [this](const QString &) { return m_services.transfer->pDiscRoom(*this, m_oJob); };
    if (m_oJob.SelfRestore() == 1)
        pApplySelfRestore(zipSettings);

    if (m_bSpanned) {
        // Media are exchanged while the archive is written, so each part is written under its
        // final name; the previous archive's parts on the medium in the drive go first, as they
        // take the room the new archive needs.
        m_sStagingName = m_sArchiveFileName;
        pDeleteOldArchiveParts();
    } else {
        m_sStagingName = ArchiveParts::stagingPath(m_sArchiveFileName, QCoreApplication::applicationPid());
        // Leftovers of an earlier run of this process id under the staging name.
        ArchiveParts::remove(m_sStagingName);
    }
    zipSettings.archivePath = m_sStagingName;

    pProgress(RunMessages::CreatingBackupFile);
    m_bArchiveWritten = true;

    m_oCatalog = std::make_unique<cCatalog>();
    m_oCatalog->CreateCatalog(m_oJob);
    m_oCatalog->WriteCatalogHeader(m_oJob);
    m_catalogSpool = std::make_unique<QTemporaryFile>(QDir(QuorinPaths::dataFolder()).filePath(QStringLiteral("catalog-spool-XXXXXX")));
    if (!m_catalogSpool->open())
        throw RunError(QStringLiteral("Cannot make the catalog's temporary file (%1).").arg(m_catalogSpool->errorString()));
    m_oReport = std::make_unique<cBackupReport>([clock = m_services.clock] { return clock->now(); });
    m_oReport->CreateReport(m_oJob);
    m_oReport->WriteReportHeader(m_oJob);
    pReportEmptyLine();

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
    }

    // An abort during the listing: the archive would be thrown away, so none is written.
    m_bRealSkip = false;
    int zipResult = m_bAbort ? toInt(zip::ZipResult::Aborted) : static_cast<int>(m_oZip->run());
    if (zipResult == toInt(zip::ZipResult::FilesSkipped) && !m_bRealSkip)
        zipResult = toInt(zip::ZipResult::Success);
    if (zipResult != 0)
        m_bArchiveWritten = false;
    pReportEmptyLine();

    if (m_bArchiveWritten) {
        reportLine(QStringLiteral("Backup file ") + m_sArchiveFileName + QStringLiteral(" has been created successfully."));
        pProgress(RunMessages::BackupFileCreated);
    } else {
        if (zipResult == toInt(zip::ZipResult::FilesSkipped)) {
            if (m_oJob.RptWarning() == 1) {
                reportLine(QStringLiteral("WARNING: At least one file has been skipped."));
                pReportEmptyLine();
            }
        } else if (zipResult == toInt(zip::ZipResult::InsertDiskCancelled)) {
            if (m_oJob.RptError() == 1) {
                reportLine(QStringLiteral("ERROR: The user aborted the request to insert a disk."));
                pReportEmptyLine();
            }
        } else if (m_oJob.RptError() == 1) {
            reportLine(QStringLiteral("ERROR: ") + zip::describe(static_cast<zip::ZipResult>(zipResult)));
            pReportEmptyLine();
        }
        pProgress(m_bAbort ? RunMessages::BackupAbortedByUser : RunMessages::BackupCreatedWithWarning);
    }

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
    bool verified = true;
    if (!m_bAbort && m_oJob.VerifyBackup() == 1 && m_bArchiveWritten) {
        pProgress(RunMessages::VerifyingBackupFile);
        m_dBytesTotal = 0;
        m_testing = true;
        const int testResult = m_services.tester->test(
            m_sStagingName, m_oJob.Encrypted() ? m_oJob.Password() : QString(),
            [this](const ArchiveTester::Progress &p) { pReportStatus(p.files, p.bytesDone, p.bytesTotal); },
            [this](int diskNumber) { return insertDisk(diskNumber); });
        m_testing = false;
        verified = testResult == 0;
        if (verified) {
            reportLine(QStringLiteral("Backup file ") + m_sArchiveFileName + QStringLiteral(" has been verified successfully."));
            pProgress(RunMessages::BackupFileVerified);
        } else {
            reportLine(QStringLiteral("Error during verifying backup file ") + m_sArchiveFileName + QLatin1Char('.'));
            pProgress(RunMessages::VerifyError);
        }
    }

    letEventsThrough();
    ResultCode result = ResultCode::Failed;
    bool succeeded = false;
    if (m_bAbort) {
        reportLine(QStringLiteral("WARNING: Backup process is aborted by user."));
        result = ResultCode::Aborted;
        m_oZip.reset();
        pDiscardNewArchive();
    } else if (m_bArchiveWritten && verified) {
        // The new archive is good: it takes the place of the previous one of this name.
        m_oZip.reset();
        if (m_sStagingName != m_sArchiveFileName) {
            // The new set takes the name first (each part replaces the old part of its name);
            // only then go the old set's parts that the new set has no counterpart for. A failed
            // rename keeps the new archive under its staging name rather than losing both.
            const QStringList oldParts = ArchiveParts::existing(m_sArchiveFileName);
            if (!ArchiveParts::rename(m_sStagingName, m_sArchiveFileName)) {
                const QString kept = m_sStagingName;
                m_sStagingName.clear();
                throw RunError(QStringLiteral("The new backup file cannot be given its name %1; it is kept as %2.")
                                   .arg(m_sArchiveFileName, kept));
            }
            const QStringList newParts = ArchiveParts::existing(m_sArchiveFileName);
            for (const QString &part : oldParts) {
                if (!newParts.contains(part))
                    QFile::remove(part);
            }
        }
        m_sStagingName.clear();
        bool transferred = true;
        const bool needsTransfer = m_oJob.DestinationKind() == DestinationKind::FtpServer
            || (m_oJob.DestinationKind() == DestinationKind::CdDvd
                && (m_oJob.SplitCode() != SplitCode::AvailableSpace || m_services.transfer->pSpansOverDiscs(m_oJob)));
        if (needsTransfer) {
            int failureCode = 0;
            transferred = m_services.transfer->pTransferArchive(*this, poSchedule, ArchiveParts::existing(m_sArchiveFileName),
                                                                failureCode);
            if (!transferred && failureCode == 52)
                reportLine(QStringLiteral("ERROR: Cannot write to CD/DVD."));
            else if (!transferred && failureCode == 51)
                reportLine(QStringLiteral("ERROR: Cannot transfer backup file to FTP server."));
        }
        if (transferred) {
            result = ResultCode::Success;
            succeeded = true;
        }
    } else {
        m_oZip.reset();
        pDiscardNewArchive();
        result = zipResult == toInt(zip::ZipResult::InsertDiskCancelled) ? ResultCode::DiskInsertAborted
                                                                         : ResultCode::Failed;
    }

    if (succeeded && m_bResetArchiveBit)
        m_archiveState->clear(m_archived);

    m_oReport->WriteReportSummary();
    m_oReport->CloseReport();
    if (succeeded)
        pCommitCatalogLines();
    const QString catalogName = m_oCatalog->CatalogName();
    m_oCatalog->Close();
    m_catalogSpool.reset();
    if (succeeded) {
        try {
            pDeleteOldVersions(m_oJob, m_services.clock->now(), catalogName, m_sArchiveFileName);
        } catch (...) {
            // Retention never changes the run's result.
        }
    }
    return result;
}

void cQuorinBackup::pDeleteOldArchiveParts()
{
    // Exactly the parts of the previous archive of this name; errors are passed over.
    ArchiveParts::remove(m_sArchiveFileName);
}

void cQuorinBackup::pDiscardNewArchive()
{
    if (!m_sStagingName.isEmpty())
        ArchiveParts::remove(m_sStagingName);
    m_sStagingName.clear();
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
            reportLine(QStringLiteral("  zipping: ") + original + QStringLiteral(" (") + QString::number(status.ratio)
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
            reportLine(QStringLiteral("replacing: ") + pOriginalPath(sourcePath.isEmpty() ? ArchiveEntryName::toPath(entryName)
                                                                                         : sourcePath));
    } catch (const std::exception &error) {
        pReportHandlerError("m_oZip_ReplacingFile64", QString::fromStdString(error.what()));
    }
}

void cQuorinBackup::skippingFile(const QString &sourcePath, int reasonCode, const QString &text)
{
    if (!isFilterSkip(reasonCode))
        m_bRealSkip = true;
    if (reasonCode == static_cast<int>(zip::SkipReason::RequiredAttributeMissing) && sourcePath == m_lastExaminedPath
        && !m_lastPendingName.isEmpty()) {
        // The file announced just before: it goes into no archive.
        if (m_replacedPending)
            m_pending.insert(m_lastPendingName, *std::exchange(m_replacedPending, std::nullopt));
        else
            m_pending.remove(m_lastPendingName);
        m_lastPendingName.clear();
    }
    try {
        if (m_oJob.RptListNotBackup() == 1)
            reportLine(QStringLiteral(" skipping: ") + sourcePath + QLatin1Char(' ') + skipReasonText(reasonCode, text));
    } catch (const std::exception &error) {
        pReportHandlerError("m_oZip_SkippingFile64", QString::fromStdString(error.what()));
    }
}

void cQuorinBackup::warning(const QString &entryName, int, const QString &text)
{
    try {
        if (m_oJob.RptWarning() == 1)
            reportLine(QStringLiteral("  warning: ") + entryName + QStringLiteral(" (") + text + QLatin1Char(')'));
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
