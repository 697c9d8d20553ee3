// The main window driven through its real widgets over a real job store: start-up state, the
// description and menus of the selected job, report menus, the selection following the job,
// the command bar by version code, the minimum size, and the window place in "position.config".

#include "shell/tests/ShellFakes.h"
#include "shell/tests/ShellTestJobs.h"

#include "shell/JobMenus.h"
#include "shell/WindowPlace.h"

#include "core/JobNameRules.h"
#include "ipc/InterProc.h"
#include "ipc/IpcEndpoints.h"
#include "job/cBackupReport.h"
#include "kit/AppValues.h"
#include "testsupport/TempTree.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QHeaderView>
#include <QToolBar>

using namespace quorin;
using namespace quorin::test;

namespace {

// Fixture: each test gets a fresh temporary tree, three stored jobs and a MainWindowRig built over
// them, and the helpers reach widgets and menu actions by their object names.
class MainWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Fixing the default locale to US English makes the report captions, with their AM and PM,
        // come out the same on any machine; TearDown puts the system locale back.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // "<b>Docs" has markup in both its name and its description, so the tests can check that
        // both are shown as literal text. It is the only job here with a last-run status and a
        // description.
        storeJob({.name = QStringLiteral("<b>Docs"),
                  .kind = ScheduleKind::Daily,
                  .lastRun = LastRunStatus::Success,
                  .description = QStringLiteral("<i>tax</i> papers")});
        // Photos is stored disabled, which gives the "Enable" wording that the menu tests check.
        storeJob(
            {.name = QStringLiteral("Photos"), .kind = ScheduleKind::Weekly, .disabled = true});
        storeJob({.name = QStringLiteral("Music")});
        // The rig is built after the three jobs are stored, so the window's first load lists all
        // of them (three rows in the first test).
        rig = std::make_unique<MainWindowRig>();
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    // Finds an action through the window's menus by its object name, the same name the assertion
    // messages print.
    QAction *action(const char *name)
    {
        return rig->window->menus().action(QString::fromLatin1(name));
    }
    QLabel *label(const char *name)
    {
        return rig->window->findChild<QLabel *>(QString::fromLatin1(name));
    }
    QTableView *grid()
    {
        return rig->window->findChild<QTableView *>(QStringLiteral("grdSummary"));
    }

