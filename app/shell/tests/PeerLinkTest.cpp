// The real link to the scheduler: a text the user waits for goes to a running scheduler at once,
// starts a scheduler that is not running and goes once it listens, and says so when no scheduler
// can be started.

#include "shell/tests/ShellTestJobs.h"

#include "shell/PeerLink.h"

#include "core/QuorinPaths.h"
#include "ipc/InterProc.h"
#include "ipc/IpcEndpoints.h"
#include "testsupport/TempTree.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace quorin;
using namespace quorin::test;

namespace {

// Points QUORIN_INSTALL_DIR at an empty temporary "install" folder, so each test decides whether a
// scheduler program can be found there.
class SchedulerLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Kept so that TearDown puts back the value the process had before the test.
        installBefore = qgetenv("QUORIN_INSTALL_DIR");
        qputenv("QUORIN_INSTALL_DIR", tree.folder(QStringLiteral("install")).toUtf8());
    }
    void TearDown() override { qputenv("QUORIN_INSTALL_DIR", installBefore); }

    QByteArray installBefore;
    TempTree tree;
    // The sending endpoint; the expectations show its texts arriving with the sender name "Quorin
    // Ferrovale".
    InterProc mainWindow{IpcEndpoints::MainWindow};
};

TEST_F(SchedulerLink, StartsTheSchedulerWhenNeededOrSaysItCannot)
{
    InterProcLink link(mainWindow, 1500);
    int unreachable = 0;
    // No scheduler listens and the install folder holds no program, so the callback runs, once.
    link.SendToSchedulerStarting(QStringLiteral("startondemand|Docs"), [&] { ++unreachable; });
    ASSERT_TRUE(waitFor([&] { return unreachable == 1; }));

    ASSERT_TRUE(QFile::link(QStringLiteral(STANDIN_SCHEDULER),
                            tree.path(QStringLiteral("install/QuorinSchedule"))));
    InterProcLink starting(mainWindow, 10000);
    starting.SendToSchedulerStarting(QStringLiteral("startondemand|Docs"), [&] { ++unreachable; });
    const QString received = QuorinPaths::dataPath(QStringLiteral("scheduler-received.txt"));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(received); }, 20000));
    ASSERT_TRUE(waitFor([&] { return TempTree::read(received).endsWith('\n'); }));
    EXPECT_EQ(TempTree::read(received), QByteArray("Quorin Ferrovale:startondemand|Docs\n"));
    EXPECT_EQ(unreachable, 1);
}

TEST_F(SchedulerLink, ARunningSchedulerGetsTheTextAtOnce)
{
    // Holding the scheduler endpoint in this process makes the scheduler count as already running.
    InterProc scheduler(IpcEndpoints::Scheduler);
    QStringList received;
    QObject::connect(&scheduler, &InterProc::MessageReceived,
                     [&](const QString &sender, const QString &text) {
                         received << sender + QLatin1Char(':') + text;
                     });
    InterProcLink link(mainWindow, 1500);
    link.SendToSchedulerStarting(QStringLiteral("startondemand|Docs"),
                                 [] { ADD_FAILURE() << "unreachable"; });
    link.SendToScheduler(QStringLiteral("reload"));
    // Both texts arrive in the order they were sent.
    ASSERT_TRUE(waitFor([&] { return received.size() == 2; }));
    EXPECT_EQ(received, (QStringList{QStringLiteral("Quorin Ferrovale:startondemand|Docs"),
                                     QStringLiteral("Quorin Ferrovale:reload")}));
}

} // namespace
