// The run monitor fed the messages of a real engine run (recorded from qorBackup) and of every
// other word, read back as panel state; backup and restore side by side; the panel's pace.

#include "shell/tests/ShellTestJobs.h"

#include "shell/RunMonitor.h"

#include "ipc/IpcEndpoints.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLocale>
#include <QSignalSpy>

using namespace quorin;
using namespace quorin::test;

namespace {

using Panel = RunMonitor::Panel;
using RunKind = RunMonitor::RunKind;

// Fixes the locale to US English, so that dates read "07/14 at 03:25 PM" and sizes "585.9 KB". The
// monitor reads the time through the lambda, so a test moves the clock by assigning to now.
class Monitor : public ::testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    // Sends as the engine; the monitor drops the same texts from any other sender.
    void engine(const QString &text) { monitor.MessageReceived(IpcEndpoints::Engine, text); }

    // 15:25 on 07/14 is what every "(start: 07/14 at 03:25 PM)" below expects.
    QDateTime now{QDate(2025, 7, 14), QTime(15, 25)};
    RunMonitor monitor{[this] {
        return now;
    }};
};

// Messages of a real run of qorBackup (a folder job "Docs" with verification), with the panel
// each leaves behind.
TEST_F(Monitor, ARecordedEngineRunShowsItsExactTexts)
{
    QSignalSpy reloads(&monitor, &RunMonitor::ReloadList);
    QSignalSpy waitEnded(&monitor, &RunMonitor::DestinationWaitEnded);
    const QString start = QStringLiteral("(start: 07/14 at 03:25 PM)");
    // Each message with the panel it must leave. The third field of runstatussimple is the byte
    // count and the fourth the percentage: 600001 / 1024 = 585.9 KB, 6000190 / 1048576 = 5.7 MB.
    // Only backupdone turns the last flag false.
    const struct
    {
        const char *message;
        Panel panel;
    } run[] = {
        {"backupstarted|Docs", {"Docs", "Backup", start, "", "", true, true}},
        {"curroperation|Docs|Preparing backup",
         {"Docs", "Backup", start, "", "Preparing backup", true, true}},
        {"curroperation|Docs|Creating backup file in progress",
         {"Docs", "Backup", start, "", "Creating backup file in progress", true, true}},
        {"runstatussimple|Docs|0|0|0",
         {"Docs", "Backup", start, "0 B (0%)", "Creating backup file in progress", true, true}},
        {"runstatussimple|Docs|2|600001|10",
         {"Docs", "Backup", start, "585.9 KB (10%)", "Creating backup file in progress", true,
          true}},
        {"runstatussimple|Docs|20|6000190|100",
         {"Docs", "Backup", start, "5.7 MB (100%)", "Creating backup file in progress", true,
          true}},
        {"curroperation|Docs|Backup file is created successfully",
         {"Docs", "Backup", start, "5.7 MB (100%)", "Backup file is created successfully", true,
          true}},
        {"curroperation|Docs|Verifying backup file",
         {"Docs", "Backup", start, "5.7 MB (100%)", "Verifying backup file", true, true}},
        {"runstatussimple|Docs|3|1096619|18",
         {"Docs", "Backup", start, "1.0 MB (18%)", "Verifying backup file", true, true}},
        {"curroperation|Docs|Backup file is verified successfully",
         {"Docs", "Backup", start, "1.0 MB (18%)", "Backup file is verified successfully", true,
          true}},
        {"change",
         {"Docs", "Backup", start, "1.0 MB (18%)", "Backup file is verified successfully", true,
          true}},
        {"backupdone|Docs|0",
         {"Docs", "Backup", "(07/14 at 03:25 PM to 03:27 PM)", "1.0 MB (18%)",
          "Backup file is verified successfully", true, false}},
    };
    for (const auto &step : run) {
        // Two minutes pass before the end, so the start 15:25 becomes the range "03:25 PM to 03:27
        // PM".
        if (QString::fromLatin1(step.message).startsWith(QStringLiteral("backupdone")))
            now = now.addSecs(120);
        engine(QString::fromLatin1(step.message));
        EXPECT_EQ(monitor.panel(), step.panel) << step.message;
    }
    // Only "change" and "backupdone" reload the list, and only "change" asks for "reload" to be
    // passed on.
    ASSERT_EQ(reloads.size(), 2);
    EXPECT_TRUE(reloads[0][0].toBool());  // "change": reload and send "reload"
    EXPECT_FALSE(reloads[1][0].toBool()); // "backupdone": reload only
    EXPECT_EQ(waitEnded.size(), 1);
    EXPECT_FALSE(monitor.backupRunning());
    EXPECT_EQ(monitor.stopTarget(), RunKind::None);
}