    // Clicks the centre of the job's first cell as a user would, so the selection goes through the
    // view and its selection model rather than being set directly.
    void clickRow(const QString &jobName)
    {
        const int row = rig->window->jobList().rowOf(jobName);
        // Stops the calling test when the job is not listed (row below 0) and names the job in the
        // failure.
        ASSERT_GE(row, 0) << jobName.toStdString();
        // visualRect gives viewport coordinates, which is why the click goes to the viewport and
        // not to the table widget.
        const QRect cell = grid()->visualRect(rig->window->jobList().index(row, 0));
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // Declared before rig, so the rig and its window are destroyed first, while the tree still
    // exists.
    TempTree tree;
    std::unique_ptr<MainWindowRig> rig;
};

TEST_F(MainWindow, StartsWithTheListAndNoJobSelected)
{
    rig->window->show();
    EXPECT_EQ(rig->window->windowTitle(), QStringLiteral("Quorin Ferrovale"));
    // By the time the window is shown, exactly one text, "reload", has gone to the scheduler
    // through the rig's peers.
    EXPECT_EQ(rig->peers.toScheduler, QStringList{QStringLiteral("reload")});
    EXPECT_EQ(grid()->model()->rowCount(), 3);
    // With no job selected, every job-specific menu entry is hidden and the job commands are
    // disabled, while the wizards and the options stay usable.
    EXPECT_TRUE(rig->window->pGetSelectedJobName().isEmpty());
    for (const char *name :
         {"mnuEditBackup", "mnuRunBackup", "mnuCopyBackup", "mnuRenameBackup", "mnuDeleteBackup",
          "mnuDisableBackup", "mnuViewReport", "mnuClearReport", "L1", "L3", "L5"})
        EXPECT_FALSE(action(name)->isVisible()) << name;
    for (const char *name : {"RUN", "OPEN", "DELETE", "DISABLE"})
        EXPECT_FALSE(action(name)->isEnabled()) << name;
    for (const char *name : {"BACKUPWIZARD3", "RESTOREWIZARD", "OPTIONS"})
        EXPECT_TRUE(action(name)->isEnabled()) << name;
    EXPECT_EQ(action("DISABLE")->text(), QStringLiteral("Disable"));
    EXPECT_FALSE(rig->window->findChild<QPushButton *>(QStringLiteral("cmdStop"))->isVisible());
    EXPECT_FALSE(rig->window->findChild<QWidget *>(QStringLiteral("picStatistics"))->isVisible());
    // The date label uses the C locale with "d MMM yyyy", so it does not follow the default locale
    // set in SetUp.
    EXPECT_EQ(label("lblDate")->text(),
              QLocale::c().toString(QDate::currentDate(), QStringLiteral("d MMM yyyy")));
    EXPECT_TRUE(rig->window->findChild<QToolBar *>(QStringLiteral("STANDARD"))->isVisible());
}

TEST_F(MainWindow, ASelectedJobShowsItsDescriptionMenusAndReports)
{
    // Two reports for the job, named by a yyyyMMddhhmmss timestamp. The later one must come first
    // in the menu.
    writeReport(QStringLiteral("<b>Docs"), QStringLiteral("20250316213000"));
    writeReport(QStringLiteral("<b>Docs"), QStringLiteral("20250317143000"));
    rig->window->show();

    clickRow(QStringLiteral("<b>Docs"));
    EXPECT_EQ(rig->window->pGetSelectedJobName(), QStringLiteral("<b>Docs"));
    // Plain-text format is why the "<b>" and "<i>" in the name and description appear literally in
    // the expected text.
    EXPECT_EQ(label("lblDescription")->textFormat(), Qt::PlainText);
    EXPECT_TRUE(label("lblDescription")->toolTip().isEmpty()) << "it fits";
    EXPECT_EQ(label("lblDescription")->text(),
              QStringLiteral(">> Name: <b>Docs\n>> Backup Method: Full\n"
                             ">> Description: <i>tax</i> papers\n"
                             ">> Destination: /srv/backup"));
    for (const char *name :
         {"mnuEditBackup", "mnuRunBackup", "mnuDisableBackup", "mnuViewReport", "L5"})
        EXPECT_TRUE(action(name)->isVisible()) << name;
    EXPECT_TRUE(action("RUN")->isEnabled());
    EXPECT_EQ(action("mnuDisableBackup")->text(), QStringLiteral("Di&sable Job Schedule"));
    // Two reports: items 1 (newest) and 2, no third.
    EXPECT_EQ(action("mnuReport1")->text(), QStringLiteral("on 17/03/2025, at 02:30 PM"));
    // Trace: "20250316213000" is 16 March 2025 at 21:30, shown in the 12-hour form as 09:30 PM.
    EXPECT_EQ(action("mnuReport2")->text(), QStringLiteral("on 16/03/2025, at 09:30 PM"));
    EXPECT_FALSE(action("mnuReport3")->isVisible());
    EXPECT_TRUE(action("mnuPReport2")->isVisible());
    // The action's data keeps the report's file name: the job name, the timestamp and ".txt".
    EXPECT_EQ(action("mnuReport1")->data().toString(),
              QStringLiteral("<b>Docs.20250317143000.txt"));

    // A disabled job without reports.
    clickRow(QStringLiteral("Photos"));
    // Photos is disabled, so the same entry now offers to enable the schedule, and the toolbar
    // action's text and tooltip change with it.
    EXPECT_EQ(action("mnuDisableBackup")->text(), QStringLiteral("En&able Job Schedule"));
    EXPECT_EQ(action("DISABLE")->text(), QStringLiteral(" Enable"));
    EXPECT_EQ(action("DISABLE")->toolTip(), QStringLiteral(" Enable Schedule of Selected Job"));
    // The toolbar action's data also follows the disabled state and is pinned here to 6.
    EXPECT_EQ(action("DISABLE")->data().toInt(), 6);
    for (const char *name : {"mnuViewReport", "mnuClearReport", "mnuPViewReport", "L5", "L12"})
        EXPECT_FALSE(action(name)->isVisible()) << name;
    // With no reports, the view entry is both hidden and disabled.
    EXPECT_FALSE(action("mnuViewReport")->isEnabled());
}

// A caption is made from the exact job name, a full stop and a fourteen-digit timestamp, with or
// without a suffix such as "_2". The other file names come back unchanged.
TEST(ReportCaptions, ReadAfterTheExactJobNamePrefix)
{
    // The "A" case shows that the match needs the whole job name: for job A, "A.B.…" is followed
    // by "B.", not digits, so the name is returned as it is.
    const struct
    {
        const char *job;
        const char *file;
        const char *caption;
    } cases[] = {
        {"MyJob", "MyJob.20050317143000.txt", "on 17/03/2005, at 02:30 PM"},
        {"MyJob", "MyJob.20050317143000_2.txt", "on 17/03/2005, at 02:30 PM"},
        {"A.B", "A.B.20240101000500.txt", "on 01/01/2024, at 12:05 AM"}, // a name with a full stop
        {"A", "A.B.20240101000500.txt", "A.B.20240101000500.txt"},       // another job's report
        {"MyJob", "MyJob.notes.txt", "MyJob.notes.txt"},
        {"MyJob", "MyJob.2005.txt", "MyJob.2005.txt"},
    };
    // The locale is set by hand because this is a plain TEST without the fixture. It is reset at
    // the end, which a failed EXPECT does not skip.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const auto &c : cases)
        EXPECT_EQ(JobMenus::ReportCaption(QString::fromLatin1(c.job), QString::fromLatin1(c.file)),
                  QString::fromLatin1(c.caption))
            << c.file;
    QLocale::setDefault(QLocale::system());
}

TEST_F(MainWindow, TheSelectionFollowsTheJobNotTheRow)
{
    rig->window->show();
    clickRow(QStringLiteral("Photos"));
    const int before = rig->window->jobList().rowOf(QStringLiteral("Photos"));

    // A job that sorts in first moves every row down.
    storeJob({.name = QStringLiteral("Archive")});
    // Photos was selected before this refresh. "Archive" sorts ahead of it, so a selection kept by
    // row number would land on the wrong job.
    rig->window->pRefreshJobList(true);
    EXPECT_EQ(rig->window->jobList().rowOf(QStringLiteral("Photos")), before + 1);
    EXPECT_EQ(rig->window->pGetSelectedJobName(), QStringLiteral("Photos"));
    EXPECT_EQ(grid()->selectionModel()->selectedRows().value(0).row(), before + 1);
    EXPECT_TRUE(label("lblDescription")->text().startsWith(QStringLiteral(">> Name: Photos\n")));

    // The selected job is gone: nothing is selected and the commands act on nothing.
    cJobStore().DeleteJob(QStringLiteral("Photos"));
    rig->window->pRefreshJobList(true);
    EXPECT_TRUE(rig->window->pGetSelectedJobName().isEmpty());
    EXPECT_TRUE(grid()->selectionModel()->selectedRows().isEmpty());
    EXPECT_TRUE(label("lblDescription")->text().isEmpty());
    EXPECT_FALSE(action("mnuRunBackup")->isVisible());
    // With nothing selected, triggering RUN must reach no prompt at all.
    action("RUN")->trigger();
    EXPECT_TRUE(rig->prompts.asked().empty());
}

// The tray's "Open Quorin Ferrovale" reaches a running main window as "showwindow" from the
// scheduler's endpoint: the minimised window comes back, raised and focused. The scheduler's
// other texts, and the engine's words sent from it, change nothing.
TEST_F(MainWindow, TheTraysOpenBringsTheMinimisedWindowBack)
{
    // The test listens on the main window's endpoint itself and forwards each text to the window's
    // MessageReceived, so the message takes the real inter-process path.
    InterProc endpoint(IpcEndpoints::MainWindow);
    // Stops the test if the endpoint cannot listen, since nothing sent below could arrive.
    ASSERT_EQ(endpoint.listenResult(), InterProc::ListenResult::Listening);
    QObject::connect(&endpoint, &InterProc::MessageReceived, rig->window.get(),
                     [this](const QString &sender, const QString &text, qint64) {
                         rig->window->MessageReceived(sender, text);
                     });
    InterProc scheduler(IpcEndpoints::Scheduler);
    // Each call sets the text and the target afresh before Send, all from the scheduler's
    // endpoint.
    const auto send = [&](const QString &text) {
        scheduler.setMessageText(text);
        scheduler.setTargetName(IpcEndpoints::MainWindow);
        scheduler.setSendOption(0);
        scheduler.Send();
    };
    rig->window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rig->window.get()));
    // The window must be exposed before it is minimised. The minimised state arrives
    // asynchronously, so the test polls for up to 5000 ms.
    rig->window->showMinimized();
    ASSERT_TRUE(waitFor([&] { return rig->window->isMinimized(); }, 5000));

    // A backup-started word sent from the scheduler comes first. The run monitor, checked at the
    // end, must not have started from it.
    send(QStringLiteral("backupstarted|<b>Docs"));
    send(QStringLiteral("showwindow|more"));
    send(QStringLiteral("showwindow"));
    ASSERT_TRUE(waitFor([&] { return !rig->window->isMinimized(); }, 5000));
    EXPECT_TRUE(rig->window->isVisible());
    // Activation is polled separately, since raising and focusing can come after the window leaves
    // the minimised state.
    EXPECT_TRUE(waitFor([&] { return rig->window->isActiveWindow(); }, 5000));
    EXPECT_FALSE(rig->window->runMonitor().backupRunning()) << "engine words only from the engine";
}

