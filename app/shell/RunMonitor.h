#pragma once
// The run monitor: turns the engine's messages, and a restore's calls, into what the status panel
// shows (job name, mode, start and end time, bytes, current operation), the running job's
// animation frame and the destination questions. No widgets: the main window shows its state.
//
// A backup and a restore each keep their own figures and their own running state. The panel
// shows the restore while one runs (a backup that starts meanwhile does not take the panel or
// Stop from it), else the running backup, else the run that changed last. Stop acts on the run
// the panel shows, known by that state, never by a text on the panel.
//
// PanelChanged comes at most every 100 ms however fast messages arrive; panel() is always current.
//
// Nothing here throws: messages from other senders, unknown words and messages with missing
// fields change nothing.

#include "kit/RestoreStatus.h"
#include "kit/cStartEnd.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace quorin {

class RunMonitor : public QObject, public kit::RestoreStatusPanel
{
    Q_OBJECT

public:
    enum class RunKind { None, Backup, Restore };

    struct Panel
    {
        QString name;                   // lblName
        QString mode;                   // lblMode: "Backup" or "Restore"
        QString start;                  // lblStart: "(start: ...)", then "(... to ...)"
        QString bytes;                  // lblBytes
        QString status;                 // lblStatus
        bool statisticsVisible = false; // picStatistics: from the first run followed on
        bool stopVisible = false;       // cmdStop: while the shown run goes on
        bool operator==(const Panel &) const = default;
    };

    // A "destprob": space -1 not ready, above 0 not enough room, 0 insert disk number `disk`.
    struct DestinationProblem
    {
        QString job;
        QString drive;
        qint64 disk = 0;
        qint64 space = 0;
        // Why the destination is not ready, as the engine found it (after "True"); may be empty.
        QString reason;
    };

    // Why the job's run failed, as its last-run record keeps it; empty when nothing is known.
    using FailureReason = std::function<QString(const QString &job)>;
    // True while an engine holds its endpoint.
    using EngineRunning = std::function<bool()>;

    static constexpr int PanelIntervalMs = 100;
    static constexpr int AnimationIntervalMs = 200;
    // While a backup is followed, the engine is looked for this often; missed twice in a row,
    // the run counts as ended without its result.
    static constexpr int EngineCheckIntervalMs = 1500;

    explicit RunMonitor(kit::cStartEnd::Clock clock = {}, QObject *parent = nullptr);

    // What the panel says of a failed run. Without it a failed run shows no reason.
    void setFailureReason(FailureReason lookup) { m_failureReason = std::move(lookup); }
    // Looks for the engine while a backup is followed. Without it only "backupdone" ends a run.
    void setEngineRunning(EngineRunning check);

    // The status line of a run that ended without success: "The backup failed." and its
    // reason, or, for a run whose set was kept though files were left out (its reason says so,
    // RunMessages::isIncompleteBackup), "The backup is incomplete: " and its reason.
    static QString FailedText(const QString &reason);
    static QString EngineGoneText();

    // interProc1_MessageReceived: a message that reached "Quorin Ferrovale".
    void MessageReceived(const QString &sender, const QString &text);

    Panel panel() const;
    // What Stop stops now; None while Stop is hidden.
    RunKind stopTarget() const;
    bool backupRunning() const { return m_backup.running; }
    bool restoreRunning() const { return m_restore.running; }
    // The job of the backup being followed (its row shows the animation), empty when none.
    QString backupJob() const { return m_backup.running ? m_backup.panel.name : QString(); }
    int animationFrame() const { return m_animFrame; }

    // kit::RestoreStatusPanel: the restore run writes the panel through these.
    void restoreStarted(const QString &jobName) override;
    void restoreOperation(const QString &text) override;
    void restoreBytes(double bytes, std::optional<int> percent) override;
    void restoreEnded(const QString &resultText, bool clearBytes) override;

signals:
    void PanelChanged();
    // "change" (true: reload and send "reload") and "backupdone" (false: reload only).
    void ReloadList(bool sendReload);
    // The engine waits for an answer to this problem; any earlier question is void.
    void DestinationProblemRaised(const quorin::RunMonitor::DestinationProblem &problem);
    // The engine waits no more ("backupdone"): an open destination question is void.
    void DestinationWaitEnded();
    // The running job's animation frame (11, 12, 13; 0 when it ended).
    void AnimationChanged(const QString &jobName, int frame);
    void RestoreRunEnded();

private:
    struct Run
    {
        Panel panel;
        bool running = false;
        kit::cStartEnd times;
    };

    void pBackupStarted(const QString &job);
    void pBackupDone(const QString &job, qint64 code);
    void pEngineCheck();
    void endBackup();
    void pRunStatus(const QString &job, double bytes, qint64 percent);
    void pCDWriteProgress(double imageSize, double written, const QString &state);
    void setBackupStatus(const QString &text);
    void tmrStatus_Timer();
    void changed();
    void panelTimerDone();
    bool dispatchTransferWord(const QString &word, const QStringList &fields);

    Run m_backup;
    Run m_restore;
    RunKind m_lastActive = RunKind::None;
    bool m_everStarted = false;
    QTimer m_tmrStatus;
    int m_animFrame = 0;
    QTimer m_panelTimer;
    bool m_panelDirty = false;
    FailureReason m_failureReason;
    EngineRunning m_engineRunning;
    QTimer m_engineCheck;
    int m_engineMissed = 0;
};

} // namespace quorin
