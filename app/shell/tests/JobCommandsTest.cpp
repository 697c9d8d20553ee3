// Each job command of the main window through its menu item or button, answered through the
// scripted prompts, and its effect on the real job store, the reports and catalogs, and the
// messages to the scheduler.

#include "shell/tests/ShellFakes.h"
#include "shell/tests/ShellTestJobs.h"

#include "shell/JobMenus.h"

#include "catalog/cCatalog.h"
#include "core/JobNameRules.h"
#include "job/cBackupReport.h"
#include "job/cErrorReporter.h"
#include "testsupport/TempTree.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTableView>
#include <QTest>

using namespace quorin;
using namespace quorin::test;

namespace {

using Button = kit::UserPrompts::Button;
using Kind = ScriptedPrompts::Asked::Kind;

// Each test starts with four stored jobs and a MainWindowRig whose prompts, peers, editor and
// restore parts record what the window did. tree is declared before rig, so the rig is destroyed
// first.
class Commands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // "<b>Docs" and "<b>Docs 2" share a prefix, and the markup in the names has to come back
        // as plain text. Music gets no kind and is handled as an on-demand job later on.
        storeJob({.name = QStringLiteral("<b>Docs"),
                  .kind = ScheduleKind::Daily,
                  .lastRun = LastRunStatus::Success});
        storeJob({.name = QStringLiteral("<b>Docs 2"), .kind = ScheduleKind::Monthly});
        storeJob({.name = QStringLiteral("Photos"), .kind = ScheduleKind::Weekly});
        storeJob({.name = QStringLiteral("Music")});
        rig = std::make_unique<MainWindowRig>();
        rig->window->show();
        // Cleared after show, so each test sees only the messages sent by its own commands.
        rig->peers.toScheduler.clear();
    }

    void trigger(const char *name)
    {
        // Looks up the action by its object name and triggers it at once. Button names such as RUN
        // and DELETE resolve through the same menus() lookup.
        rig->window->menus().action(QString::fromLatin1(name))->trigger();
    }
    QString asked() const
    {
        const auto question = rig->prompts.current();
        // Joins "title|text" of the open question, or returns an empty string when nothing is
        // asked, so one comparison checks both parts.
        return question ? question->message.title + QLatin1Char('|') + question->message.text
                        : QString();
    }
    static QStringList jobNames()
    {
        QStringList names;
        // Reads a new cJobStore on each call, so the names reflect what the commands wrote, not
        // the window's list.
        for (const cJobSchedule &entry : cJobStore().GetSchedules())
            names << entry.Job().JobName();
        return names;
    }
    TempTree tree;
    std::unique_ptr<MainWindowRig> rig;
};

TEST_F(Commands, WithNoJobSelectedOnlyRestoreAndNewBackupDoAnything)
{
    // With no selection, none of these commands may ask anything, open the editor or change the
    // store.
    for (const char *name :
         {"mnuRunBackup", "mnuEditBackup", "mnuCopyBackup", "mnuRenameBackup", "mnuDeleteBackup",
          "mnuDisableBackup", "mnuClearReport", "RUN", "OPEN", "DELETE", "DISABLE"})
        trigger(name);
    EXPECT_TRUE(rig->prompts.asked().empty());
    EXPECT_TRUE(rig->editor.opened.isEmpty());
    EXPECT_EQ(jobNames().size(), 4);
    trigger("RESTOREWIZARD");
    // Restore opens once with an empty job name; the new-backup wizard records "new".
    EXPECT_EQ(rig->restore.opened, QStringList{QString()});
    trigger("BACKUPWIZARD3");
    EXPECT_EQ(rig->editor.opened, QStringList{QStringLiteral("new")});
}

