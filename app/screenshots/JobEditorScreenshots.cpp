// Renders the job editor's tabs, the add-folder dialog, the folder picker and a validation
// balloon into PNG files, for a person to look at (scripts/screenshots runs it under
// Xvfb). Not part of the tests.
//
//   ferrovale_screenshots <output folder> jobeditor
//
// Works in the data folder QUORIN_HOME (a sample job "Documents" is stored there) and shows
// the file system from $HOME, where it makes a small sample tree.

#include "screenshots/ScreenshotParts.h"
#include "kit/tests/ScreenshotSteps.h"
#include "screenshots/ScreenshotServices.h"

#include "jobeditor/dialogs/frmAddFolder.h"
#include "jobeditor/frmEditBackup.h"
#include "jobeditor/pages/ctrlBackupSchedule.h"
#include "jobeditor/pages/ctrlBackupSource.h"

#include "kit/DialogPrompts.h"
#include "kit/WindowSkin.h"
#include "kit/frmSelectFolder2.h"
#include "kit/mPopUpBalloon.h"

#include "job/cJobStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>

#include <cstdio>
#include <functional>
#include <vector>

using namespace quorin;
using namespace quorin::jobeditor;
using namespace quorin::screenshots;

namespace {

// Creates each listed file below home with "sample" as its content, making the parent folders
// first.
void sampleFiles(const QString &home)
{
    for (const char *file :
         {"Documents/Letters/bank.txt", "Documents/Letters/school.txt", "Documents/Tax/2025.pdf",
          "Documents/Tax/2026.pdf", "Documents/todo.txt", "Pictures/Holiday/beach.jpg",
          "Pictures/Holiday/hills.jpg", "Pictures/cat.jpg", "Music/song.ogg", "Downloads/setup.iso",
          ".config/app.conf"}) {
        const QString path = QDir(home).filePath(QLatin1String(file));
        // mkpath creates the whole missing chain, for example Documents/Letters for bank.txt.
        QDir().mkpath(QFileInfo(path).path());
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write("sample");
    }
}

// Saves a job named "Documents" with includes, one exclude, kept versions and a weekly schedule,
// so every editor tab has content.
void storeSampleJob(const QString &home)
{
    cJobSchedule entry;
    cBackupJob &job = entry.Job();
    job.setJobName(QStringLiteral("Documents"));
    job.setJobDescription(QStringLiteral("Letters, tax papers, photos"));
    job.setDestinationPath(QStringLiteral("/media/ann/BACKUP/documents"));
    cFileSelection selection;
    // Each line is a path under home followed by the switches the selection stores with it.
    selection.AddInclude(home + QStringLiteral("/Documents/* /SUBDIR"));
    selection.AddInclude(home + QStringLiteral("/Pictures/Holiday/* /SUBDIR"));
    selection.AddInclude(home + QStringLiteral("/Music/*.ogg /SUBDIR /MODIFIED"));
    selection.AddExclude(home + QStringLiteral("/Documents/Tax/2025.pdf /EXCLUDE"));
    job.setFileSelection(selection);
    job.setTimeStampMode(TimeStampMode::KeepVersions);
    job.setKeepVersions(3);
    entry.setScheduleKind(ScheduleKind::Weekly);
    entry.setStartTime(QStringLiteral("21:30"));
    // Seven day flags, three of them set.
    entry.SetWeeklyDays(true, false, true, false, true, false, false);
    cJobStore().SaveSchedule(entry, true);
}

// Every tab of the editor over the sample job, and the source page's text view.
void addTabSteps(std::vector<test::ScreenshotStep> &steps, frmEditBackup &editor)
{
    // Indexed by tab number. The loop below relies on tabs 0 to 6 following the same order as the
    // names.
    static const char *const names[] = {"1-name",       "2-source",   "3-destination", "4-method",
                                        "5-encryption", "6-schedule", "7-report"};
    // Each step pairs an action with a shot taken after it; tab is captured by value so each step
    // keeps its own number.
    for (int tab = 0; tab < 7; ++tab)
        steps.push_back({[&editor, tab] { editor.SelectTab(frmEditBackup::Tab(tab)); },
                         [&editor, tab] {
                             test::Shoot(editor,
                                         QStringLiteral("editor-") + QLatin1String(names[tab]));
                         }});
    // Switches the source page to its text view by clicking optViewText, and shoots that view.
    steps.push_back({[&editor] {
                         editor.SelectTab(frmEditBackup::Tab::Source);
                         editor.findChild<QRadioButton *>(QStringLiteral("optViewText"))->click();
                     },
                     [&editor] {
                         test::Shoot(editor, QStringLiteral("editor-2b-source-text"));
                     }});
    // The schedule tab after setScheduleType(0), shot as editor-6b-schedule-once.
    steps.push_back({[&editor] {
                         editor.SelectTab(frmEditBackup::Tab::Schedule);
                         editor.SchedulePage().setScheduleType(0);
                     },
                     [&editor] {
                         test::Shoot(editor, QStringLiteral("editor-6b-schedule-once"));
                     }});
}

// The add-folder dialog with criteria chosen, and the folder picker with a folder picked.
void addDialogSteps(std::vector<test::ScreenshotStep> &steps, frmEditBackup &editor,
                    kit::frmSelectFolder2 &picker)
{
    // Opens the add-folder dialog from the source tab, chooses Pictures and ticks two criteria.
    // The shot part rejects the dialog afterwards, so it is not left open over later steps.
    steps.push_back(
        {[&editor] {
             editor.SelectTab(frmEditBackup::Tab::Source);
             editor.findChild<QPushButton *>(QStringLiteral("cmdAddFolder"))->click();
             frmAddFolder &dialog = editor.SourcePage().AddFolderDialog();
             dialog.ChooseFolder(QDir::homePath() + QStringLiteral("/Pictures"));
             dialog.findChild<QCheckBox *>(QStringLiteral("chkModifiedFiles"))->setChecked(true);
             dialog.findChild<QCheckBox *>(QStringLiteral("chkDateFiles"))->setChecked(true);
         },
         [&editor] {
             test::Shoot(editor.SourcePage().AddFolderDialog(), QStringLiteral("add-folder"));
             editor.SourcePage().AddFolderDialog().reject();
         }});
    // The picker is shown with Documents picked, shot, then rejected.
    steps.push_back({[&picker] {
                         picker.Show();
                         picker.PickFolder(QDir::homePath() + QStringLiteral("/Documents"));
                     },
                     [&picker] {
                         test::Shoot(picker, QStringLiteral("folder-picker"));
                         picker.reject();
                     }});
}

// Save with nothing ticked: the balloon at the tree.
void addBalloonSteps(std::vector<test::ScreenshotStep> &steps, frmEditBackup &editor,
                     frmEditBackup &empty)
{
    // The main editor is hidden. The second editor loads the same job, has its selection emptied,
    // and the tree model is told about the replacement.
    steps.push_back({[&editor, &empty] {
                         editor.hide();
                         empty.InitJobEdit(QStringLiteral("Documents"));
                         empty.SourcePage().TreeModel().Selection().SetLines({});
                         empty.SourcePage().TreeModel().SelectionReplaced();
                         empty.show();
                     },
                     [&empty] {
                         // Save is clicked in the shot part of this step, and the balloon is shot
                         // in the next step.
                         empty.findChild<QPushButton *>(QStringLiteral("cmdSave"))->click();
                     }});
    // The action is empty, so this step only takes a whole-screen shot of the balloon raised by
    // Save.
    steps.push_back({[] {},
                     [&empty] {
                         test::ShootScreen(empty, QStringLiteral("balloon-source"));
                     }});
}

} // namespace

