// The real QuorinSchedule program with a temporary data folder and a stand-in engine that
// records how it was started: messages from the main window run jobs and nothing else does,
// one copy per user, a stale endpoint does not block, the schedule keeps running without a
// display, a running backup outlives the scheduler, and the priority comes from the settings.

#include "testsupport/SteppingClock.h"
#include "testsupport/ProcessEnd.h"
#include "scheduler/tests/FakeEngineProcesses.h"
#include "scheduler/tests/TestJobs.h"

#include "scheduler/libThread.h"

#include "ipc/InterProc.h"
#include "ipc/IpcEndpoints.h"
#include "core/QuorinPaths.h"
#include "testsupport/TempTree.h"
#include "job/cProgramSettings.h"
#include "job/cScheduleRun.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <csignal>
#include <unistd.h>

using namespace quorin;
using namespace quorin::test;

namespace {

class ScheduleProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString install = tree.folder(QStringLiteral("install"));
        ASSERT_TRUE(
            QFile::link(QStringLiteral(STANDIN_ENGINE), install + QStringLiteral("/qorBackup")));
        runs = QuorinPaths::dataPath(QStringLiteral("engine-runs.txt"));
    }

    void TearDown() override
    {
        for (auto &p : programs) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    // Starts the program; `headless`: without any display and without a platform chosen.
    QProcess &launch(const QStringList &arguments = {}, bool headless = false)
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUORIN_INSTALL_DIR"), tree.path(QStringLiteral("install")));
        if (headless) {
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
            env.remove(QStringLiteral("DISPLAY"));
            env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        }
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedOutputChannel);
        p->setReadChannel(QProcess::StandardError);
        p->start(QStringLiteral(QUORIN_SCHEDULE_PROGRAM), arguments);
        EXPECT_TRUE(p->waitForStarted(10000));
        programs.push_back(std::move(p));
        return *programs.back();
    }

    static bool listening()
    {
        return InterProc::isRunning(IpcEndpoints::Scheduler, std::chrono::milliseconds(200));
    }

    // The engine runs recorded so far: the single argument of each start.
    QStringList startedWith() const
    {
        QStringList args;
        for (const QByteArray &line : TempTree::read(runs).split('\n')) {
            const QList<QByteArray> f = line.split('\t');
            if (f.value(0) == "start")
                args << (f.value(2) == "1"
                             ? QString::fromUtf8(f.value(3))
                             : QStringLiteral("<%1 arguments>").arg(QString(f.value(2))));
        }
        return args;
    }

    void send(const QString &sender, const QString &text)
    {
        InterProc endpoint(sender);
        endpoint.setMessageText(text);
        endpoint.setTargetName(IpcEndpoints::Scheduler);
        endpoint.setSendOption(0);
        endpoint.Send();
    }

    TempTree tree;
    QString runs;
    std::vector<std::unique_ptr<QProcess>> programs;
};

TEST_F(ScheduleProgram, RunsOnDemandOnlyForTheMainWindow)
{
    saveJob(jobEntry(QStringLiteral("Good Job"), ScheduleKind::OnDemand));
    saveJob(jobEntry(QStringLiteral("Sentinel"), ScheduleKind::OnDemand));
    saveJob(jobEntry(QStringLiteral("Foreign"), ScheduleKind::OnDemand));
    cProgramSettings settings;
    settings.Load();
    settings.setThreadPriority(2);
    settings.Save();

    QProcess &program = launch({}, true);
    ASSERT_TRUE(waitFor(listening));
    if (libThread::ProcessNice(0) <= 10) {
        // Set right after the endpoint is up.
        EXPECT_TRUE(waitFor([&] { return libThread::ProcessNice(program.processId()) == 10; }));
    }

    InterProc mainWindow(IpcEndpoints::MainWindow);
    const auto fromMainWindow = [&](const QString &text) {
        mainWindow.setMessageText(text);
        mainWindow.setTargetName(IpcEndpoints::Scheduler);
        mainWindow.setSendOption(0);
        mainWindow.Send();
    };
    send(IpcEndpoints::Engine, QStringLiteral("startondemand|Foreign"));
    fromMainWindow(QStringLiteral("startondemand|"));
    fromMainWindow(QStringLiteral("startondemand|No Such Job"));
    fromMainWindow(QStringLiteral("startondemand|Good Job"));
    ASSERT_TRUE(waitFor([&] { return !startedWith().isEmpty(); }));
    // Everything sent before has been handled by now; this one comes after them.
    fromMainWindow(QStringLiteral("startondemand|Sentinel"));
    ASSERT_TRUE(waitFor([&] { return startedWith().size() >= 2; }));
    EXPECT_EQ(startedWith(), (QStringList{"QuorinRun01*Good Job", "QuorinRun01*Sentinel"}));
    EXPECT_EQ(program.state(), QProcess::Running);
}

