// The status panel of the real main window: labels as plain text, Stop for a backup and for a
// restore, the destination questions answered to the engine and closed when the engine stops
// waiting, one restore at a time, and closing the window during a restore.

#include "shell/tests/ShellFakes.h"
#include "shell/tests/ShellTestJobs.h"

#include "shell/JobMenus.h"
#include "shell/PanelText.h"

#include "ipc/IpcEndpoints.h"
#include "testsupport/TempTree.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

using namespace quorin;
using namespace quorin::test;

namespace {

using Button = kit::UserPrompts::Button;

class StatusPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        storeJob({.name = QStringLiteral("<b>Docs"), .kind = ScheduleKind::Daily});
        make();
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    void make(std::chrono::milliseconds engineWait = DestinationPrompt::EngineWait)
    {
        rig = std::make_unique<MainWindowRig>([this] { return now; }, engineWait,
                                              [this](const QString &drive) {
                                                  checkedDrives << drive;
                                                  return driveStates.isEmpty()
                                                             ? 3
                                                             : driveStates.takeFirst();
                                              });
        rig->window->show();
        rig->peers.toScheduler.clear();
    }
    void engine(const QString &text) { rig->window->MessageReceived(IpcEndpoints::Engine, text); }
    // The whole text a label was given (a long one shows cut, see AFailedRunSaysSoAndWhy).
    QString text(const char *label)
    {
        const auto *shown = rig->window->findChild<QLabel *>(QString::fromLatin1(label));
        const QString whole = PanelText::fullText(*shown);
        return whole.isEmpty() ? shown->text() : whole;
    }
    QPushButton *stop() { return rig->window->findChild<QPushButton *>(QStringLiteral("cmdStop")); }
    // The panel shows the monitor's state once its interval is over.
    bool shows(const char *label, const QString &expected)
    {
        return waitFor([&] { return text(label) == expected; }, 3000);
    }
    QString asked() const
    {
        const auto question = rig->prompts.current();
        return question ? question->message.title + QLatin1Char('|') + question->message.text
                        : QString();
    }

    TempTree tree;
    QDateTime now{QDate(2025, 7, 14), QTime(15, 25)};
    QList<int> driveStates;
    QStringList checkedDrives;
    std::unique_ptr<MainWindowRig> rig;
};

TEST_F(StatusPanel, ABackupRunOnThePanelAndStop)
{
    EXPECT_FALSE(rig->window->findChild<QWidget *>(QStringLiteral("picStatistics"))->isVisible());
    engine(QStringLiteral("backupstarted|<b>Docs"));
    engine(QStringLiteral("curroperation|<b>Docs|<i>Preparing</i> backup"));
    engine(QStringLiteral("runstatussimple|<b>Docs|2|600001|10"));
    ASSERT_TRUE(shows("lblBytes", QStringLiteral("585.9 KB (10%)")));
    EXPECT_EQ(text("lblName"), QStringLiteral("<b>Docs"));
    EXPECT_EQ(rig->window->findChild<QLabel *>(QStringLiteral("lblName"))->textFormat(),
              Qt::PlainText);
    EXPECT_EQ(text("lblStatus"), QStringLiteral("<i>Preparing</i> backup"));
    EXPECT_EQ(text("lblMode"), QStringLiteral("Backup"));
    EXPECT_EQ(text("lblStart"), QStringLiteral("(start: 07/14 at 03:25 PM)"));
    EXPECT_TRUE(rig->window->findChild<QWidget *>(QStringLiteral("picStatistics"))->isVisible());
    ASSERT_TRUE(stop()->isVisible());
    ASSERT_TRUE(waitFor([&] {
        return rig->window->jobList().index(0, 2).data(JobListModel::IconIndexRole).toInt() >= 11;
    }));

    QTest::mouseClick(stop(), Qt::LeftButton);
    EXPECT_EQ(rig->peers.toEngine, QStringList{QStringLiteral("abortbackup")});
    EXPECT_EQ(rig->peers.toScheduler, QStringList{QStringLiteral("reload")});
    // The panel keeps its running look until the engine says the run is over.
    EXPECT_TRUE(stop()->isVisible());
    engine(QStringLiteral("curroperation|<b>Docs|Backup process is aborted by user"));
    engine(QStringLiteral("change"));
    now = now.addSecs(60);
    engine(QStringLiteral("backupdone|<b>Docs|1505"));
    ASSERT_TRUE(waitFor([&] { return !stop()->isVisible(); }, 3000));
    EXPECT_EQ(text("lblStart"), QStringLiteral("(07/14 at 03:25 PM to 03:26 PM)"));
    EXPECT_EQ(text("lblStatus"), QStringLiteral("Backup process is aborted by user"));
    EXPECT_EQ(rig->peers.toScheduler,
              (QStringList{QStringLiteral("reload"), QStringLiteral("reload")}));
    EXPECT_EQ(rig->window->jobList().index(0, 2).data(JobListModel::IconIndexRole).toInt(), -1);
}