// The pointer on a row shows its icons' hover twins; moved onto the header it puts them back.
// A destination wider than the panel is cut at the end of its line, never inside a letter; the
// tooltip holds the whole description.
TEST_F(MainWindow, ALongDescriptionLineIsCutAndWholeInTheTooltip)
{
    // 5 + 120 + 4 = 129 characters, wider than the description panel of a window at its minimum
    // size.
    const QString path =
        QStringLiteral("/srv/") + QString(120, QLatin1Char('x')) + QStringLiteral("/end");
    storeJob({.name = QStringLiteral("Long"), .path = path});
    // The window already exists, so the new job appears only after this refresh.
    rig->window->pRefreshJobList(false);
    // Resizing to the minimum keeps the panel narrow, so the destination line must be cut.
    rig->window->resize(frmStart::MinimumWidth, frmStart::MinimumHeight);
    rig->window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rig->window.get()));
    clickRow(QStringLiteral("Long"));
    QLabel *description = label("lblDescription");
    const QString whole =
        QStringLiteral(">> Name: Long\n>> Backup Method: Full\n>> Destination: ") + path;
    // The cut follows layout, so the test polls for up to 3000 ms until the text ends in the
    // ellipsis U+2026.
    ASSERT_TRUE(waitFor([&] { return description->text().endsWith(QChar(0x2026)); }, 3000))
        << description->text().toStdString();
    const QStringList lines = description->text().split(QLatin1Char('\n'));
    // There are three lines because Long has no description: name, method and destination.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral(">> Name: Long"));
    // Without its ellipsis, the shown line is a prefix of the whole destination line, so the cut
    // falls between characters of that line.
    EXPECT_TRUE(whole.split(QLatin1Char('\n'))[2].startsWith(lines[2].chopped(1)));
    // The cut line, ellipsis included, fits within the label's width.
    EXPECT_LE(description->fontMetrics().horizontalAdvance(lines[2]), description->width());
    // The tooltip is parsed as HTML and turned back into plain text, which must equal the whole
    // uncut description.
    QTextDocument shown;
    shown.setHtml(description->toolTip());
    EXPECT_EQ(shown.toPlainText(), whole);
}