TEST_F(Commands, RunAsksAndSendsToTheSchedulerOrSaysItCannotBeReached)
{
    rig->window->SelectJob(QStringLiteral("<b>Docs"));
    trigger("RUN");
    EXPECT_EQ(asked(), QStringLiteral("Run Backup|Run backup [<b>Docs] ?"));
    EXPECT_EQ(rig->prompts.current()->message.buttons, (QList<Button>{Button::Yes, Button::No}));
    // Answering No sends nothing to the scheduler.
    ASSERT_TRUE(rig->prompts.answer(Button::No));
    EXPECT_TRUE(rig->peers.toScheduler.isEmpty());

    // RUN, mnuPRunBackup and mnuRunBackup all reach the same command. Yes sends "startondemand|"
    // followed by the job name.
    trigger("mnuPRunBackup");
    ASSERT_TRUE(rig->prompts.answer(Button::Yes));
    EXPECT_EQ(rig->peers.toScheduler, QStringList{QStringLiteral("startondemand|<b>Docs")});

    // When the scheduler cannot be reached, Yes ends in a Told message instead of a send, so
    // toScheduler keeps only its one earlier message.
    rig->peers.schedulerReachable = false;
    trigger("mnuRunBackup");
    ASSERT_TRUE(rig->prompts.answer(Button::Yes));
    const auto told = rig->prompts.asked().back();
    EXPECT_EQ(told->kind, Kind::Told);
    EXPECT_EQ(told->message.text,
              QStringLiteral("The scheduler QuorinSchedule is not running and could not be "
                             "started, so the backup [<b>Docs] was not started."));
    EXPECT_EQ(rig->peers.toScheduler.size(), 1);
}

TEST_F(Commands, CopyAsksUntilTheNameIsFreeAndSafe)
{
    rig->window->SelectJob(QStringLiteral("Photos"));
    // The copy prompt repeats while the typed name belongs to any job, the source included, or is
    // refused by JobNameRules. Each new prompt is the reason followed by "Please input another
    // name.".
    trigger("mnuCopyBackup");
    // 100 characters of CJK script take 300 bytes: too long for the file names made from it.
    const QString wide(100, QChar(0x6587));
    const struct
    {
        QString answer;
        QString nextPrompt;
    } rounds[] = {
        {"Music",
         QStringLiteral("The new backup name [Music] already exists.\nPlease input another name.")},
        {"Photos", QStringLiteral(
                       "The new backup name [Photos] already exists.\nPlease input another name.")},
        {"a/b", *JobNameRules::problem(QStringLiteral("a/b")) +
                    QStringLiteral("\nPlease input another name.")},
        {" Photos", *JobNameRules::problem(QStringLiteral(" Photos")) +
                        QStringLiteral("\nPlease input another name.")},
        {wide, QStringLiteral("The job name is too long for the file names made from it: it takes "
                              "300 bytes, and it may take at most 191 bytes (a letter outside A-Z "
                              "can take up to 4).\nPlease input another name.")},
    };
    EXPECT_EQ(asked(), QStringLiteral("Copy Backup|Please input new backup name."));
    for (const auto &round : rounds) {
        ASSERT_TRUE(rig->prompts.answerText(round.answer));
        EXPECT_EQ(asked(), QStringLiteral("Copy Backup|") + round.nextPrompt)
            << round.answer.toStdString();
        // The box shows what was typed, to be mended rather than typed again.
        EXPECT_EQ(rig->prompts.current()->defaultText, round.answer);
    }
    // Five refused answers stored nothing.
    EXPECT_EQ(jobNames().size(), 4);
    // A free name closes the dialog. The copy keeps the Weekly kind, the source remains, one
    // reload is sent, and the selection stays on the source.
    ASSERT_TRUE(rig->prompts.answerText(QStringLiteral("Photos 2")));
    EXPECT_TRUE(rig->prompts.open().empty());
    const auto copy = cJobStore().GetSchedule(QStringLiteral("Photos 2"));
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->ScheduleKind(), ScheduleKind::Weekly);
    EXPECT_TRUE(cJobStore().JobExists(QStringLiteral("Photos")));
    EXPECT_EQ(rig->peers.toScheduler, QStringList{QStringLiteral("reload")});
    EXPECT_EQ(rig->window->pGetSelectedJobName(), QStringLiteral("Photos"));

    // Cancel and an empty answer change nothing.
    trigger("mnuCopyBackup");
    // std::nullopt is Cancel and QString() is the empty answer. The count stays at 5, the four
    // jobs plus "Photos 2".
    ASSERT_TRUE(rig->prompts.answerText(std::nullopt));
    trigger("mnuCopyBackup");
    ASSERT_TRUE(rig->prompts.answerText(QString()));
    EXPECT_EQ(jobNames().size(), 5);
}