TEST_F(Monitor, TransferWordsAndTheirTexts)
{
    // The transfer words below act on the job of a running backup, so one is started first.
    engine(QStringLiteral("backupstarted|Job"));
    const struct
    {
        const char *message;
        const char *status;
        const char *bytes;
    } cases[] = {
        {"ftpstarted|Job", "Transferring backup file to FTP server", ""},
        {"ftpsuccess|Job", "Transferred to FTP server successfully.", ""},
        {"ftpfailed|Job", "Transferring to FTP server failed.", ""},
        {"erasestarted|Job", "Erasing CD/DVD in progress", ""},
        {"erasedone|Job|Y", "Erasing CD/DVD done", ""},
        {"cdwritestarted|Job", "Writing backup file to CD/DVD", ""},
        {"cdwriteprogress|Job|1000000|500000|Writing", "Writing 50%", "488.3 KB"},
        {"cdwriteprogress|Job|1000000|505000|Writing", "Writing 50.5%", "493.2 KB"},
        {"cdwriteprogress|Job|1000000|1000000|Closing track", "Closing track 100%", "1.0 MB"},
        {"cdwriteprogress|Job|0|4096|Preparing", "Preparing",
         "4.0 KB"}, // no image size: no percentage
        {"cdwritedone|Job|Y", "Writing to CD failed", ""},
        {"cdwritedone|Job|N", "Writing to CD is successful", ""},
        {"cdwritedone|Job|maybe", "Writing to CD is successful", ""},
    };
    for (const auto &c : cases) {
        engine(QString::fromLatin1(c.message));
        EXPECT_EQ(monitor.panel().status, QString::fromLatin1(c.status)) << c.message;
        EXPECT_EQ(monitor.panel().bytes, QString::fromLatin1(c.bytes)) << c.message;
    }
}

TEST_F(Monitor, IgnoresOtherSendersUnknownWordsAndShortMessages)
{
    QSignalSpy reloads(&monitor, &RunMonitor::ReloadList);
    QSignalSpy problems(&monitor, &RunMonitor::DestinationProblemRaised);
    // Correct words from the scheduler, from an unknown sender or from the main window itself
    // change nothing.
    monitor.MessageReceived(IpcEndpoints::Scheduler, QStringLiteral("backupstarted|Job"));
    monitor.MessageReceived(QStringLiteral("Somebody"), QStringLiteral("change"));
    monitor.MessageReceived(IpcEndpoints::MainWindow, QStringLiteral("change"));
    // Each of these has fewer fields than its word needs, or is a word the monitor does not
    // handle.
    for (const char *text :
         {"backupstarted", "runstatussimple|Job|1|2", "curroperation|Job", "destprob|Job|/mnt|2",
          "cdwriteprogress|Job|1|2", "backupdone|Job", "startondemand|Job", "reload", ""})
        engine(QString::fromLatin1(text));
    EXPECT_EQ(monitor.panel(), Panel());
    EXPECT_FALSE(monitor.backupRunning());
    EXPECT_EQ(reloads.size(), 0);
    EXPECT_EQ(problems.size(), 0);
}

TEST_F(Monitor, ProgressWithoutAStartPicksTheRunUpAndASecondRunStartsAfresh)
{
    // Progress alone starts the run for "Late" at the current time. 2048 bytes is "2.0 KB", and
    // "abc" is not a number, so it shows as 0%.
    engine(QStringLiteral("runstatussimple|Late|5|2048|abc"));
    EXPECT_TRUE(monitor.backupRunning());
    EXPECT_EQ(monitor.panel(), (Panel{"Late", "Backup", "(start: 07/14 at 03:25 PM)", "2.0 KB (0%)",
                                      "", true, true}));
    EXPECT_EQ(monitor.backupJob(), QStringLiteral("Late"));
    engine(QStringLiteral("backupdone|Late|1505"));

    // Just after midnight, 00:03 shows as "12:03 AM". The new run starts with no bytes from the
    // last one.
    now = QDateTime(QDate(2025, 7, 15), QTime(0, 3));
    engine(QStringLiteral("backupstarted|Next"));
    EXPECT_EQ(monitor.panel().bytes, QString());
    EXPECT_EQ(monitor.panel().start, QStringLiteral("(start: 07/15 at 12:03 AM)"));
    EXPECT_EQ(monitor.panel().name, QStringLiteral("Next"));
}