TEST_F(MainWindow, TheHeaderPutsBackTheHoveredRowsIcons)
{
    rig->window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rig->window.get()));
    const int row = rig->window->jobList().rowOf(QStringLiteral("<b>Docs"));
    // Reads the icon index that the model gives a cell of that row under IconIndexRole.
    const auto icon = [&](int column) {
        return rig->window->jobList().index(row, column).data(JobListModel::IconIndexRole).toInt();
    };
    // Before the pointer moves, the success icon is 0. On hover it is expected to become 5 there
    // and 1 in the scheduled column, and both return to 0.
    ASSERT_EQ(icon(JobListModel::SuccessfulColumn), 0);
    const QRect cell = grid()->visualRect(rig->window->jobList().index(row, 0));
    QTest::mouseMove(grid()->viewport(), cell.center());
    ASSERT_TRUE(waitFor([&] { return icon(JobListModel::SuccessfulColumn) == 5; }, 5000));
    EXPECT_EQ(icon(JobListModel::ScheduledColumn), 1);
    // The x stays the same but y 10 is in the header's own coordinates, so the pointer leaves the
    // rows without leaving the table.
    QTest::mouseMove(grid()->horizontalHeader(), QPoint(cell.center().x(), 10));
    ASSERT_TRUE(waitFor([&] { return icon(JobListModel::SuccessfulColumn) == 0; }, 5000));
    EXPECT_EQ(icon(JobListModel::ScheduledColumn), 0);
}

