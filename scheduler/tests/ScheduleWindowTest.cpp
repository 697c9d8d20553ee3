// The scheduler's state machine against a fake tray, a real runner on a real job store, an
// injected clock and fake engine processes: command line, wait ticks, menu toggles, messages,
// the busy animation, exit and a start-up failure.

#include "scheduler/tests/FakeEngineProcesses.h"
#include "scheduler/tests/FakeSysTray.h"
#include "scheduler/tests/TestJobs.h"

#include "scheduler/frmQuorinSchedule.h"
#include "scheduler/modQuorinSchedule.h"

#include "ipc/InterProc.h"
#include "ipc/IpcEndpoints.h"
#include "core/QuorinPaths.h"
#include "testsupport/SteppingClock.h"
#include "testsupport/TempTree.h"
#include "testsupport/WaitFor.h"
#include "job/cErrorReporter.h"
#include "job/cJobStore.h"

#include <gtest/gtest.h>

#include <QFile>

#include <memory>

using namespace quorin;
using namespace quorin::test;

namespace {

struct Look
{
    ScheduleState state;
    QString caption;
    TrayIcon icon;
    QString tip;
};

const Look WaitingLook{ScheduleState::Waiting, frmQuorinSchedule::StartCaption, TrayIcon::Waiting,
                       frmQuorinSchedule::WaitingTip};
const Look EnabledLook{ScheduleState::Enabled, frmQuorinSchedule::StopCaption, TrayIcon::Enabled,
                       frmQuorinSchedule::EnabledTip};
const Look DisabledLook{ScheduleState::Disabled, frmQuorinSchedule::StartCaption,
                        TrayIcon::Disabled, frmQuorinSchedule::DisabledTip};

class Scheduler : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saveJob(jobEntry(QStringLiteral("Nightly"), ScheduleKind::Daily, QStringLiteral("08:00")));
        saveJob(jobEntry(QStringLiteral("Docs"), ScheduleKind::OnDemand));
        clock->setNow(berlin(2027, 5, 3, 7, 0));
    }

    void start(const QStringList &arguments)
    {
        cScheduleRun::Options options;
        options.clock = clock;
        options.checkInterval = std::chrono::hours(1);
        options.pollInterval = std::chrono::milliseconds(1);
        options.processes = processes;
        runner = std::make_unique<cScheduleRun>(std::move(options));
        frmQuorinSchedule::Services services;
        services.openMainProgram = [this] {
            ++opened;
        };
        services.confirmExit = [this] {
            ++asked;
            return exitAnswer;
        };
        services.endProgram = [this] {
            ++ended;
        };
        services.waitInterval = std::chrono::hours(1); // ticks by hand
        services.busyInterval = std::chrono::hours(1);
        form = std::make_unique<frmQuorinSchedule>(*tray, *runner, std::move(services));
        form->Start(arguments);
    }

    void expectLook(const Look &look)
    {
        EXPECT_EQ(form->State(), look.state);
        EXPECT_EQ(tray->captionOf(QStringLiteral("disable")), look.caption);
        EXPECT_EQ(tray->IconHandle(), look.icon);
        EXPECT_EQ(tray->ToolTip(), look.tip);
        EXPECT_EQ(runner->IsScheduling(), look.state == ScheduleState::Enabled);
    }

    void toggle() { tray->choose(tray->indexOf(QStringLiteral("disable"))); }
    void message(const QString &sender, const QString &text)
    {
        form->MessageReceived(sender, text);
    }
    void endRun()
    {
        processes->endAll();
        ASSERT_TRUE(waitFor([&] { return runner->RunningJob().isEmpty(); }));
    }

    TempTree tree;
    std::shared_ptr<test::SteppingClock> clock = std::make_shared<test::SteppingClock>();
    std::unique_ptr<FakeSysTray> tray = std::make_unique<FakeSysTray>();
    std::shared_ptr<FakeEngineProcesses> processes = std::make_shared<FakeEngineProcesses>();
    std::unique_ptr<cScheduleRun> runner;
    std::unique_ptr<frmQuorinSchedule> form;
    int opened = 0, asked = 0, ended = 0;
    bool exitAnswer = false;
};

TEST_F(Scheduler, CommandLineChoosesWaitingOrEnabled)
{
    const struct
    {
        QStringList arguments;
        Look look;
    } cases[] = {
        {{}, EnabledLook},        {{"/WAIT"}, WaitingLook},  {{"/wait"}, WaitingLook},
        {{"/Wait"}, WaitingLook}, {{"/WAITX"}, EnabledLook}, {{"/WAIT", "/I"}, EnabledLook},
        {{"WAIT"}, EnabledLook},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        form.reset();
        runner.reset();
        tray = std::make_unique<FakeSysTray>();
        start(c.arguments);
        expectLook(c.look);
        EXPECT_EQ(form->WaitTimerActive(), c.look.state == ScheduleState::Waiting);
        // The menu, built once, in its order, "open" the default.
        std::vector<std::pair<QString, QString>> menu;
        for (const auto &item : tray->MenuItems())
            menu.emplace_back(item.caption, item.key);
        EXPECT_EQ(menu,
                  (std::vector<std::pair<QString, QString>>{{"&Open Quorin Ferrovale", "open"},
                                                            {"-", ""},
                                                            {c.look.caption, "disable"},
                                                            {"-", ""},
                                                            {"E&xit", "exit"}}));
        EXPECT_EQ(tray->DefaultMenuIndex(), 0);
    }
}