// QApplication receives argc by reference and removes its own options before the count is checked.
// Exactly two arguments must be left: the output folder and the mode word.
int quorin::screenshots::JobEditorScreenshots(int argc, char **argv)
{
    QApplication app(argc, argv);
    kit::ApplySkin(app);
    if (argc != 2) {
        std::fprintf(stderr, "usage: ferrovale_screenshots <output folder> jobeditor\n");
        // Exit code 2 for wrong usage; 1 further down means the job could not be loaded.
        return 2;
    }
    test::SetScreenshotFolder(QString::fromLocal8Bit(argv[1]));
    sampleFiles(QDir::homePath());
    // The sample files and job are written before either editor is built, so loading finds them.
    storeSampleJob(QDir::homePath());

    frmEditBackup editor(services());
    frmEditBackup empty(services());
    // Both editors get the same title and position, so the shots line up.
    for (frmEditBackup *window : {&editor, &empty}) {
        window->setWindowTitle(QStringLiteral("Edit Backup [Documents]"));
        window->move(60, 60);
    }
    if (!editor.InitJobEdit(QStringLiteral("Documents")))
        return 1;
    editor.show();
    kit::DialogPrompts prompts;
    // The picker is parented to the editor and shares no state with the add-folder dialog.
    kit::frmSelectFolder2 picker(prompts, &editor);

    std::vector<test::ScreenshotStep> steps;
    addTabSteps(steps, editor);
    addDialogSteps(steps, editor, picker);
    addBalloonSteps(steps, editor, empty);
    // The steps are handed over in order. The tabs, dialogs and balloon are shot from within the
    // event loop that exec starts.
    test::RunScreenshotSteps(std::move(steps), 700);
    return app.exec();
}