TEST_F(Monitor, ARestoreKeepsThePanelAndStopWhileABackupStarts)
{
    monitor.restoreStarted(QStringLiteral("Photos"));
    monitor.restoreOperation(QStringLiteral("Restoring backup (12 files)"));
    // Without a total there is no percentage: 1536 / 1024 = "1.5 KB".
    monitor.restoreBytes(1536, std::nullopt);
    EXPECT_EQ(monitor.panel(), (Panel{"Photos", "Restore", "(start: 07/14 at 03:25 PM)", "1.5 KB",
                                      "Restoring backup (12 files)", true, true}));
    EXPECT_EQ(monitor.stopTarget(), RunKind::Restore);

    // A backup starting during a restore is tracked, but the panel and Stop stay with the restore.
    engine(QStringLiteral("backupstarted|Docs"));
    engine(QStringLiteral("curroperation|Docs|Preparing backup"));
    EXPECT_EQ(monitor.panel().mode, QStringLiteral("Restore"));
    EXPECT_EQ(monitor.stopTarget(), RunKind::Restore);
    EXPECT_TRUE(monitor.backupRunning());

    QSignalSpy ended(&monitor, &RunMonitor::RestoreRunEnded);
    now = now.addSecs(60);
    // Once the restore ends, the backup that is still running gets the panel and Stop, showing its
    // last operation and no bytes yet.
    monitor.restoreEnded(QStringLiteral("Restore is aborted by user"), true);
    EXPECT_EQ(ended.size(), 1);
    // The backup still runs: it has the panel and Stop now.
    EXPECT_EQ(monitor.stopTarget(), RunKind::Backup);
    EXPECT_EQ(monitor.panel(), (Panel{"Docs", "Backup", "(start: 07/14 at 03:25 PM)", "",
                                      "Preparing backup", true, true}));
    engine(QStringLiteral("backupdone|Docs|0"));
    EXPECT_EQ(monitor.stopTarget(), RunKind::None);
    EXPECT_EQ(monitor.panel().mode, QStringLiteral("Backup"));
}

TEST_F(Monitor, ThePanelChangesAtMostEvery100Milliseconds)
{
    QSignalSpy changes(&monitor, &RunMonitor::PanelChanged);
    engine(QStringLiteral("backupstarted|Docs"));
    QElapsedTimer flood;
    flood.start();
    // 5000 progress messages in a row. The last one is 5000000 bytes (4.8 MB) and 5000 / 50 =
    // 100%.
    for (int i = 1; i <= 5000; ++i)
        engine(QStringLiteral("runstatussimple|Docs|%1|%2|%3").arg(i).arg(i * 1000).arg(i / 50));
    // The state is always current; the signal waits.
    EXPECT_EQ(monitor.panel().bytes, QStringLiteral("4.8 MB (100%)"));
    const int afterFlood = int(changes.size());
    // At most one signal for the start, one per interval that passed, and one to spare.
    EXPECT_LE(afterFlood, 1 + int(flood.elapsed() / RunMonitor::PanelIntervalMs) + 1);
    // The last state is shown once the interval is over.
    ASSERT_TRUE(waitFor([&] { return changes.size() > afterFlood; }));
    EXPECT_EQ(monitor.panel().bytes, QStringLiteral("4.8 MB (100%)"));
}

TEST_F(Monitor, TheRunningJobsAnimationGoesRoundAndEnds)
{
    QSignalSpy frames(&monitor, &RunMonitor::AnimationChanged);
    engine(QStringLiteral("backupstarted|Docs"));
    ASSERT_TRUE(waitFor([&] { return frames.size() >= 4; }));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(frames[i][0].toString(), QStringLiteral("Docs"));
        // The frames belong to "Docs" and cycle through 11, 12 and 13.
        EXPECT_EQ(frames[i][1].toInt(), 11 + i % 3);
    }
    engine(QStringLiteral("backupdone|Docs|0"));
    // At the end of the run the animation goes back to frame 0.
    EXPECT_EQ(frames.last()[1].toInt(), 0);
    EXPECT_EQ(monitor.animationFrame(), 0);
}

} // namespace
