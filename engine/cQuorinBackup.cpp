#include "engine/cQuorinBackup.h"

#include "engine/ArchiveTransferDriver.h"
#include "engine/HelperShadowCopy.h"
#include "engine/RunError.h"
#include "engine/ZipArchiveTester.h"

#include "core/Clock.h"
#include "core/RunMessages.h"
#include "ipc/IpcMessage.h"
#include "job/cErrorReporter.h"
#include "job/cFileUtil.h"
#include "job/cJobStore.h"

#include <stdexcept>

// The run object: its set-up, its messages and waits, and the frame of every run (the start,
// the checks before the stages, the last-run record). The stages are in cQuorinBackupStages.cpp.
namespace quorin::engine {

namespace {

// The module flag that BackupRunning returns; the program's entry sets it false.
bool g_backupRunning = false;

} // namespace

cQuorinBackup::cQuorinBackup(Services services)
    : m_services(std::move(services)),
      m_placement(m_run, *this,
                  {.job = [this]() -> const cBackupJob & { return m_run.job; },
                   .catalogName = [this] { return m_run.catalogName; },
                   .saveCatalog = [this](const QString &location) { pSaveCatalog(location); },
                   .plannedFileBytes =
                       [this] {
                           return pPlannedFileBytes();
                       }})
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

QList<std::int64_t> cQuorinBackup::pPlannedFileBytes() const
{
    QList<std::int64_t> sizes;
    for (std::size_t i = m_run.written; i < m_run.announced.size(); ++i) {
        const Announced &file = m_run.announced[i];
        if (file.state == Announced::State::Announced)
            sizes << (file.examined ? file.size : 0);
    }
    return sizes;
}

bool cQuorinBackup::BackupRunning() const
{
    return g_backupRunning;
}

void cQuorinBackup::setAbort(bool value)
{
    m_bAbort = value;
    if (!value)
        return;
    if (m_run.zip)
        m_run.zip->abort();
    if (m_run.testing)
        m_services.tester->abort();
}

// ------------------------------------------------------------------ messages and waits

void cQuorinBackup::pSendIpcMessage(const QString &text)
{
    m_oTimer->SendToMainWindow(text);
}

double cQuorinBackup::pSizeToDouble(std::int32_t high, std::int32_t low)
{
    return static_cast<double>(static_cast<std::uint32_t>(high)) * 4294967296.0 +
           static_cast<double>(static_cast<std::uint32_t>(low));
}

void cQuorinBackup::pBeginDestinationWait()
{
    m_bWaitingForAnswer = true;
    m_bRetryAnswer = false;
}

void cQuorinBackup::pWaitForDestinationAnswer()
{
    // A stop request ends the wait at the end of the round it arrives in, as an answer does.
    constexpr int Rounds = 20;
    for (int round = 0; m_bWaitingForAnswer && !m_bAbort && round < Rounds; ++round)
        m_services.clock->sleep(std::chrono::milliseconds(1000));
}

bool cQuorinBackup::askDestination(const QStringList &fieldsAfterJob)
{
    pBeginDestinationWait();
    pSendIpcMessage(
        IpcMessage::compose(IpcWords::DestProb, QStringList{m_run.jobName} + fieldsAfterJob));
    pWaitForDestinationAnswer();
    return m_bRetryAnswer;
}

void cQuorinBackup::pProgress(const QString &text)
{
    pSendIpcMessage(IpcMessage::compose(IpcWords::CurrOperation, {m_run.jobName, text}));
}

void cQuorinBackup::reportLine(const QString &text)
{
    static const QString ErrorPrefix = QStringLiteral("ERROR: ");
    if (text.startsWith(ErrorPrefix)) {
        const QString error = text.mid(ErrorPrefix.size()).simplified();
        if (!error.isEmpty() && !m_run.errorLines.contains(error))
            m_run.errorLines << error;
    }
    if (m_run.report)
        m_run.report->WriteLine(m_services.clock->timeOfDay() + QLatin1Char(' ') +
                                text); // as LinePrefix() writes it
}

void cQuorinBackup::pReportEmptyLine()
{
    if (m_run.report)
        m_run.report->WriteLine(QString());
}

void cQuorinBackup::pReportHandlerError(const char *procedure, const QString &error)
{
    cErrorReporter::instance().ReportError(true, error, RunErrorSource,
                                           QString::fromLatin1(procedure));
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
        // A run without its endpoint never starts: the main window follows the one that has it.
        if (m_oTimer->isListening())
            pSendIpcMessage(IpcMessage::compose(IpcWords::BackupStarted, {jobName}));
        m_bAbort = false;
        m_run.useShadowCopy = false;
        result = pBackupNow(poSchedule);
    } catch (const std::exception &error) {
        cErrorReporter::instance().ReportError(true, QString::fromStdString(error.what()),
                                               RunErrorSource, QStringLiteral("Backup"));
        result = ResultCode::Failed;
    }
    // The result travels as it is: an error before the run returned is a failed run.
    pSendIpcMessage(
        IpcMessage::compose(IpcWords::BackupDone, {jobName, QString::number(toInt(result))}));
    return result;
}