TEST_F(MainWindow, CommandBarOnlyForVersionCodes8And7)
{
    // The app values are global. The copy is restored at the end so that later tests see the
    // original version code.
    const kit::AppValues saved = kit::Values();
    for (WindowsVersionCode code :
         {WindowsVersionCode::XP, WindowsVersionCode::Code7, WindowsVersionCode::Server2003}) {
        kit::AppValues values = saved;
        values.windowsVersion = code;
        kit::SetValues(values);
        // A fresh rig for each code, built after the code is set, so its toolbar reflects that
        // code.
        MainWindowRig other;
        other.window->show();
        // The toolbar is expected to be visible for XP and Code7 and hidden for Server2003.
        EXPECT_EQ(other.window->findChild<QToolBar *>(QStringLiteral("STANDARD"))->isVisible(),
                  code != WindowsVersionCode::Server2003)
            << toInt(code);
    }
    kit::SetValues(saved);
}

TEST_F(MainWindow, KeepsItsMinimumSizeAndSavesItsNormalPlaceOnClose)
{
    rig->window->show();
    // 200 x 200 is below the minimum, so the frame must still be at least the minimum width and
    // height.
    rig->window->resize(200, 200);
    EXPECT_GE(rig->window->frameGeometry().width(), frmStart::MinimumWidth);
    EXPECT_GE(rig->window->frameGeometry().height(), frmStart::MinimumHeight);

    rig->window->resize(500, 600);
    rig->window->move(30, 45);
    // The window is minimised before closing, so the saved place must be the normal geometry set
    // just above, not the minimised one.
    rig->window->showMinimized();
    QSignalSpy closed(rig->window.get(), &frmStart::Closed);
    EXPECT_TRUE(rig->window->close());
    EXPECT_EQ(closed.size(), 1);
    // Read against a 1024 x 768 screen, which is large enough that the 500 x 600 size is not cut
    // down.
    const QRect saved = WindowPlace::Read(WindowPlace::PositionFile(), QSize(1024, 768));
    EXPECT_EQ(saved.size(), QSize(500, 600));
    EXPECT_EQ(saved.topLeft(), QPoint(30, 45));
}