TEST_F(Scheduler, FifthWaitTickStartsScheduling)
{
    start({"/WAIT"});
    for (int tick = 1; tick <= 4; ++tick) {
        form->tmrWait_Timer();
        SCOPED_TRACE(tick);
        expectLook(WaitingLook);
    }
    form->tmrWait_Timer();
    expectLook(EnabledLook);
    EXPECT_FALSE(form->WaitTimerActive());

    // Choosing "Start Schedule" during the wait ends it; later ticks change nothing.
    form.reset();
    runner.reset();
    tray = std::make_unique<FakeSysTray>();
    start({"/WAIT"});
    form->tmrWait_Timer();
    toggle();
    expectLook(EnabledLook);
    EXPECT_FALSE(form->WaitTimerActive());
    toggle();
    expectLook(DisabledLook);
    for (int tick = 0; tick < 6; ++tick)
        form->tmrWait_Timer();
    expectLook(DisabledLook);

    // A job run on demand during the wait ends with the waiting look back in place.
    form.reset();
    runner.reset();
    tray = std::make_unique<FakeSysTray>();
    start({"/WAIT"});
    message(IpcEndpoints::MainWindow, QStringLiteral("startondemand|Docs"));
    form->tmrBackupRunning_Timer();
    EXPECT_EQ(tray->IconHandle(), TrayIcon::Busy2);
    endRun();
    expectLook(WaitingLook);
    EXPECT_TRUE(form->WaitTimerActive());
}

TEST_F(Scheduler, MenuTogglesTheSchedule)
{
    start({});
    const Look sequence[] = {DisabledLook, EnabledLook, DisabledLook, EnabledLook};
    for (const Look &look : sequence) {
        toggle();
        expectLook(look);
    }
    // A due job runs only while the schedule is on.
    toggle();
    clock->setNow(berlin(2027, 5, 3, 8, 5));
    runner->CheckSchedules();
    EXPECT_TRUE(processes->started.empty());
    toggle(); // the missed run comes now
    EXPECT_EQ(processes->jobs(), QStringList{QStringLiteral("Nightly")});
}

TEST_F(Scheduler, BusyAnimationWhileAJobRuns)
{
    start({});
    message(IpcEndpoints::MainWindow, QStringLiteral("startondemand|Docs"));
    ASSERT_EQ(processes->jobs(), QStringList{QStringLiteral("Docs")});
    EXPECT_TRUE(form->BusyTimerActive());
    expectLook(EnabledLook); // until the first tick

    const TrayIcon steps[] = {TrayIcon::Busy2, TrayIcon::Busy3, TrayIcon::Busy1, TrayIcon::Busy2};
    for (TrayIcon icon : steps) {
        form->tmrBackupRunning_Timer();
        EXPECT_EQ(tray->IconHandle(), icon);
        EXPECT_EQ(tray->ToolTip(), frmQuorinSchedule::RunningTip);
    }
    // Switched off during the run: the run goes on, and its end shows the disabled look.
    toggle();
    form->tmrBackupRunning_Timer();
    EXPECT_EQ(tray->IconHandle(), TrayIcon::Busy3);
    EXPECT_TRUE(processes->stopped.empty());
    endRun();
    EXPECT_FALSE(form->BusyTimerActive());
    expectLook(DisabledLook);

    // Works while disabled; the animation goes on from where it stopped.
    message(IpcEndpoints::MainWindow, QStringLiteral("startondemand|Nightly"));
    ASSERT_EQ(processes->jobs(), (QStringList{"Docs", "Nightly"}));
    form->tmrBackupRunning_Timer();
    EXPECT_EQ(tray->IconHandle(), TrayIcon::Busy1);
    endRun();
    expectLook(DisabledLook);
}