TEST_F(ScheduleProgram, OneCopyAndAStaleEndpointDoesNotBlock)
{
    saveJob(jobEntry(QStringLiteral("Job"), ScheduleKind::OnDemand));
    QProcess &first = launch();
    ASSERT_TRUE(waitFor(listening));

    QProcess &second = launch({QStringLiteral("/WAIT")});
    ASSERT_TRUE(quorin::test::ended(second, 10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    // Killed without a chance to close its endpoint: the socket file stays behind.
    ::kill(pid_t(first.processId()), SIGKILL);
    ASSERT_TRUE(quorin::test::ended(first, 10000));
    ASSERT_TRUE(QFile::exists(InterProc::socketPath(IpcEndpoints::Scheduler)));
    EXPECT_FALSE(listening());

    QProcess &third = launch();
    ASSERT_TRUE(waitFor(listening));
    send(IpcEndpoints::MainWindow, QStringLiteral("startondemand|Job"));
    EXPECT_TRUE(
        waitFor([&] { return startedWith() == QStringList{QStringLiteral("QuorinRun01*Job")}; }));
    EXPECT_EQ(third.state(), QProcess::Running);
}

// No display at all: the schedule still runs (here a run missed while the scheduler was not
// running), and a backup that runs when the scheduler ends goes on to its end.
TEST_F(ScheduleProgram, HeadlessKeepsTheScheduleAndEndingLeavesTheBackupAlone)
{
    saveJob(jobEntry(QStringLiteral("Daily"), ScheduleKind::Daily, QStringLiteral("00:00")));
    {
        // The scheduler last looked at the schedule two days ago.
        cScheduleRun::Options options;
        options.clock =
            std::make_shared<quorin::test::SteppingClock>(QDateTime::currentDateTime().addDays(-2));
        options.processes = std::make_shared<FakeEngineProcesses>();
        cScheduleRun earlier(std::move(options));
        earlier.StartScheduling();
    }
    tree.file(QStringLiteral("home/engine-hold"), "");

    QProcess &program = launch({}, true);
    ASSERT_TRUE(
        waitFor([&] { return startedWith() == QStringList{QStringLiteral("QuorinRun01*Daily")}; }));

    program.terminate();
    ASSERT_TRUE(quorin::test::ended(program, 10000));
    QFile::remove(tree.path(QStringLiteral("home/engine-hold")));
    EXPECT_TRUE(waitFor([&] { return TempTree::read(runs).contains("end"); }));
}

TEST_F(ScheduleProgram, EndsWhenItsEndpointCannotBeSetUp)
{
    const QString blocker = tree.file(QStringLiteral("not-a-folder"), "x");
    qputenv("QUORIN_HOME", QFile::encodeName(blocker + QStringLiteral("/home")));
    QProcess &program = launch({}, true);
    qputenv("QUORIN_HOME", QFile::encodeName(tree.path(QStringLiteral("home"))));
    ASSERT_TRUE(quorin::test::ended(program, 10000));
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(program.readAllStandardError().contains("could not be set up"));
}

TEST(ProcessPriority, LevelsMapToNiceValues)
{
    const bool privileged = ::geteuid() == 0;
    const int own = libThread::ProcessNice(0);
    const struct
    {
        int level;
        std::optional<int> nice; // std::nullopt: unchanged
    } cases[] = {{1, 19},           {2, 10},           {3, 0}, {4, -5}, {5, -10}, {0, std::nullopt},
                 {6, std::nullopt}, {-3, std::nullopt}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(libThread::PriorityLevelToNice(c.level), c.nice);
        QProcess child;
        child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        ASSERT_TRUE(child.waitForStarted(5000));
        const int result = libThread::SetProcessPriority(child.processId(), c.level);
        EXPECT_EQ(result, libThread::ProcessNice(child.processId()));
        if (!c.nice)
            EXPECT_EQ(result, own);
        else if (*c.nice >= own || privileged)
            EXPECT_EQ(result, *c.nice);
        else
            EXPECT_EQ(result, own); // raising refused: kept as it was
        child.kill();
        child.waitForFinished(5000);
    }
}

} // namespace
