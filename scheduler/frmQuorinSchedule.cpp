/*
 * Drives the scheduler's tray icon from the schedule state. Start builds a five-item menu, then
 * either enables scheduling at once or starts a wait timer that enables it after WaitTicks ticks.
 * Menu clicks, mouse buttons and messages from accepted senders go to the schedule runner, and its
 * job start and end signals run a three-frame busy animation on the icon. Every pShow method reads
 * m_scheduleState, so each change to that state is followed by pShowCurrentState. Exceptions from
 * the runner are caught and reported through cErrorReporter.
 */
#include "scheduler/frmQuorinSchedule.h"

#include "scheduler/modQuorinSchedule.h"

#include "ipc/IpcEndpoints.h"
#include "ipc/IpcMessage.h"
#include "core/JobNameRules.h"
#include "job/cErrorReporter.h"
#include "job/cJobStore.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <exception>

namespace quorin {

namespace {

const QString ModuleName = QStringLiteral("frmQuorinSchedule");

// Returns true only for Yes; closing the box any other way counts as No.
bool askExit()
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Ferrovale Scheduler"),
                    QStringLiteral("Exit now?"), QMessageBox::Yes | QMessageBox::No);
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

} // namespace

frmQuorinSchedule::frmQuorinSchedule(SysTrayIcon &tray, cScheduleRun &runner, Services services,
                                     QObject *parent)
    : QObject(parent), m_frmSysTray(tray), m_oScheduleRun(runner), m_services(std::move(services))
{
    // Each service left empty gets its default; services the caller filled are kept.
    if (!m_services.openMainProgram)
        m_services.openMainProgram = [this] {
            // A failed start is only reported, together with the path that was tried.
            if (!modQuorinSchedule::OpenMainProgram())
                pReport(QStringLiteral("OpenMainProgram"),
                        QStringLiteral("\"%1\" could not be started.")
                            .arg(modQuorinSchedule::MainProgramPath()));
        };
    if (!m_services.confirmExit)
        m_services.confirmExit = askExit;
    if (!m_services.endProgram)
        m_services.endProgram = [] {
            QCoreApplication::quit();
        };

    // Intervals are set before either timer can start, so the first tick already uses them; by
    // default these are 60 s and 1 s.
    m_tmrWait.setInterval(m_services.waitInterval);
    m_tmrBackupRunning.setInterval(m_services.busyInterval);
    connect(&m_tmrWait, &QTimer::timeout, this, &frmQuorinSchedule::tmrWait_Timer);
    connect(&m_tmrBackupRunning, &QTimer::timeout, this,
            &frmQuorinSchedule::tmrBackupRunning_Timer);
    connect(&m_frmSysTray, &SysTrayIcon::MenuClick, this,
            &frmQuorinSchedule::m_frmSysTray_MenuClick);
    connect(&m_frmSysTray, &SysTrayIcon::SysTrayMouseDown, this,
            &frmQuorinSchedule::m_frmSysTray_SysTrayMouseDown);
    connect(&m_oScheduleRun, &cScheduleRun::JobStarted, this,
            &frmQuorinSchedule::m_oScheduleRun_JobStarted);
    connect(&m_oScheduleRun, &cScheduleRun::JobEnded, this,
            &frmQuorinSchedule::m_oScheduleRun_JobEnded);
}

frmQuorinSchedule::~frmQuorinSchedule() = default;

void frmQuorinSchedule::Start(const QStringList &arguments)
{
    // The busy animation starts from frame 1.
    m_busyStep = 1;
    m_frmSysTray.AddMenuItem(QStringLiteral("&Open Quorin Ferrovale"), QStringLiteral("open"),
                             true);
    m_frmSysTray.AddMenuItem(QStringLiteral("-"), QString(), false);
    m_toggleIndex =
        m_frmSysTray.AddMenuItem(QStringLiteral("???"), QStringLiteral("disable"), false);
    m_frmSysTray.AddMenuItem(QStringLiteral("-"), QString(), false);
    m_frmSysTray.AddMenuItem(QStringLiteral("E&xit"), QStringLiteral("exit"), false);

    if (modQuorinSchedule::AsksForDelayedStart(arguments)) {
        m_scheduleState = ScheduleState::Waiting;
        // Counting from 1, ticks raise the counter to 2, 3, 4 and 5 while it stays within
        // WaitTicks, and the fifth tick makes it 6 and enables the schedule: about five minutes
        // with the default interval.
        m_waitCounter = 1;
        m_tmrWait.start();
    } else {
        pEnableSchedule();
    }
    pShowCurrentState();
}