TEST_F(Scheduler, MessagesOnlyFromTheMainWindow)
{
    start({});
    const struct
    {
        QString sender;
        QString text;
        bool runs;
    } cases[] = {
        {IpcEndpoints::Engine, "startondemand|Docs", false},
        {IpcEndpoints::ShadowClient, "startondemand|Docs", false},
        {IpcEndpoints::Scheduler, "startondemand|Docs", false},
        {"quorin ferrovale", "startondemand|Docs", false},
        {"", "startondemand|Docs", false},
        {IpcEndpoints::MainWindow, "startondemand|", false},
        {IpcEndpoints::MainWindow, "startondemand", false},
        {IpcEndpoints::MainWindow, "startondemand|Nope", false},
        {IpcEndpoints::MainWindow, "startondemand|../Docs", false},
        {IpcEndpoints::MainWindow, "startondemand|Docs|x", false},
        {IpcEndpoints::MainWindow, "StartOnDemand|Docs", false},
        {IpcEndpoints::MainWindow, "startondemand|Docs", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.sender + " / " + c.text).toStdString());
        const size_t before = processes->started.size();
        message(c.sender, c.text);
        EXPECT_EQ(processes->started.size() - before, c.runs ? 1u : 0u);
        expectLook(EnabledLook);
        endRun();
    }

    // "abortbackup" stops the running engine, from the main window only.
    message(IpcEndpoints::MainWindow, QStringLiteral("startondemand|Docs"));
    message(IpcEndpoints::Engine, QStringLiteral("abortbackup"));
    EXPECT_TRUE(processes->stopped.empty());
    message(IpcEndpoints::MainWindow, QStringLiteral("abortbackup"));
    EXPECT_EQ(processes->stopped.size(), 1u);
    endRun();

    // "reload" with anything after it rereads the store: a job saved now is scheduled.
    saveJob(jobEntry(QStringLiteral("Fresh"), ScheduleKind::Daily, QStringLiteral("07:30")));
    message(IpcEndpoints::Engine, QStringLiteral("reload"));
    message(IpcEndpoints::MainWindow, QStringLiteral("reload|whatever"));
    clock->setNow(berlin(2027, 5, 3, 7, 30));
    runner->CheckSchedules();
    EXPECT_EQ(processes->jobs().last(), QStringLiteral("Fresh"));
}

TEST_F(Scheduler, IconClicksAndExit)
{
    start({});
    tray->click(1);
    tray->doubleClick(1);
    tray->doubleClick(2);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(tray->menuShown, 0);
    tray->click(2);
    EXPECT_EQ(tray->menuShown, 1);
    tray->choose(tray->indexOf(QStringLiteral("open")));
    EXPECT_EQ(opened, 2);

    // A backup runs while the user ends the scheduler: "No" keeps it, "Yes" ends it, and the
    // backup is not stopped.
    message(IpcEndpoints::MainWindow, QStringLiteral("startondemand|Docs"));
    tray->choose(tray->indexOf(QStringLiteral("exit")));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(tray->loaded);
    exitAnswer = true;
    tray->choose(tray->indexOf(QStringLiteral("exit")));
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(tray->loaded);
    form.reset();
    runner.reset();
    EXPECT_TRUE(processes->stopped.empty());
    EXPECT_EQ(processes->running.size(), 1u);
}

// The store cannot be read at start: reported, the disabled look, and "Start Schedule"
// tries again once it can.
TEST_F(Scheduler, StartFailureShowsTheDisabledLook)
{
    const QString store = cJobStore::DefaultDatabasePath();
    QFile::remove(store);
    QFile::remove(store + "-wal");
    QFile::remove(store + "-shm");
    tree.file(QStringLiteral("home/jobs.db"), QByteArray(4096, 'x'));
    start({});
    expectLook(DisabledLook);
    EXPECT_FALSE(TempTree::read(cErrorReporter::LogFile()).isEmpty());
    // Messages still work as far as they can, and nothing ends the program.
    message(IpcEndpoints::MainWindow, QStringLiteral("startondemand|Docs"));
    EXPECT_TRUE(processes->started.empty());

    QFile::remove(store);
    saveJob(jobEntry(QStringLiteral("Docs"), ScheduleKind::OnDemand));
    toggle();
    expectLook(EnabledLook);
    message(IpcEndpoints::MainWindow, QStringLiteral("startondemand|Docs"));
    EXPECT_EQ(processes->jobs(), QStringList{QStringLiteral("Docs")});
    EXPECT_EQ(ended, 0);
}

} // namespace

// The tray's Open: a main window that runs is asked to come to the front through the message
// path; only when none runs is the program started.
TEST(OpenMainProgram, ARunningMainWindowIsAskedToComeToTheFront)
{
    test::TempTree tree;
    const QByteArray installBefore = qgetenv("QUORIN_INSTALL_DIR");
    qputenv("QUORIN_INSTALL_DIR", tree.folder(QStringLiteral("no programs here")).toUtf8());
    InterProc scheduler(IpcEndpoints::Scheduler);
    // No main window: the program is started, which fails here (it is not installed).
    EXPECT_FALSE(modQuorinSchedule::OpenMainProgram(scheduler));

    InterProc mainWindow(IpcEndpoints::MainWindow);
    ASSERT_EQ(mainWindow.listenResult(), InterProc::ListenResult::Listening);
    QStringList received;
    QObject::connect(&mainWindow, &InterProc::MessageReceived,
                     [&](const QString &sender, const QString &text, qint64) {
                         received << sender + QLatin1Char('|') + text;
                     });
    EXPECT_TRUE(modQuorinSchedule::OpenMainProgram(scheduler));
    EXPECT_TRUE(test::waitFor([&] { return !received.isEmpty(); }, 10000));
    EXPECT_EQ(received, QStringList{QStringLiteral("QuorinSchedulerServer|showwindow")});
    qputenv("QUORIN_INSTALL_DIR", installBefore);
}
