/*
 * Splits each engine message into a word and fields and updates the backup's panel figures; a
 * restore writes its own figures through the RestoreStatusPanel calls. Every change goes through
 * changed(), which emits PanelChanged at once and then at most once per 100 ms single-shot period,
 * folding later changes into one emit when the period ends. A backup start begins the 200 ms
 * animation timer and, when an engine check is set, a 1500 ms poll. endBackup() stops both,
 * whether it is reached by "backupdone" or by the engine being missed twice. panel() picks the
 * shown run from the running flags and the last active kind.
 */
#include "shell/RunMonitor.h"

#include "ipc/IpcEndpoints.h"
#include "ipc/IpcMessage.h"
#include "core/RunMessages.h"
#include "kit/AppValues.h"

#include <QHash>

#include <cmath>

namespace quorin {

namespace {

const QString BackupMode = QStringLiteral("Backup");
const QString RestoreMode = QStringLiteral("Restore");

// "50", "50.5": one decimal at most, none when it is 0; empty for a share that cannot be counted.
QString percentText(double imageSize, double written)
{
    // A zero or negative image size gives an empty text, and the caller then shows the state
    // without a share.
    if (imageSize <= 0)
        return {};
    const double share = written / imageSize * 100;
    if (!std::isfinite(share) || share < 0)
        return {};
    // Example: 512 written of 2048 gives "25.0", chopped to "25"; 1 of 3 gives "33.3".
    QString text = QString::number(share, 'f', 1);
    if (text.endsWith(QStringLiteral(".0")))
        text.chop(2);
    return text;
}

// The fields each word needs (the word included); a shorter message is ignored.
int fieldsNeeded(const QString &word)
{
    using namespace IpcWords;
    if (word == RunStatusSimple || word == DestProb || word == CdWriteProgress)
        return 5;
    if (word == CurrOperation || word == BackupDone || word == CdWriteDone)
        return 3;
    if (word == Change)
        return 1;
    // The default is the word plus the job field, which every handled word reads.
    return 2;
}

} // namespace

RunMonitor::RunMonitor(kit::cStartEnd::Clock clock, QObject *parent) : QObject(parent)
{
    m_backup.times = kit::cStartEnd(clock);
    m_restore.times = kit::cStartEnd(clock);
    m_tmrStatus.setInterval(AnimationIntervalMs);
    connect(&m_tmrStatus, &QTimer::timeout, this, &RunMonitor::tmrStatus_Timer);
    m_panelTimer.setSingleShot(true);
    m_panelTimer.setInterval(PanelIntervalMs);
    connect(&m_panelTimer, &QTimer::timeout, this, &RunMonitor::panelTimerDone);
    m_engineCheck.setInterval(EngineCheckIntervalMs);
    connect(&m_engineCheck, &QTimer::timeout, this, &RunMonitor::pEngineCheck);
}

void RunMonitor::setEngineRunning(EngineRunning check)
{
    m_engineRunning = std::move(check);
    // The check runs only while a backup is followed; clearing the callback also stops the timer.
    if (m_engineRunning && m_backup.running)
        m_engineCheck.start();
    else if (!m_engineRunning)
        m_engineCheck.stop();
}

QString RunMonitor::FailedText(const QString &reason)
{
    if (RunMessages::isIncompleteBackup(reason))
        return QStringLiteral("The backup is incomplete: ") + reason;
    const QString head = QStringLiteral("The backup failed.");
    return reason.isEmpty() ? head : head + QLatin1Char(' ') + reason;
}

QString RunMonitor::EngineGoneText()
{
    return FailedText(QStringLiteral("The backup engine ended without reporting its result."));
}

RunMonitor::Panel RunMonitor::panel() const
{
    // Example: a restore ends while a backup runs, so the backup is shown. With neither running,
    // m_lastActive picks the run that changed last, and stopVisible stays false.
    RunKind shown = m_lastActive;
    if (m_restore.running)
        shown = RunKind::Restore;
    else if (m_backup.running)
        shown = RunKind::Backup;
    Panel out;
    if (shown != RunKind::None) {
        const Run &run = shown == RunKind::Restore ? m_restore : m_backup;
        out = run.panel;
        // Stop's visibility comes from the running flag, not from the copied panel.
        out.stopVisible = run.running;
    }
    out.statisticsVisible = m_everStarted;
    return out;
}

RunMonitor::RunKind RunMonitor::stopTarget() const
{
    if (m_restore.running)
        return RunKind::Restore;
    return m_backup.running ? RunKind::Backup : RunKind::None;
}

void RunMonitor::changed()
{
    // During the period the change is only marked. panelTimerDone emits it once at the end and
    // restarts the period, so a burst of messages yields one signal per 100 ms.
    if (m_panelTimer.isActive()) {
        m_panelDirty = true;
        return;
    }
    emit PanelChanged();
    m_panelTimer.start();
}

void RunMonitor::panelTimerDone()
{
    // With no change in the period the timer stays stopped, so the next change emits at once.
    if (!m_panelDirty)
        return;
    m_panelDirty = false;
    emit PanelChanged();
    m_panelTimer.start();
}

void RunMonitor::MessageReceived(const QString &sender, const QString &text)
{
    // The run's words come from the engine only.
    if (sender != IpcEndpoints::Engine)
        return;
    const IpcMessage message = IpcMessage::splitAll(text);
    const QString &word = message.word();
    // fields() holds the parts after the word, so adding 1 counts the word. Example: a
    // "backupdone" with only its job has size 1, and 2 < 3 drops it before field 2 is read.
    if (!IpcWords::MainWindowWords.contains(word) ||
        message.fields().size() + 1 < fieldsNeeded(word))
        return;
    const QString job = message.field(1);
    using namespace IpcWords;
    if (word == CurrOperation) {
        setBackupStatus(message.field(2));
    } else if (word == RunStatusSimple) {
        pRunStatus(job, double(message.number(3)), message.number(4));
    } else if (word == BackupStarted) {
        pBackupStarted(job);
    } else if (word == BackupDone) {
        pBackupDone(job, message.number(2));
    } else if (word == DestProb) {
        // Field 5 is the "True" of the not-ready form, never read; field 6 its reason.
        emit DestinationProblemRaised(
            {job, message.field(2), message.number(3), message.number(4), message.field(6)});
    } else if (word == CdWriteDone) {
        m_backup.panel.bytes.clear();
        setBackupStatus(message.field(2) == FlagFailed
                            ? QStringLiteral("Writing to CD failed")
                            : QStringLiteral("Writing to CD is successful"));
    } else if (word == CdWriteProgress) {
        pCDWriteProgress(double(message.number(2)), double(message.number(3)), message.field(4));
    } else if (word == Change) {
        emit ReloadList(true);
    } else {
        // Words in MainWindowWords not handled above take their status text from the table; others
        // change nothing.
        dispatchTransferWord(word, message.fields());
    }
}

bool RunMonitor::dispatchTransferWord(const QString &word, const QStringList &)
{
    using namespace IpcWords;
    static const QHash<QString, QString> texts = {
        {FtpStarted, QStringLiteral("Transferring backup file to FTP server")},
        {FtpSuccess, QStringLiteral("Transferred to FTP server successfully.")},
        {FtpFailed, QStringLiteral("Transferring to FTP server failed.")},
        {CdWriteStarted, QStringLiteral("Writing backup file to CD/DVD")},
        {EraseStarted, QStringLiteral("Erasing CD/DVD in progress")},
        {EraseDone, QStringLiteral("Erasing CD/DVD done")},
    };
    const auto it = texts.constFind(word);
    if (it == texts.constEnd())
        return false;
    setBackupStatus(*it);
    return true;
}

void RunMonitor::setBackupStatus(const QString &text)
{
    m_backup.panel.status = text;
    changed();
}

void RunMonitor::pBackupStarted(const QString &job)
{
    m_backup.panel.mode = BackupMode;
    m_backup.panel.name = job;
    m_backup.panel.bytes.clear();
    m_backup.panel.start = m_backup.times.StartCaption();
    m_backup.running = true;
    m_everStarted = true;
    m_lastActive = RunKind::Backup;
    m_animFrame = 0;
    m_tmrStatus.start();
    m_engineMissed = 0;
    if (m_engineRunning)
        m_engineCheck.start();
    changed();
}

void RunMonitor::pRunStatus(const QString &job, double bytes, qint64 percent)
{
    // A progress message for a run not yet seen starts it, so a missed "backupstarted" still lets
    // the run be followed.
    if (!m_backup.running)
        pBackupStarted(job);
    m_backup.panel.bytes = kit::FormatByteSize(bytes) + QStringLiteral(" (") +
                           QString::number(percent) + QStringLiteral("%)");
    changed();
}

void RunMonitor::pBackupDone(const QString &job, qint64 code)
{
    // A run that did not succeed says so and why, in place of its last progress text.
    if (code == toInt(ResultCode::Aborted)) {
        m_backup.panel.status = RunMessages::BackupAbortedByUser;
    } else if (code != toInt(ResultCode::Success)) {
        QString reason;
        if (m_failureReason)
            reason = m_failureReason(job);
        m_backup.panel.status = FailedText(reason);
    }
    endBackup();
}

void RunMonitor::pEngineCheck()
{
    if (!m_backup.running || !m_engineRunning) {
        m_engineCheck.stop();
        return;
    }
    if (m_engineRunning()) {
        m_engineMissed = 0;
        return;
    }
    // A found engine resets the count. Example: the first miss only counts 1; a second miss in a
    // row ends the run, about 3 s after the engine vanished.
    if (++m_engineMissed < 2)
        return;
    m_backup.panel.status = EngineGoneText();
    endBackup();
}

void RunMonitor::endBackup()
{
    m_engineCheck.stop();
    const QString job = m_backup.panel.name;
    // Read before stopping, so frame 0 is sent only when the animation was running.
    const bool wasAnimating = m_tmrStatus.isActive();
    m_tmrStatus.stop();
    m_animFrame = 0;
    m_backup.running = false;
    m_backup.panel.start = m_backup.times.EndCaption();
    // While a restore runs the panel keeps showing it; otherwise the ended backup stays on the
    // panel.
    m_lastActive = m_restore.running ? m_lastActive : RunKind::Backup;
    changed();
    if (wasAnimating)
        emit AnimationChanged(job, 0);
    emit DestinationWaitEnded();
    emit ReloadList(false);
}

void RunMonitor::pCDWriteProgress(double imageSize, double written, const QString &state)
{
    m_backup.panel.bytes = kit::FormatByteSize(written);
    const QString pct = percentText(imageSize, written);
    setBackupStatus(pct.isEmpty() ? state : state + QLatin1Char(' ') + pct + QLatin1Char('%'));
}

void RunMonitor::tmrStatus_Timer()
{
    // Frames cycle 11, 12, 13, 11…; from 0, as set at a start, the first tick gives 11.
    m_animFrame = m_animFrame == 0 || m_animFrame == 13 ? 11 : m_animFrame + 1;
    emit AnimationChanged(m_backup.panel.name, m_animFrame);
}

void RunMonitor::restoreStarted(const QString &jobName)
{
    // A new restore clears the earlier restore's bytes and status.
    m_restore.panel = {jobName, RestoreMode, m_restore.times.StartCaption(), QString(), QString()};
    m_restore.running = true;
    m_everStarted = true;
    m_lastActive = RunKind::Restore;
    changed();
}

void RunMonitor::restoreOperation(const QString &text)
{
    m_restore.panel.status = text;
    changed();
}

void RunMonitor::restoreBytes(double bytes, std::optional<int> percent)
{
    m_restore.panel.bytes = kit::FormatByteSize(bytes);
    if (percent)
        m_restore.panel.bytes +=
            QStringLiteral(" (") + QString::number(*percent) + QStringLiteral("%)");
    changed();
}

void RunMonitor::restoreEnded(const QString &resultText, bool clearBytes)
{
    m_restore.panel.start = m_restore.times.EndCaption();
    m_restore.panel.status = resultText;
    if (clearBytes)
        m_restore.panel.bytes.clear();
    m_restore.running = false;
    // A backup still running takes the panel back; otherwise the ended restore stays shown.
    m_lastActive = m_backup.running ? RunKind::Backup : RunKind::Restore;
    changed();
    emit RestoreRunEnded();
}

} // namespace quorin