void frmQuorinSchedule::pEnableSchedule()
{
    // Stopping the wait timer first makes a manual start during the delay end the waiting.
    m_tmrWait.stop();
    try {
        m_oScheduleRun.StartScheduling();
        // The state becomes Enabled only if StartScheduling returns without throwing.
        m_scheduleState = ScheduleState::Enabled;
    } catch (const std::exception &e) {
        // Reported, and shown as the disabled look: "Start Schedule" tries again.
        pReport(QStringLiteral("pEnableSchedule"), QString::fromStdString(e.what()));
        m_scheduleState = ScheduleState::Disabled;
    }
}

void frmQuorinSchedule::pDisableSchedule()
{
    // There is no catch here: a throw leaves the state unchanged and is reported by
    // m_frmSysTray_MenuClick, the only caller.
    m_oScheduleRun.StopScheduling(true);
    m_scheduleState = ScheduleState::Disabled;
}

void frmQuorinSchedule::pShowWaitingState()
{
    // Waiting and Disabled both offer "Start Schedule"; only the icon and tip differ.
    m_frmSysTray.SetMenuCaption(m_toggleIndex, StartCaption);
    m_frmSysTray.setIconHandle(SysTrayIcon::GetSmallIconWait());
    m_frmSysTray.setToolTip(WaitingTip);
}

void frmQuorinSchedule::pShowEnabledState()
{
    m_frmSysTray.SetMenuCaption(m_toggleIndex, StopCaption);
    m_frmSysTray.setIconHandle(SysTrayIcon::GetSmallIconEnabled());
    m_frmSysTray.setToolTip(EnabledTip);
}

void frmQuorinSchedule::pShowDisabledState()
{
    m_frmSysTray.SetMenuCaption(m_toggleIndex, StartCaption);
    m_frmSysTray.setIconHandle(SysTrayIcon::GetSmallIconDisabled());
    m_frmSysTray.setToolTip(DisabledTip);
}

void frmQuorinSchedule::pShowCurrentState()
{
    switch (m_scheduleState) {
    case ScheduleState::Waiting:
        pShowWaitingState();
        break;
    case ScheduleState::Enabled:
        pShowEnabledState();
        break;
    case ScheduleState::Disabled:
        pShowDisabledState();
        break;
    }
}

void frmQuorinSchedule::tmrWait_Timer()
{
    // A tick that arrives after the state left Waiting, for example after a start from the menu,
    // only stops the timer.
    if (m_scheduleState != ScheduleState::Waiting) {
        m_tmrWait.stop();
        return;
    }
    ++m_waitCounter;
    // While waiting, only the tip is set again; the icon stays on the waiting picture.
    if (m_waitCounter <= WaitTicks) {
        m_frmSysTray.setToolTip(WaitingTip);
        return;
    }
    // pEnableSchedule stops this timer; if it fails, the state becomes Disabled, so a stray later
    // tick also does nothing.
    pEnableSchedule();
    pShowCurrentState();
}

// The index is ignored and the item's key picks the action, so the position of an item does not
// change what it does.
void frmQuorinSchedule::m_frmSysTray_MenuClick(int, const QString &key)
{
    try {
        if (key == QLatin1String("open")) {
            pOpenMainProgram();
        } else if (key == QLatin1String("disable")) {
            // Only Enabled switches off; Waiting and Disabled both start the schedule, which also
            // ends a pending delayed start.
            if (m_scheduleState == ScheduleState::Enabled)
                pDisableSchedule();
            else
                pEnableSchedule();
            pShowCurrentState();
        } else if (key == QLatin1String("exit")) {
            pConfirmExit();
        }
    } catch (const std::exception &e) {
        pReport(QStringLiteral("m_frmSysTray_MenuClick"), QString::fromStdString(e.what()));
    }
}

