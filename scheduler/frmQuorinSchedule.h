#pragma once
// The scheduler's own logic: the three-state schedule switch (waiting, enabled, disabled),
// the icon's look for each state, the delayed start, the busy animation while a job runs, the
// icon's menu and the scheduler's messages. It holds no due-time logic: the schedule runner
// (cScheduleRun) decides when jobs run and starts the engine.

#include "scheduler/SysTrayIcon.h"
#include "job/cScheduleRun.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>

namespace quorin {

enum class ScheduleState : std::uint8_t {
    Waiting = 0,
    Enabled = 1,
    Disabled = 2,
};

class frmQuorinSchedule : public QObject
{
    Q_OBJECT

public:
    // Menu item 2 and the three looks.
    static inline const QString StartCaption = QStringLiteral("Start Schedule");
    static inline const QString StopCaption = QStringLiteral("Stop Schedule");
    static inline const QString WaitingTip =
        QStringLiteral("Quorin Ferrovale Schedule Initializing...");
    static inline const QString EnabledTip = QStringLiteral("Quorin Ferrovale Schedule Enabled");
    static inline const QString DisabledTip = QStringLiteral("Quorin Ferrovale Schedule Disabled");
    static inline const QString RunningTip = QStringLiteral("Backup is running");
    static constexpr int WaitTicks = 5;

    struct Services
    {
        // Defaults: modQuorinSchedule::OpenMainProgram, a Yes/No box "Exit now?" titled
        // "Ferrovale Scheduler", and ending the application's event loop.
        std::function<void()> openMainProgram;
        std::function<bool()> confirmExit;
        std::function<void()> endProgram;
        std::chrono::milliseconds waitInterval{60000};
        std::chrono::milliseconds busyInterval{1000};
    };

    frmQuorinSchedule(SysTrayIcon &tray, cScheduleRun &runner, Services services,
                      QObject *parent = nullptr);
    ~frmQuorinSchedule() override;

    // Builds the icon's menu and starts by the command line (the arguments after the
    // program's name): "/WAIT" waits five ticks, anything else enables the schedule at once.
    void Start(const QStringList &arguments);

    ScheduleState State() const { return m_scheduleState; }
    int WaitCounter() const { return m_waitCounter; }
    int BusyStep() const { return m_busyStep; }
    bool WaitTimerActive() const { return m_tmrWait.isActive(); }
    bool BusyTimerActive() const { return m_tmrBackupRunning.isActive(); }

public slots:
    // A message that reached the scheduler's endpoint.
    void MessageReceived(const QString &sender, const QString &text);
    // The two timers' ticks.
    void tmrWait_Timer();
    void tmrBackupRunning_Timer();

private:
    void m_frmSysTray_MenuClick(int index, const QString &key);
    void m_frmSysTray_SysTrayMouseDown(int button);
    void m_oScheduleRun_JobStarted(const QString &jobName);
    void m_oScheduleRun_JobEnded(const QString &jobName);

    void pEnableSchedule();
    void pDisableSchedule();
    void pShowWaitingState();
    void pShowEnabledState();
    void pShowDisabledState();
    void pShowCurrentState();
    void pConfirmExit();
    void pStartRunningAnimation();
    void pStopRunningAnimation();
    void pOpenMainProgram();
    void pReport(const QString &procedure, const QString &error);

    SysTrayIcon &m_frmSysTray;
    cScheduleRun &m_oScheduleRun;
    Services m_services;
    ScheduleState m_scheduleState = ScheduleState::Disabled;
    std::uint8_t m_waitCounter = 0;
    std::uint8_t m_busyStep = 1;
    int m_toggleIndex = -1;
    QTimer m_tmrWait;
    QTimer m_tmrBackupRunning;
};

} // namespace quorin
