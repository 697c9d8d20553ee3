// A job run from the main window with real processes: the window (its real widgets, endpoint
// "Quorin Ferrovale" and scheduler link) in this process, the real QuorinSchedule and the real
// qorBackup on a temporary data folder. Run goes through the scheduler to the engine; the
// engine's progress reaches the status panel; the grid shows the result's icon and tooltip.

#include "shell/tests/ShellFakes.h"
#include "shell/tests/ShellTestJobs.h"

#include "shell/JobMenus.h"

#include "ipc/InterProc.h"
#include "ipc/IpcEndpoints.h"
#include "kit/AppValues.h"
#include "testsupport/ProcessEnd.h"
#include "testsupport/TempTree.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QToolBar>

using namespace quorin;
using namespace quorin::test;

namespace {

TEST(EndToEnd, ARunFromTheMainWindowReachesTheEngineThroughTheScheduler)
{
    // A fixed English (United States) locale makes the expected percentage and date texts match.
    // The default is reset to the system locale at the end.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TempTree tree;
    // There are twelve files of 200000 + i bytes, each filled with one letter from 'a' upward,
    // 2,400,066 bytes in all.
    for (int i = 0; i < 12; ++i)
        tree.file(QStringLiteral("src/file%1.bin").arg(i), QByteArray(200000 + i, char('a' + i)));
    cJobSchedule entry;
    cBackupJob &job = entry.Job();
    job.setJobName(QStringLiteral("Docs"));
    job.setDestinationKind(DestinationKind::Folder);
    job.setDestinationPath(tree.folder(QStringLiteral("dest")));
    job.setVerifyBackup(1);
    cFileSelection selection;
    selection.AddInclude(tree.path(QStringLiteral("src")) + QStringLiteral("/* /SUBDIR"));
    job.setFileSelection(selection);
    // The job is stored before the window is built, so the window's list can find "Docs" below.
    cJobStore().SaveSchedule(entry, true);

    QProcess scheduler;
    // ForwardedChannels lets the scheduler's output appear in the test's own output.
    scheduler.setProcessChannelMode(QProcess::ForwardedChannels);
    scheduler.start(QStringLiteral(QUORIN_SCHEDULE_PROGRAM), {});
    ASSERT_TRUE(scheduler.waitForStarted(10000));
    ASSERT_TRUE(waitFor([] {
        return InterProc::isRunning(IpcEndpoints::Scheduler, std::chrono::milliseconds(200));
    }));

    // The test process holds the main window's endpoint, so the scheduler's and engine's messages
    // reach the window through the connection on the next lines.
    InterProc endpoint(IpcEndpoints::MainWindow);
    ASSERT_EQ(endpoint.listenResult(), InterProc::ListenResult::Listening);
    InterProcLink peers(endpoint);
    ScriptedPrompts prompts;
    FakeEditor editor;
    FakeRestore restore;
    cProgramSettings settings;
    settings.Load();
    // Only the five required services are given. The clock, process starter, drive check and
    // engine probe keep their empty defaults, so per frmStart.h only "backupdone" ends the
    // followed run.
    frmStart window({prompts, peers, editor, restore, settings});
    QObject::connect(&endpoint, &InterProc::MessageReceived, &window, &frmStart::MessageReceived);
    window.show();

    // What the panel showed, each time it changed.
    QStringList bytesShown, statusShown;
    auto *bytes = window.findChild<QLabel *>(QStringLiteral("lblBytes"));
    auto *status = window.findChild<QLabel *>(QStringLiteral("lblStatus"));
    QObject::connect(&window.runMonitor(), &RunMonitor::PanelChanged, &window, [&] {
        // The labels are read on the next turn of the event loop, after every slot handling
        // PanelChanged has run.
        QTimer::singleShot(0, [&] {
            bytesShown << bytes->text();
            statusShown << status->text();
        });
    });

    ASSERT_TRUE(window.SelectJob(QStringLiteral("Docs")));
    QAction *run = window.menus().action(QStringLiteral("RUN"));
    QTest::mouseClick(window.menus().commandBar()->widgetForAction(run), Qt::LeftButton);
    // The assert also fails if answer() returns false.
    ASSERT_TRUE(prompts.answer(kit::UserPrompts::Button::Yes));

    auto *stop = window.findChild<QPushButton *>(QStringLiteral("cmdStop"));
    // The limits are 30 s for the run to start, 5 s for Stop to appear, 60 s for the run to end
    // and 5 s for Stop to hide again.
    ASSERT_TRUE(waitFor([&] { return window.runMonitor().backupRunning(); }, 30000));
    EXPECT_TRUE(waitFor([&] { return stop->isVisible(); }, 5000));
    ASSERT_TRUE(waitFor([&] { return !window.runMonitor().backupRunning(); }, 60000));
    ASSERT_TRUE(waitFor([&] { return !stop->isVisible(); }, 5000));

    // Progress reached the panel, and its last figures stay.
    EXPECT_TRUE(statusShown.contains(QStringLiteral("Creating backup file in progress")))
        << statusShown.join('|').toStdString();
    // After the run the panel keeps its last figures rather than clearing them.
    EXPECT_TRUE(bytes->text().endsWith(QStringLiteral("(100%)"))) << bytes->text().toStdString();
    EXPECT_EQ(status->text(), QStringLiteral("Backup file is verified successfully"));
    EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("lblName"))->text(),
              QStringLiteral("Docs"));
    EXPECT_TRUE(window.findChild<QLabel *>(QStringLiteral("lblStart"))
                    ->text()
                    .contains(QStringLiteral(" to ")));

    // The grid shows the stored result.
    const QModelIndex result =
        window.jobList().index(window.jobList().rowOf(QStringLiteral("Docs")), 2);
    // The result column's icon may change a little after the run ends, so the test waits up to 5 s
    // for index 0.
    ASSERT_TRUE(
        waitFor([&] { return result.data(JobListModel::IconIndexRole).toInt() == 0; }, 5000));
    QTextDocument tip;
    // The tooltip is HTML, so it is turned into plain text before it is compared.
    tip.setHtml(result.data(Qt::ToolTipRole).toString());
    const auto stored = cJobStore().GetSchedule(QStringLiteral("Docs"));
    // The expected date is the stored last-run date formatted the same way the grid formats it.
    EXPECT_EQ(tip.toPlainText(), QStringLiteral("Last run status: Successful (%1)")
                                     .arg(kit::FormatDateTime(stored->LastRunDate())));
    EXPECT_TRUE(QFile::exists(stored->Job().ArchiveFileName()));

    // The scheduler is killed and given up to 10 s to end, so it does not outlive the test.
    scheduler.kill();
    EXPECT_TRUE(ended(scheduler, 10000));
    QLocale::setDefault(QLocale::system());
}

} // namespace