void frmQuorinSchedule::m_frmSysTray_SysTrayMouseDown(int button)
{
    // Button 2 opens the menu and button 1 the main program; other buttons are ignored.
    if (button == 2)
        m_frmSysTray.ShowMenu();
    else if (button == 1)
        pOpenMainProgram();
}

void frmQuorinSchedule::pOpenMainProgram()
{
    m_services.openMainProgram();
}

void frmQuorinSchedule::pConfirmExit()
{
    if (!m_services.confirmExit())
        return;
    // A backup that runs goes on: the engine is not a child of the scheduler.
    m_frmSysTray.Unload();
    m_services.endProgram();
}

void frmQuorinSchedule::m_oScheduleRun_JobStarted(const QString &)
{
    // Starting an active QTimer restarts it, so a second JobStarted only resets the interval.
    pStartRunningAnimation();
}

void frmQuorinSchedule::m_oScheduleRun_JobEnded(const QString &)
{
    pStopRunningAnimation();
}

void frmQuorinSchedule::pStartRunningAnimation()
{
    m_tmrBackupRunning.start();
}

void frmQuorinSchedule::pStopRunningAnimation()
{
    // Showing the current state puts the state's icon and tip back in place of the last busy
    // frame. m_busyStep is kept, so the next run continues the cycle from there.
    m_tmrBackupRunning.stop();
    pShowCurrentState();
}

void frmQuorinSchedule::tmrBackupRunning_Timer()
{
    // Cycles 1→2→3→1, showing Busy2, Busy3 and then Busy1; any value other than 1 or 2 goes to 1.
    switch (m_busyStep) {
    case 1:
        m_busyStep = 2;
        m_frmSysTray.setIconHandle(SysTrayIcon::GetSmallIconStep2());
        break;
    case 2:
        m_busyStep = 3;
        m_frmSysTray.setIconHandle(SysTrayIcon::GetSmallIconStep3());
        break;
    default:
        m_busyStep = 1;
        m_frmSysTray.setIconHandle(SysTrayIcon::GetSmallIconStep1());
        break;
    }
    // This is set on every frame; after the first, the text is unchanged and setToolTip sends
    // nothing.
    m_frmSysTray.setToolTip(RunningTip);
}

void frmQuorinSchedule::MessageReceived(const QString &sender, const QString &text)
{
    // Messages from senders the scheduler endpoint does not accept are dropped before they are
    // split.
    if (!IpcEndpoints::accepts(IpcEndpoints::Scheduler, sender))
        return;
    const IpcMessage::SchedulerParts parts = IpcMessage::splitFirst(text);
    try {
        // A word that matches none of the three branches is ignored.
        if (parts.word == IpcWords::Reload) {
            m_oScheduleRun.ReloadSchedules();
        } else if (parts.word == IpcWords::AbortBackup) {
            m_oScheduleRun.AbortRunningJob();
        } else if (parts.word == IpcWords::StartOnDemand) {
            // An empty or unusable name is no job: nothing starts, nothing is asked of the store.
            if (!JobNameRules::isValid(parts.rest))
                return;
            m_oScheduleRun.RunNow(cJobStore().GetSchedule(parts.rest, true));
        }
    } catch (const std::exception &e) {
        pReport(QStringLiteral("InterProc1_MessageReceived"), QString::fromStdString(e.what()));
    }
}

void frmQuorinSchedule::pReport(const QString &procedure, const QString &error)
{
    // Every report carries this module's name and the name of the procedure that failed.
    cErrorReporter::instance().ReportError(false, error, ModuleName, procedure);
}

} // namespace quorin