TEST_F(Commands, RenameCarriesTheHistoryAndTheSelectionFollows)
{
    // A report and a catalog are made under the old name first, so the rename has to carry both
    // over to the new name.
    const QString oldReport =
        writeReport(QStringLiteral("<b>Docs"), QStringLiteral("20250317143000"));
    cBackupJob job = cJobStore().GetSchedule(QStringLiteral("<b>Docs"))->Job();
    job.setBackupDate(QStringLiteral("20250317"));
    job.setBackupTime(QStringLiteral("143000"));
    // The catalog is written from this job's backup date, time and destination. Its location is
    // later compared with the same job's ArchiveFileName.
    job.setDestinationPath(tree.folder(QStringLiteral("backup")));
    {
        cCatalog catalog;
        catalog.CreateCatalog(job);
        catalog.WriteCatalogHeader(job);
        catalog.Close();
    }
    ASSERT_EQ(cCatalog().GetCatalogs(QStringLiteral("<b>Docs")).size(), 1);

    rig->window->SelectJob(QStringLiteral("<b>Docs"));
    trigger("mnuRenameBackup");
    EXPECT_EQ(asked(), QStringLiteral("Rename Backup|Please input new backup name."));
    // A taken name asks again, just as Copy does.
    ASSERT_TRUE(rig->prompts.answerText(QStringLiteral("<b>Docs 2")));
    EXPECT_EQ(asked(), QStringLiteral("Rename Backup|The new backup name [<b>Docs 2] already "
                                      "exists.\nPlease input another name."));
    ASSERT_TRUE(rig->prompts.answerText(QStringLiteral("Documents")));

    EXPECT_FALSE(cJobStore().JobExists(QStringLiteral("<b>Docs")));
    const auto renamed = cJobStore().GetSchedule(QStringLiteral("Documents"));
    ASSERT_TRUE(renamed.has_value());
    EXPECT_EQ(renamed->LastRunStatus(), LastRunStatus::Success);
    // The old report file is gone, and the one report now listed under the new name keeps the old
    // timestamp part.
    EXPECT_FALSE(QFile::exists(oldReport));
    EXPECT_EQ(cBackupReport::GetReports(QStringLiteral("Documents")),
              QStringList{QStringLiteral("Documents.20250317143000.txt")});
    const QStringList catalogs = cCatalog().GetCatalogs(QStringLiteral("Documents"));
    ASSERT_EQ(catalogs.size(), 1);
    QString kind;
    // GetLocation also fills kind through the reference; only the returned location is checked.
    EXPECT_EQ(cCatalog().GetLocation(catalogs[0], kind), job.ArchiveFileName());
    // The other job whose name begins the same keeps what it had.
    EXPECT_TRUE(cJobStore().JobExists(QStringLiteral("<b>Docs 2")));

    // The selection, the description label and the first report menu item all follow the new name.
    // The menu item shows the report's time on a 12-hour clock.
    EXPECT_EQ(rig->window->pGetSelectedJobName(), QStringLiteral("Documents"));
    EXPECT_TRUE(rig->window->findChild<QLabel *>(QStringLiteral("lblDescription"))
                    ->text()
                    .startsWith(QStringLiteral(">> Name: Documents\n")));
    EXPECT_EQ(rig->window->menus().action(QStringLiteral("mnuReport1"))->text(),
              QStringLiteral("on 17/03/2025, at 02:30 PM"));
    EXPECT_EQ(rig->peers.toScheduler, QStringList{QStringLiteral("reload")});
}

TEST_F(Commands, DeleteAsksFirstAndTheSelectionGoes)
{
    rig->window->SelectJob(QStringLiteral("Music"));
    // DELETE and mnuDeleteBackup run the same command; No keeps the job.
    trigger("DELETE");
    EXPECT_EQ(asked(), QStringLiteral("Delete Backup|Delete backup [Music] ?"));
    ASSERT_TRUE(rig->prompts.answer(Button::No));
    EXPECT_TRUE(cJobStore().JobExists(QStringLiteral("Music")));
    trigger("mnuDeleteBackup");
    ASSERT_TRUE(rig->prompts.answer(Button::Yes));
    EXPECT_FALSE(cJobStore().JobExists(QStringLiteral("Music")));
    // Nothing is selected after the delete, so the delete menu item is hidden.
    EXPECT_TRUE(rig->window->pGetSelectedJobName().isEmpty());
    EXPECT_FALSE(rig->window->menus().action(QStringLiteral("mnuDeleteBackup"))->isVisible());
    EXPECT_EQ(rig->peers.toScheduler, QStringList{QStringLiteral("reload")});
}