// A run that ends without success says so on the panel, with the reason its record keeps, in
// place of its last progress text; a text wider than the panel is cut and whole in its tooltip.
TEST_F(StatusPanel, AFailedRunSaysSoAndWhy)
{
    const QString reason =
        QStringLiteral("Cannot connect to the FTP server backup.example.org on port 2121 "
                       "(Couldn't connect to server). Cannot transfer backup file to FTP server.");
    storeJob({.name = QStringLiteral("Offsite"),
              .kind = ScheduleKind::Daily,
              .lastRun = LastRunStatus::Failure,
              .lastRunMessage = QStringLiteral("Failed"),
              .lastRunReason = reason});
    rig->window->resize(frmStart::MinimumWidth, frmStart::MinimumHeight);
    engine(QStringLiteral("backupstarted|Offsite"));
    engine(QStringLiteral("curroperation|Offsite|Backup file is created successfully"));
    engine(QStringLiteral("change"));
    engine(QStringLiteral("backupdone|Offsite|1999"));
    auto *status = rig->window->findChild<QLabel *>(QStringLiteral("lblStatus"));
    const QString whole = QStringLiteral("The backup failed. ") + reason;
    ASSERT_TRUE(waitFor([&] { return PanelText::fullText(*status) == whole; }, 3000))
        << PanelText::fullText(*status).toStdString();
    EXPECT_FALSE(stop()->isVisible());
    // Cut at its end, never inside a letter, and whole in the tooltip.
    ASSERT_TRUE(waitFor([&] { return status->text().endsWith(QChar(0x2026)); }, 3000))
        << status->text().toStdString();
    EXPECT_TRUE(whole.startsWith(status->text().chopped(1)));
    EXPECT_LE(status->fontMetrics().horizontalAdvance(status->text()), status->width());
    EXPECT_LE(rig->window->width(), frmStart::MinimumWidth + 1) << "the text never widens it";
    // The pointer over the text shows the whole of it.
    QTest::mouseMove(status, QPoint(10, status->height() / 2));
    QHelpEvent help(QEvent::ToolTip, QPoint(10, status->height() / 2),
                    status->mapToGlobal(QPoint(10, status->height() / 2)));
    QCoreApplication::sendEvent(status, &help);
    ASSERT_TRUE(waitFor([] { return QToolTip::isVisible(); }, 3000));
    QTextDocument shown;
    shown.setHtml(QToolTip::text());
    EXPECT_EQ(shown.toPlainText(), whole);
    QToolTip::hideText();

    // Widened, the whole text fits: no tooltip.
    rig->window->resize(3000, frmStart::MinimumHeight);
    ASSERT_TRUE(waitFor([&] { return status->text() == whole; }, 3000));
    EXPECT_TRUE(status->toolTip().isEmpty());

    // A run stopped by the user says so, a failure without a known reason says only that.
    engine(QStringLiteral("backupstarted|<b>Docs"));
    engine(QStringLiteral("backupdone|<b>Docs|1505"));
    ASSERT_TRUE(shows("lblStatus", QStringLiteral("Backup process is aborted by user")));
    engine(QStringLiteral("backupstarted|<b>Docs"));
    engine(QStringLiteral("curroperation|<b>Docs|Creating backup file in progress"));
    engine(QStringLiteral("backupdone|<b>Docs|1999"));
    ASSERT_TRUE(shows("lblStatus", QStringLiteral("The backup failed.")));
}

