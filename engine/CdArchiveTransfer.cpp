/*
 * Writes archive parts to an optical disc through a DiscBurner and reports to the run. prepare()
 * erases an erasable disc when the job asks. isReady() and room() inspect the selected drive.
 * transferPart() runs an optional simulated burn and then the real one, each through burn(), which
 * waits with BurnerWait and reads the folder back. m_runParts and m_sessionSeen hold this run's
 * parts on the current disc and the folder listing after the last burn. They tell a later burn
 * whether the same disc is still in the drive, so that its session is imported.
 */
#include "engine/CdArchiveTransfer.h"

#include "engine/RunContext.h"

#include "burner/BurnerWait.h"
#include "ipc/IpcMessage.h"

#include <QFileInfo>

#include <algorithm>

namespace quorin::engine {

CdArchiveTransfer::CdArchiveTransfer(DiscBurner &burner, const cBackupJob &job,
                                     CdTransferLimits limits)
    : m_burner(burner), m_job(job), m_limits(limits)
{}

// Job settings are text, and only a leading number of 1 turns one on.
bool CdArchiveTransfer::flag(const QString &text)
{
    return IpcMessage::leadingNumber(text) == 1;
}

// An empty drive name fails. The current selection is reused when the drive text matches;
// otherwise the writer is selected anew.
bool CdArchiveTransfer::selectDrive()
{
    const QString drive = m_job.CDBurnerDrive().trimmed();
    if (drive.isEmpty())
        return false;
    if (BurnerDevice::isPseudoDrive(drive)) {
        // A pseudo-drive is a file standing in for a disc: never a device or a folder.
        const QFileInfo target(drive.mid(6));
        if (target.exists() && !target.isFile())
            return false;
    }
    return m_burner.selectedDriveText() == drive || m_burner.selectWriter(drive);
}

bool CdArchiveTransfer::prepare(RunContext &run)
{
    // Skipping the erase counts as success: the flag is off, the drive cannot be selected, or the
    // medium is not erasable.
    if (!flag(m_job.EraseCD()) || !selectDrive() || !m_burner.media().erasable)
        return true;
    run.sendMessage(IpcMessage::compose(IpcWords::EraseStarted, {run.jobName()}));
    if (!m_burner.startErase()) {
        const QString error = m_burner.status().error.simplified();
        run.reportLine(QStringLiteral("ERROR: The disc in the drive cannot be erased.") +
                       (error.isEmpty() ? QString() : QLatin1Char(' ') + error));
        return false;
    }
    BurnerWait wait(
        m_burner, run.clock(),
        {m_limits.erasePoll, m_limits.stallTimeout, m_limits.totalTimeout, m_limits.abortGrace});
    const bool erased = wait.waitForJob() == BurnerWaitResult::Succeeded;
    run.sendMessage(IpcMessage::compose(
        IpcWords::EraseDone,
        {run.jobName(), erased ? IpcWords::FlagSucceeded : IpcWords::FlagFailed}));
    // A started erase that fails is only a warning, and prepare() still returns true.
    if (!erased) {
        const QString error = wait.lastStatus().error.simplified();
        run.reportLine(QStringLiteral("WARNING: The disc could not be erased.") +
                       (error.isEmpty() ? QString() : QLatin1Char(' ') + error));
    }
    return true;
}

// Sets m_notReadyReason, which waitUntilReady() shows to the user and writes to the report.
bool CdArchiveTransfer::isReady(RunContext &)
{
    const QString drive = m_job.CDBurnerDrive().trimmed();
    if (!selectDrive()) {
        m_notReadyReason = QStringLiteral("The CD/DVD writer %1 is not present.").arg(drive);
        return false;
    }
    const DiscMedia media = m_burner.media();
    if (media.usable()) {
        m_notReadyReason.clear();
        return true;
    }
    switch (media.status) {
    case DiscStatus::NoDisc:
        m_notReadyReason = QStringLiteral("There is no disc in the CD/DVD writer %1.");
        break;
    case DiscStatus::Closed:
        m_notReadyReason = QStringLiteral("The disc in the CD/DVD writer %1 is closed or full.");
        break;
    default:
        m_notReadyReason = QStringLiteral("The disc in the CD/DVD writer %1 cannot be written.");
        break;
    }
    // Fills %1 once, whichever case was chosen.
    m_notReadyReason = m_notReadyReason.arg(drive);
    return false;
}

std::optional<qint64> CdArchiveTransfer::room(RunContext &)
{
    // With no drive the room is 0 rather than nullopt, so the room prompt still appears.
    if (!selectDrive())
        return qint64(0);
    return m_burner.media().freeBytes;
}

bool CdArchiveTransfer::transferPart(RunContext &run, const QString &localPath)
{
    run.sendMessage(IpcMessage::compose(IpcWords::CdWriteStarted, {run.jobName()}));
    bool ok = true;
    // When the medium cannot simulate, only the real burn runs. When the drive cannot be selected,
    // the test burn runs and fails in burn().
    if (flag(m_job.TestBeforeWritingCD())) {
        if (selectDrive() && !m_burner.media().canSimulate)
            run.reportLine(QStringLiteral("WARNING: The disc in the drive cannot simulate a burn; "
                                          "the test stage is skipped."));
        else
            ok = burn(run, localPath, true);
    }
    if (ok)
        ok = burn(run, localPath, false);
    // Only a failure is announced here; burn() sends the success.
    if (!ok)
        run.sendMessage(
            IpcMessage::compose(IpcWords::CdWriteDone, {run.jobName(), IpcWords::FlagFailed}));
    return ok;
}

bool CdArchiveTransfer::burn(RunContext &run, const QString &localPath, bool testMode)
{
    BurnRequest request;
    request.files = {localPath};
    // A test burn changes nothing on the disc; it goes to the image's root.
    request.folderName = testMode ? QString() : m_job.CDFolderName();
    request.testMode = testMode;
    request.underrunProtection = flag(m_job.UseBURN());
    request.finalize = !testMode && flag(m_job.FinalizeCD());
    // Asked on every real burn: it also tells a new disc from the one the last part went to.
    const bool runsSessionThere = !testMode && holdsThisRunsSession();
    // The earlier session is imported when the job asks for multiple sessions, or when the disc
    // holds this run's earlier parts, so that those parts stay on the disc.
    request.importPreviousSession =
        !testMode && (flag(m_job.MultipleSessions()) || runsSessionThere);

    auto failed = [&](const QString &why) {
        run.reportLine(QStringLiteral("ERROR: Fail to burn Backup file ") + localPath +
                       QStringLiteral(" to CD/DVD."));
        if (!why.isEmpty())
            run.reportLine(QStringLiteral("ERROR: ") + why.simplified() +
                           (testMode ? QStringLiteral(" (Testing Stage)") : QString()));
        return false;
    };

    if (!selectDrive())
        return failed(
            QStringLiteral("The CD/DVD writer %1 cannot be used.").arg(m_job.CDBurnerDrive()));
    if (!m_burner.startBurn(request))
        return failed(m_burner.status().error);

    BurnerWait wait(
        m_burner, run.clock(),
        {m_limits.burnPoll, m_limits.stallTimeout, m_limits.totalTimeout, m_limits.abortGrace});
    // Every stage shows on the panel at least once, even a burn that ends before the first poll.
    bool progressSent = false;
    // The finished status is skipped once a progress message has gone out. A burn that ends before
    // the first poll still sends exactly one.
    const BurnerWaitResult result = wait.waitForJob([&](const BurnerStatus &status) {
        if (status.finished && progressSent)
            return;
        progressSent = true;
        run.sendMessage(
            IpcMessage::compose(IpcWords::CdWriteProgress,
                                {run.jobName(), QString::number(status.imageBytes),
                                 QString::number(status.bytesWritten), status.progressText()}));
    });
    const BurnerStatus &last = wait.lastStatus();
    // Success needs both the wait and the burner's last status to agree.
    const bool succeeded = result == BurnerWaitResult::Succeeded && last.succeeded();
    // The burner's own word that the write has ended; a test stage that went well says nothing.
    if (last.finished && !(testMode && succeeded))
        run.sendMessage(IpcMessage::compose(
            IpcWords::CdWriteDone,
            {run.jobName(), succeeded ? IpcWords::FlagSucceeded : IpcWords::FlagFailed}));
    if (!succeeded) {
        // A timeout gets its own message, because the burner's error may be empty then.
        if (result == BurnerWaitResult::TimedOut)
            return failed(QStringLiteral("The CD/DVD writer did not finish in time."));
        return failed(last.error);
    }
    if (testMode)
        return true;
    // Only a real burn is read back; a test burn writes nothing.
    if (const QString unreadable = readBack(localPath); !unreadable.isEmpty())
        return failed(unreadable);
    run.reportLine(QStringLiteral("Backup file ") + localPath +
                   QStringLiteral(" has been burned to CD/DVD successfully."));
    return true;
}

namespace {

// Sorting lets two listings be compared whatever order the burner returns them in.
QList<DiscFile> sortedByName(QList<DiscFile> files)
{
    std::sort(files.begin(), files.end(),
              [](const DiscFile &a, const DiscFile &b) { return a.name < b.name; });
    return files;
}

} // namespace

// True only when the folder still lists exactly what was seen after the last burn. Otherwise
// m_runParts is cleared, so readBack() checks only the new part.
bool CdArchiveTransfer::holdsThisRunsSession()
{
    if (m_runParts.isEmpty())
        return false;
    const auto listing = m_burner.filesInFolder(m_job.CDFolderName());
    if (listing && sortedByName(*listing) == m_sessionSeen)
        return true;
    // Another disc: the earlier parts are on the discs that went before.
    m_runParts.clear();
    return false;
}

QString CdArchiveTransfer::readBack(const QString &localPath)
{
    const DiscFile part{QFileInfo(localPath).fileName(), QFileInfo(localPath).size()};
    const auto listing = m_burner.filesInFolder(m_job.CDFolderName());
    if (!listing)
        return QStringLiteral("The disc cannot be read back.");
    // Each part of this run on this disc, and the new one, must be listed with the same name and
    // size.
    for (const DiscFile &expected : m_runParts + QList<DiscFile>{part}) {
        if (!listing->contains(expected))
            return QStringLiteral("The disc does not show the backup file %1 in its folder %2.")
                .arg(expected.name, m_job.CDFolderName());
    }
    // Only the new part is compared by content.
    if (!m_burner.holdsCopyOf(m_job.CDFolderName(), localPath))
        return QStringLiteral(
                   "The backup file %1 does not read back from the disc as it was written.")
            .arg(part.name);
    // Removing first keeps a part that was burned again from being listed twice.
    m_runParts.removeAll(part);
    m_runParts << part;
    // This listing is the one holdsThisRunsSession() compares against on the next burn.
    m_sessionSeen = sortedByName(*listing);
    return {};
}

} // namespace quorin::engine