// Each step toggles DISABLE on one job, then checks the stored flag, the button caption and the
// column-1 icon.
TEST_F(Commands, DisableAndEnableASchedule)
{
    const struct
    {
        const char *job;
        int disabledAfter; // -1: unchanged on-demand job
        const char *caption;
    } steps[] = {
        {"Photos", 1, " Enable"},
        {"Photos", 0, "Disable"},
        {"Music", -1, "Disable"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.job);
        rig->window->SelectJob(QString::fromLatin1(step.job));
        // Cleared on each step, because every toggle sends one reload, even for Music, which stays
        // enabled.
        rig->peers.toScheduler.clear();
        trigger("DISABLE");
        const auto entry = cJobStore().GetSchedule(QString::fromLatin1(step.job));
        // Worked example: Photos goes to 1 with caption " Enable" and icon 14, then back to 0 with
        // "Disable" and icon 0. Music's -1 expects a stored 0 and icon -1.
        EXPECT_EQ(entry->Disabled(), step.disabledAfter < 0 ? 0 : step.disabledAfter);
        EXPECT_EQ(rig->window->menus().action(QStringLiteral("DISABLE"))->text(),
                  QString::fromLatin1(step.caption));
        EXPECT_EQ(rig->peers.toScheduler, QStringList{QStringLiteral("reload")});
        const int icon = rig->window->jobList()
                             .index(rig->window->jobList().rowOf(QString::fromLatin1(step.job)), 1)
                             .data(JobListModel::IconIndexRole)
                             .toInt();
        EXPECT_EQ(icon, step.disabledAfter == 1 ? 14 : (step.disabledAfter == 0 ? 0 : -1));
    }
}