// A run that left files out is stored as "Failed" either way: the panel says "The backup is
// incomplete" only when its reason says that the set of the other files was kept, and that the
// backup failed when a failure leads the reason.
TEST_F(StatusPanel, ARunThatLeftFilesOutSaysWhetherItsSetWasKept)
{
    struct Case
    {
        const char *name;
        QString reason;
        QString shown;
    };
    const QString kept = QStringLiteral("2 files were not backed up; the first: /home/ann/a.txt "
                                        "(cannot read from this file). The other files are in "
                                        "the backup.");
    const QString folder = QStringLiteral(
        "1 file was not backed up: /home/ann/locked (cannot read this folder: Permission "
        "denied; its contents are missing). The other files are in the backup.");
    const QString transferFailed = QStringLiteral(
        "Cannot transfer backup file to FTP server. 2 files were not backed up; the first: "
        "/home/ann/a.txt (cannot read from this file).");
    // A failure whose own words end like a kept set's reason is still a failure.
    const QString lookalike = QStringLiteral("The FTP server said: 3 files were not backed up; "
                                             "the first: x. The other files are in the backup.");
    const Case cases[] = {
        {"kept", kept, QStringLiteral("The backup is incomplete: ") + kept},
        {"kept, a folder", folder, QStringLiteral("The backup is incomplete: ") + folder},
        {"not kept", transferFailed, QStringLiteral("The backup failed. ") + transferFailed},
        {"a failure alike", lookalike, QStringLiteral("The backup failed. ") + lookalike},
    };
    rig->window->resize(3000, frmStart::MinimumHeight);
    int run = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString job = QStringLiteral("Home %1").arg(++run);
        storeJob({.name = job,
                  .kind = ScheduleKind::Daily,
                  .lastRun = LastRunStatus::Failure,
                  .lastRunMessage = QStringLiteral("Failed"),
                  .lastRunReason = c.reason});
        engine(QStringLiteral("backupstarted|") + job);
        engine(QStringLiteral("curroperation|%1|Backup file is created with warning or error")
                   .arg(job));
        engine(QStringLiteral("backupdone|%1|1999").arg(job));
        EXPECT_TRUE(shows("lblStatus", c.shown)) << text("lblStatus").toStdString();
    }
}

// An engine that ends without "backupdone" (killed, crashed) does not leave the run going.
TEST_F(StatusPanel, AnEngineGoneWithoutItsResultEndsTheRunAsFailed)
{
    engine(QStringLiteral("backupstarted|<b>Docs"));
    engine(QStringLiteral("curroperation|<b>Docs|Creating backup file in progress"));
    ASSERT_TRUE(waitFor([&] { return stop()->isVisible(); }, 3000));
    rig->engineRunning = false;
    ASSERT_TRUE(waitFor([&] { return !stop()->isVisible(); }, 10000));
    ASSERT_TRUE(shows("lblStatus", RunMonitor::EngineGoneText()));
    EXPECT_EQ(
        RunMonitor::EngineGoneText(),
        QStringLiteral("The backup failed. The backup engine ended without reporting its result."));
    EXPECT_FALSE(rig->window->runMonitor().backupRunning());
    EXPECT_EQ(rig->window->jobList().index(0, 2).data(JobListModel::IconIndexRole).toInt(), -1)
        << "the animation ends";
}