// "position.config": twips in and out, without the 16-bit limit.
TEST(WindowPlaceFile, ReadsWhatWasSavedAndFallsBackKeyByKey)
{
    TempTree tree;
    const QSize screen(1280, 1024); // 19200 x 15360 twips
    // Trace at 15 twips per pixel: Width 6000 is 400 and Y 100 is 6. In the lower-case case, 7500
    // x 9000 is 500 x 600, centred at (19200 - 7500) / 2 = 5850 twips, 390, and (15360 - 9000) / 2
    // = 3180, 212.
    const struct
    {
        const char *text; // nullptr: no file
        QRect place;
    } cases[] = {
        {nullptr, QRect(452, 244, 375, 535)}, // (19200 - 5625) / 2 = 6787.5 -> 6788 twips
        {"[Configuration]\nWidth=6000\nHeight=0\nX=0\nY=100\n", QRect(440, 6, 400, 535)},
        // Sizes are bounded by the screen, the place is kept (OntoAScreen looks after it).
        {"[Configuration]\nWidth= 45000\nHeight= 33000\nX= 30000\nY=-1500\n",
         QRect(2000, -100, 1280, 1024)},
        {"[Configuration]\nWidth= 150000\nHeight= 150000\nX=0\nY=0\n", QRect(0, 0, 1280, 1024)},
        {"[Configuration]\nWidth= 900000\nHeight= 900000\nX= 900000\nY= 900000\n",
         QRect(60000, 60000, 1280, 1024)},
        {"[Configuration]\nWidth= 2147483647\nHeight=-2147483648\n", QRect(0, 244, 1280, 535)},
        {"[Configuration]\nWidth=-7500\nHeight=-1\n", QRect(452, 244, 375, 535)},
        {"[Configuration]\nWidth= 7500\nX=abc\nY= 150\n", QRect(452, 244, 500, 535)}, // stops at X
        {"[Other]\nWidth= 7500\n", QRect(452, 244, 375, 535)},
        {"[configuration]\nwidth= 7500\nheight= 9000\n", QRect(390, 212, 500, 600)},
    };
    const QString file = tree.path(QStringLiteral("position.config"));
    for (const auto &c : cases) {
        // The file is removed before each case, so a case without text really reads no file.
        QFile::remove(file);
        if (c.text)
            tree.file(QStringLiteral("position.config"), c.text);
        EXPECT_EQ(WindowPlace::Read(file, screen), c.place) << (c.text ? c.text : "no file");
    }

    // Writing turns pixels into twips: -1400 becomes -21000, 20 becomes 300, and 2600 x 1500
    // becomes 39000 x 22500. Non-negative numbers follow a space.
    ASSERT_TRUE(WindowPlace::Write(file, QRect(-1400, 20, 2600, 1500)));
    EXPECT_EQ(TempTree::read(file),
              QByteArray("[Configuration]\nWidth= 39000\nHeight= 22500\nX=-21000\nY= 300\n"));
    // On 2560 x 1600 the stored width of 2600 is cut to 2560, while the height and place are kept.
    // On 3840 x 2160 everything fits.
    EXPECT_EQ(WindowPlace::Read(file, QSize(2560, 1600)), QRect(-1400, 20, 2560, 1500));
    EXPECT_EQ(WindowPlace::Read(file, QSize(3840, 2160)), QRect(-1400, 20, 2600, 1500));
    // With the third argument true, the stored values are set aside and the centred default comes
    // back.
    EXPECT_EQ(WindowPlace::Read(file, screen, true), QRect(452, 244, 375, 535));
}

TEST(WindowPlaceFile, APlaceOnNoPresentScreenMovesOntoOne)
{
    // The second screen begins at x 1280. Centring on the first gives (1280 - 400) / 2 = 440 and
    // (1024 - 500) / 2 = 262.
    const QList<QRect> screens = {QRect(0, 0, 1280, 1024), QRect(1280, 0, 1920, 1080)};
    // On the second screen: kept.
    EXPECT_EQ(WindowPlace::OntoAScreen(QRect(2000, 100, 400, 500), screens),
              QRect(2000, 100, 400, 500));
    // Half off the left edge but the title strip reachable: kept.
    EXPECT_EQ(WindowPlace::OntoAScreen(QRect(-200, 50, 400, 500), screens),
              QRect(-200, 50, 400, 500));
    // On a screen that is gone: centred on the first.
    EXPECT_EQ(WindowPlace::OntoAScreen(QRect(3500, 100, 400, 500), screens),
              QRect(440, 262, 400, 500));
    // Title strip above every screen: moved, and no larger than the screen.
    EXPECT_EQ(WindowPlace::OntoAScreen(QRect(100, -900, 3000, 1200), screens),
              QRect(0, 0, 1280, 1024));
}

} // namespace