// The real viewer process: its exit status reaches the user; a good end says nothing.
TEST_F(Commands, AViewerThatFailsIsNamedWithItsExitStatus)
{
    const QString report = writeReport(QStringLiteral("<b>Docs"), QStringLiteral("20250317143000"));
    // JobCommands is built directly over the rig's parts, so pMenuReportView here runs the viewer
    // scripts for real.
    JobCommands commands({rig->prompts, rig->peers, rig->editor, rig->settings, rig->window.get()});
    struct Case
    {
        const char *script;
        const char *told; // nullptr: nothing
    };
    // The first script exits 4 and the second kills itself. The third exits 0 only when its first
    // argument names an existing file, so silence also shows the report path was passed.
    const Case cases[] = {
        {"#!/bin/sh\nexit 4\n", "ended with exit status 4; the report could not be shown."},
        {"#!/bin/sh\nkill -9 $$\n", "ended with a signal; the report could not be shown."},
        {"#!/bin/sh\n[ -f \"$1\" ] || exit 9\n", nullptr},
    };
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        // Each case writes a new file (viewer1, viewer2, viewer3), so an earlier script is not
        // overwritten.
        const QString viewer = tree.path(QStringLiteral("viewer%1").arg(++number));
        tree.file(QStringLiteral("viewer%1").arg(number), c.script);
        QFile::setPermissions(viewer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        rig->settings.setLogViewerExec(viewer);
        // The count before the call, so only prompts raised by this case are counted.
        const std::size_t before = rig->prompts.asked().size();
        commands.pMenuReportView(QFileInfo(report).fileName());
        if (c.told) {
            // The viewer ends asynchronously, so the test waits up to 10 s for the new prompt.
            ASSERT_TRUE(waitFor([&] { return rig->prompts.asked().size() > before; }, 10000));
            EXPECT_EQ(rig->prompts.asked().back()->message.text,
                      QStringLiteral("The log viewer \"%1\" ").arg(viewer) +
                          QString::fromLatin1(c.told));
        } else {
            // The same viewer ending badly would have been told by now.
            const QString failing = tree.path(QStringLiteral("failing"));
            tree.file(QStringLiteral("failing"), "#!/bin/sh\nexit 1\n");
            QFile::setPermissions(failing, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            rig->settings.setLogViewerExec(failing);
            commands.pMenuReportView(QFileInfo(report).fileName());
            ASSERT_TRUE(waitFor([&] { return rig->prompts.asked().size() > before; }, 10000));
            EXPECT_TRUE(rig->prompts.asked().back()->message.text.contains(failing));
            EXPECT_EQ(rig->prompts.asked().size(), before + 1);
        }
    }
}

TEST_F(Commands, ReportsAreViewedWithoutAShellAndClearedForTheirJobOnly)
{
    // Two reports exist for "<b>Docs" and one for "<b>Docs 2" with the same timestamp; mnuReport1
    // opens the newest "<b>Docs" report.
    writeReport(QStringLiteral("<b>Docs"), QStringLiteral("20250316213000"));
    const QString newest = writeReport(QStringLiteral("<b>Docs"), QStringLiteral("20250317143000"));
    const QString other =
        writeReport(QStringLiteral("<b>Docs 2"), QStringLiteral("20250317143000"));
    rig->window->SelectJob(QStringLiteral("<b>Docs"));

    trigger("mnuReport1");
    // With no viewer set, the start is recorded as "xdg-open|" followed by the report path.
    EXPECT_EQ(rig->started, QStringList{QStringLiteral("xdg-open|") + newest});
    // The setting holds spaces and a semicolon. The recorded program is the whole string, not
    // split into words or commands.
    rig->settings.setLogViewerExec(QStringLiteral("/opt/my viewer/bin/view; rm -rf ~"));
    trigger("mnuPReport1");
    EXPECT_EQ(rig->started.last(), QStringLiteral("/opt/my viewer/bin/view; rm -rf ~|") + newest);

    // A viewer that ends badly (xdg-open without a viewer for text files) is named.
    ASSERT_TRUE(rig->viewerEndedBadly);
    // viewerEndedBadly is the callback the window gave for a viewer's end; it is called here
    // directly with a status text.
    rig->viewerEndedBadly(QStringLiteral("exit status 3"));
    ASSERT_FALSE(rig->prompts.asked().empty());
    EXPECT_EQ(rig->prompts.asked().back()->message.text,
              QStringLiteral("The log viewer \"/opt/my viewer/bin/view; rm -rf ~\" ended with exit "
                             "status 3; the report could not be shown."));

    // A viewer that cannot start is reported to the user and also logged under JobCommands and
    // pMenuReportView.
    rig->startSucceeds = false;
    trigger("mnuReport2");
    ASSERT_FALSE(rig->prompts.asked().empty());
    EXPECT_EQ(rig->prompts.asked().back()->message.text,
              QStringLiteral(
                  "The log viewer \"/opt/my viewer/bin/view; rm -rf ~\" could not be started."));
    EXPECT_TRUE(TempTree::read(cErrorReporter::LogFile()).contains("JobCommands"));
    EXPECT_TRUE(TempTree::read(cErrorReporter::LogFile()).contains("pMenuReportView"));

    // Clearing removes only the selected job's reports; the other job's report with the same
    // timestamp remains.
    trigger("mnuClearReport");
    EXPECT_EQ(asked(), QStringLiteral("Ferrovale|Clear your backup reports?"));
    ASSERT_TRUE(rig->prompts.answer(Button::Yes));
    EXPECT_TRUE(cBackupReport::GetReports(QStringLiteral("<b>Docs")).isEmpty());
    EXPECT_TRUE(QFile::exists(other));
}

TEST_F(Commands, EditorAndWizardReloadOnlyAfterASave)
{
    rig->window->SelectJob(QStringLiteral("Music"));
    QTableView *grid = rig->window->findChild<QTableView *>(QStringLiteral("grdSummary"));
    const QRect cell = grid->visualRect(
        rig->window->jobList().index(rig->window->jobList().rowOf(QStringLiteral("Music")), 0));
    // A double click is a press and release followed by the double-click event.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(rig->editor.opened, QStringList{QStringLiteral("edit:Music")});
    // Closing without a save sends no reload.
    rig->editor.close(false);
    EXPECT_TRUE(rig->peers.toScheduler.isEmpty());

    trigger("mnuBackupWizard");
    // The job is stored while the wizard is open, as a save would do. close(true) then has to send
    // a reload and refresh the list so the new job has a row.
    storeJob({.name = QStringLiteral("New job")});
    rig->editor.close(true);
    EXPECT_EQ(rig->peers.toScheduler, QStringList{QStringLiteral("reload")});
    EXPECT_GE(rig->window->jobList().rowOf(QStringLiteral("New job")), 0);
}

} // namespace