TEST_F(StatusPanel, DestinationQuestionsAnswerTheEngine)
{
    const struct
    {
        const char *message;
        QList<int> drives; // what the drive checks find, in order
        QList<Button> answers;
        const char *firstQuestion;
        const char *sent; // nullptr: nothing
    } cases[] = {
        {"destprob|J|/mnt/usb|0|-1|True",
         {},
         {Button::Retry},
         "Ferrovale : Backup J|Destination is not ready.",
         "probretry"},
        {"destprob|J|/mnt/usb|0|-1|True",
         {},
         {Button::Cancel},
         "Ferrovale : Backup J|Destination is not ready.",
         "probcancel"},
        // The engine's reason under the first line.
        {"destprob|J||0|-1|True|The FTP server 127.0.0.1 refused the login of user ann.",
         {},
         {Button::Cancel},
         "Ferrovale : Backup J|Destination is not ready.\nThe FTP server 127.0.0.1 refused the "
         "login of user ann.",
         "probcancel"},
        {"destprob|J|/mnt/usb|1|5000000",
         {},
         {Button::Cancel},
         "Ferrovale : Backup J|There is not enough space in destination.\nMinimum space is 4.8 MB.",
         "probcancel"},
        {"destprob|J|/mnt/usb|2|0",
         {3},
         {Button::Ok},
         "Ferrovale|Please insert disk #2 to continue.",
         "probretry"},
        {"destprob|J|/mnt/usb|2|0",
         {},
         {Button::Cancel},
         "Ferrovale|Please insert disk #2 to continue.",
         "probcancel"},
        {"destprob|J|/mnt/usb|2|0",
         {1},
         {Button::Ok},
         "Ferrovale|Please insert disk #2 to continue.",
         "probcancel"},
        {"destprob|J|/mnt/usb|3|0",
         {2, 2, 3},
         {Button::Ok, Button::Retry},
         "Ferrovale|Please insert disk #3 to continue.",
         "probretry"},
        {"destprob|J|/mnt/usb|3|0",
         {2, 2},
         {Button::Ok, Button::Cancel},
         "Ferrovale|Please insert disk #3 to continue.",
         "probcancel"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        rig->peers.toEngine.clear();
        driveStates = c.drives;
        engine(QString::fromLatin1(c.message));
        EXPECT_EQ(asked(), QString::fromLatin1(c.firstQuestion));
        for (Button answer : c.answers)
            ASSERT_TRUE(rig->prompts.answer(answer));
        EXPECT_EQ(rig->peers.toEngine,
                  c.sent ? QStringList{QString::fromLatin1(c.sent)} : QStringList());
        EXPECT_TRUE(rig->prompts.open().empty());
    }
    // The not-ready drive is named as it is.
    driveStates = {2, 2};
    engine(QStringLiteral("destprob|J|/media/ann/My Disk|4|0"));
    ASSERT_TRUE(rig->prompts.answer(Button::Ok));
    EXPECT_EQ(asked(), QStringLiteral("Ferrovale|Drive /media/ann/My Disk is not ready."));
    EXPECT_EQ(checkedDrives.last(), QStringLiteral("/media/ann/My Disk"));
}

TEST_F(StatusPanel, AQuestionTheEngineNoLongerWaitsForClosesUnanswered)
{
    make(std::chrono::milliseconds(300));
    engine(QStringLiteral("backupstarted|J"));
    // A newer problem replaces the open question.
    engine(QStringLiteral("destprob|J|/mnt/usb|0|-1|True"));
    const auto first = rig->prompts.current();
    engine(QStringLiteral("destprob|J|/mnt/usb|2|0"));
    EXPECT_FALSE(first->open);
    EXPECT_EQ(rig->prompts.open().size(), 1u);
    // The run ends: the question goes, nothing is answered.
    engine(QStringLiteral("backupdone|J|1529"));
    EXPECT_TRUE(rig->prompts.open().empty());
    // The engine's wait runs out.
    engine(QStringLiteral("destprob|J|/mnt/usb|0|-1|True"));
    ASSERT_FALSE(rig->prompts.open().empty());
    ASSERT_TRUE(waitFor([&] { return rig->prompts.open().empty(); }, 5000));
    EXPECT_TRUE(rig->peers.toEngine.isEmpty());
    EXPECT_FALSE(rig->prompts.answer(Button::Retry));
}

TEST_F(StatusPanel, StopReachesTheRestoreAndOnlyOneRestoreRuns)
{
    rig->window->SelectJob(QStringLiteral("<b>Docs"));
    rig->window->menus().action(QStringLiteral("RESTOREWIZARD"))->trigger();
    ASSERT_EQ(rig->restore.opened, QStringList{QStringLiteral("<b>Docs")});
    rig->restore.panel->restoreStarted(QStringLiteral("<b>Docs"));
    rig->restore.panel->restoreOperation(QStringLiteral("Restoring backup (3 files)"));
    ASSERT_TRUE(shows("lblMode", QStringLiteral("Restore")));
    EXPECT_TRUE(stop()->isVisible());

    // A backup that starts now leaves Stop with the restore.
    engine(QStringLiteral("backupstarted|Other"));
    QTest::mouseClick(stop(), Qt::LeftButton);
    EXPECT_EQ(rig->restore.control->aborts, 1);
    EXPECT_TRUE(rig->peers.toEngine.isEmpty());

    // A second restore is refused while this one runs.
    rig->window->menus().action(QStringLiteral("mnuRestoreWizard"))->trigger();
    EXPECT_EQ(rig->restore.opened.size(), 1);
    EXPECT_EQ(rig->prompts.asked().back()->message.text,
              QStringLiteral("A restore is running. Please wait until it has ended."));

    rig->restore.panel->restoreEnded(QStringLiteral("Restore is aborted by user"), true);
    rig->restore.end();
    ASSERT_TRUE(shows("lblMode", QStringLiteral("Backup")));
    QTest::mouseClick(stop(), Qt::LeftButton);
    EXPECT_EQ(rig->peers.toEngine, QStringList{QStringLiteral("abortbackup")});
    rig->window->menus().action(QStringLiteral("mnuRestoreWizard"))->trigger();
    EXPECT_EQ(rig->restore.opened.size(), 2);
}

TEST_F(StatusPanel, ClosingDuringARestoreStopsItFirst)
{
    QSignalSpy closed(rig->window.get(), &frmStart::Closed);
    rig->window->menus().action(QStringLiteral("RESTOREWIZARD"))->trigger();
    rig->restore.panel->restoreStarted(QStringLiteral("<b>Docs"));
    EXPECT_FALSE(rig->window->close());
    EXPECT_EQ(rig->restore.control->aborts, 1);
    EXPECT_EQ(closed.size(), 0);
    EXPECT_TRUE(rig->window->isVisible());

    // The run has removed what it had half written and ended: now the window closes.
    rig->restore.panel->restoreEnded(QStringLiteral("Restore is aborted by user"), true);
    rig->restore.end();
    EXPECT_EQ(closed.size(), 1);
    EXPECT_FALSE(rig->window->isVisible());
}

} // namespace
