// The program Ferrovale as a process on the offscreen platform, with a stand-in scheduler that
// records its starts: one copy per user, the scheduler started only when it is not running,
// "reload" to the running scheduler at start, and SIGTERM closing the window like Exit (the
// place saved, exit code 0).

#include "shell/tests/ShellTestJobs.h"

#include "ipc/InterProc.h"
#include "ipc/IpcEndpoints.h"
#include "core/QuorinPaths.h"
#include "testsupport/ProcessEnd.h"
#include "testsupport/TempTree.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <memory>
#include <vector>

using namespace quorin;
using namespace quorin::test;

namespace {

// Each test gets a fresh TempTree and runs the program at FERROVALE_PATH as real child processes.
// Every launched process is kept in programs, so TearDown can still reach it after an assertion
// ends a test early.
class FerrovaleProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The script appends one line, "started" followed by its arguments, to
        // scheduler-starts.txt under $QUORIN_HOME. Each run of it therefore leaves exactly one
        // line, and the tests count lines instead of watching processes.
        const QString script =
            tree.file(QStringLiteral("install/QuorinSchedule"),
                      "#!/bin/sh\necho \"started $*\" >> \"$QUORIN_HOME/scheduler-starts.txt\"\n");
        // The program can only run the script with owner execute permission; without it no start
        // line would ever be written.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The path comes from QuorinPaths::dataPath, the same lookup the first test uses to find
        // the saved window position.
        starts = QuorinPaths::dataPath(QStringLiteral("scheduler-starts.txt"));
    }

    // Kills any copy still running, so no program outlives the test that launched it.
    void TearDown() override
    {
        for (auto &p : programs) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    QProcess &launch(const QStringList &arguments = {})
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points the program at the tree's install folder, where SetUp put the QuorinSchedule
        // script.
        env.insert(QStringLiteral("QUORIN_INSTALL_DIR"), tree.path(QStringLiteral("install")));
        // The offscreen platform lets the window open without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p->setProcessEnvironment(env);
        // The child's output goes straight to the test's own console, so nothing has to be read
        // from pipes.
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(QStringLiteral(FERROVALE_PATH), arguments);
        // EXPECT and not ASSERT, because gtest's ASSERT macros need a function that returns void.
        // The process is stored either way, so TearDown still handles it.
        EXPECT_TRUE(p->waitForStarted(10000));
        programs.push_back(std::move(p));
        // The QProcess is owned through a unique_ptr, so this reference stays valid when programs
        // grows.
        return *programs.back();
    }

    static bool mainWindowListens()
    {
        // True once some copy listens on the main-window endpoint; each probe waits at most 200
        // ms.
        return InterProc::isRunning(IpcEndpoints::MainWindow, std::chrono::milliseconds(200));
    }
    QStringList schedulerStarts() const
    {
        // One entry per scheduler start. SkipEmptyParts drops the empty piece after the final
        // newline.
        return QString::fromUtf8(TempTree::read(starts))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    TempTree tree;
    QString starts;
    std::vector<std::unique_ptr<QProcess>> programs;
};

TEST_F(FerrovaleProgram, OneCopyStartsTheSchedulerAndClosesOnTermination)
{
    QProcess &first = launch();
    ASSERT_TRUE(waitFor(mainWindowListens));
    ASSERT_TRUE(waitFor([&] { return !schedulerStarts().isEmpty(); }));
    // "started " ends in a space: the script echoes "started $*", and the program passed no
    // arguments.
    EXPECT_EQ(schedulerStarts(), QStringList{QStringLiteral("started ")});

    // A second copy, given "/I", has to exit normally with code 0 while the first keeps running.
    QProcess &second = launch({QStringLiteral("/I")});
    ASSERT_TRUE(ended(second, 10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    // On Unix, terminate sends SIGTERM. The expected result is a normal exit with code 0 and the
    // window place written to position.config.
    first.terminate();
    ASSERT_TRUE(ended(first, 10000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    const QByteArray place =
        TempTree::read(QuorinPaths::dataPath(QStringLiteral("position.config")));
    EXPECT_TRUE(place.contains("[Configuration]\nWidth= 5625\nHeight= 8025\n"))
        << place.toStdString();
    // Still one line, so the second copy started no scheduler.
    EXPECT_EQ(schedulerStarts().size(), 1);
}

TEST_F(FerrovaleProgram, SendsReloadToTheRunningSchedulerAndStartsNoOther)
{
    // The test takes the Scheduler endpoint itself before launching, so the program finds a
    // scheduler already running.
    InterProc scheduler(IpcEndpoints::Scheduler);
    ASSERT_EQ(scheduler.listenResult(), InterProc::ListenResult::Listening);
    QStringList received;
    // Each message is recorded as "sender:text".
    QObject::connect(&scheduler, &InterProc::MessageReceived,
                     [&](const QString &sender, const QString &text) {
                         received << sender + QLatin1Char(':') + text;
                     });

    QProcess &program = launch();
    ASSERT_TRUE(waitFor([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QStringList{QStringLiteral("Quorin Ferrovale:reload")});
    program.terminate();
    ASSERT_TRUE(ended(program, 10000));
    EXPECT_EQ(program.exitCode(), 0);
    // The endpoint was taken, so the script never ran.
    EXPECT_TRUE(schedulerStarts().isEmpty());
}

} // namespace