ResultCode cQuorinBackup::pBackupNow(cJobSchedule &poSchedule)
{
    ResultCode result = ResultCode::Failed;
    m_run.lastRunError.clear();
    m_run.errorLines.clear();
    try {
        m_run.job = poSchedule.Job();
        m_run.jobName = m_run.job.JobName();
        if (!m_oTimer->isListening()) {
            // Deaf to "abortbackup" and to the answers of its prompts, the run would end every
            // prompt in cancel and could not be stopped.
            result = pRefuseJob({m_oTimer->notListeningReason()});
        } else if (const QStringList problems = pStoredJobProblems(poSchedule);
                   !problems.isEmpty()) {
            result = pRefuseJob(problems);
        } else if (m_run.job.DestinationKind() == DestinationKind::RemovableDisk &&
                   cFileUtil::instance().DriveStatus(m_run.job.DestinationPath()) ==
                       cFileUtil::DriveState::Missing) {
            result = ResultCode::DriveMissing;
        } else {
            result = pRunStages(poSchedule);
        }
    } catch (const std::exception &error) {
        m_run.lastRunError = QString::fromStdString(error.what());
        cErrorReporter::instance().ReportError(true, m_run.lastRunError, RunErrorSource,
                                               QStringLiteral("pBackupNow"));
        result = ResultCode::Failed;
        pAbandonRun();
    }
    pRecordLastRun(poSchedule, result);
    return result;
}

void cQuorinBackup::pAbandonRun()
{
    m_run.zip.reset();
    m_placement.discardNewArchive();
    if (m_run.useShadowCopy) {
        // The client and its helper must not wait for an archive that will not come.
        m_oTimer->NotifyShadowCopyClientBackupDone();
        m_services.shadowCopy->pShadowCopyDone();
    }
    // The catalog of a run that broke off is not written (its temporary file goes).
    m_run.catalog.reset();
    m_run.report.reset();
}

void cQuorinBackup::pRecordLastRun(cJobSchedule &poSchedule, ResultCode result)
{
    const auto record = RunMessages::lastRunFor(result, m_run.lastRunError);
    poSchedule.setLastRunStatus(record.status);
    poSchedule.setLastRunMessage(record.message);
    poSchedule.setLastRunDate(m_services.clock->now());
    poSchedule.setLastRunReason(pLastRunReason(result));
    try {
        cJobStore().SaveSchedule(poSchedule, false);
    } catch (const std::exception &error) {
        // Without its last-run record the run's result and reason must still be found.
        cErrorReporter::instance().ReportError(
            true,
            QStringLiteral("The result of the run of %1 (%2: %3) cannot be recorded: %4")
                .arg(m_run.jobName)
                .arg(toInt(result))
                .arg(record.message, QString::fromStdString(error.what())),
            RunErrorSource, QStringLiteral("pBackupNow"));
    }
    pSendIpcMessage(IpcWords::Change);
}

QString cQuorinBackup::pLastRunReason(ResultCode result) const
{
    if (result == ResultCode::Success)
        return {};
    // The report's own words first; an error that ended the run before it had any says why.
    QStringList reasons = m_run.errorLines;
    if (reasons.isEmpty() && !m_run.lastRunError.isEmpty())
        reasons << m_run.lastRunError.simplified();
    // Files left out: after the failure that ended the run, or alone when the set was kept
    // (which the reason then says). A run stopped by the user kept nothing of its files.
    if (!m_run.realSkips.empty() && result != ResultCode::Aborted) {
        const RunState::Skip &first = m_run.realSkips.front();
        reasons << RunMessages::notBackedUpReason(static_cast<qsizetype>(m_run.realSkips.size()),
                                                  reportName(first.path), first.why,
                                                  m_run.archiveKept && reasons.isEmpty());
    }
    return reasons.join(QLatin1Char(' '));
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
    m_run.lastRunError = QStringLiteral("The job cannot run: ") + problems.join(QLatin1Char(' '));
    cErrorReporter::instance().ReportError(true, m_run.lastRunError, RunErrorSource,
                                           QStringLiteral("pRefuseJob"));
    m_run.report = std::make_unique<cBackupReport>(m_services.clock);
    m_run.report->CreateReport(m_run.job);
    m_run.report->WriteReportHeader(m_run.job);
    pReportEmptyLine();
    for (const QString &problem : problems)
        reportLine(QStringLiteral("ERROR: The job cannot run: ") + problem);
    m_run.report->WriteReportSummary();
    m_run.report->CloseReport();
    m_run.report.reset();
    return ResultCode::Failed;
}

} // namespace quorin::engine
