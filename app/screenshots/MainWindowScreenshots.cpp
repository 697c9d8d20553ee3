// Opens every window of Ferrovale in a realistic state over a sample job store and saves each as a
// PNG file in the folder given on the command line:
//   ferrovale_screenshots <output folder> [main]
// Run it on a real display (scripts/screenshots starts Xvfb). Not a test.

#include "screenshots/ScreenshotParts.h"
#include "screenshots/SampleJobs.h"

#include "shell/JobMenus.h"
#include "shell/frmOption.h"
#include "shell/PeerLink.h"
#include "shell/WindowLaunchers.h"
#include "shell/frmStart.h"

#include "ipc/IpcEndpoints.h"
#include "job/cJobStore.h"
#include "job/cProgramSettings.h"
#include "kit/DialogPrompts.h"
#include "kit/WindowSkin.h"

#include <QAction>
#include <QListWidget>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <vector>

using namespace quorin;

namespace {

// A restore that runs as long as the screenshots need it.
class ShownRestore : public RestoreLauncher
{
public:
    // The control handed back for the shown restore. Its AbortRestore does nothing, so a call to
    // it cannot end the restore that the panel shows.
    struct Control : kit::RestoreControl
    {
        void AbortRestore() override {}
    };
    // Fills the panel the way a running restore would: it marks the restore as started for the
    // job, sets one operation line and sets a byte count (48.2 * 1024 * 1024 = 50,541,363.2). The
    // last argument is left unnamed and never called, so nothing here reports the end of the
    // restore. The finished step given to takeShots reports it instead.
    std::shared_ptr<kit::RestoreControl> OpenRestoreWizard(QWidget *, const QString &jobName,
                                                           kit::RestoreStatusPanel &panel,
                                                           std::function<void()>) override
    {
        panel.restoreStarted(jobName);
        panel.restoreOperation(QStringLiteral("Restoring backup (214 files)"));
        panel.restoreBytes(48.2 * 1024 * 1024, std::nullopt);
        return std::make_shared<Control>();
    }
};

// One picture. file is its name inside the output folder. setUp brings the window into the wanted
// state. capture returns the image about half a second later and may also undo the state, such as
// hiding a menu or closing a dialog, so the next shot starts clean.
struct Shot
{
    QString file;
    std::function<void()> setUp;
    std::function<QImage()> capture;
};

// The window with open menus drawn over it where they are on the screen.
QImage withMenus(QWidget &window, const QList<QMenu *> &menus)
{
    const QImage base = window.grab().toImage();
    // A QMenu popup is a top-level window, so its pos() is in screen coordinates. Subtracting the
    // window's screen origin puts the menu in window coordinates, and the union grows the canvas
    // to hold menus that hang past the window's edges. Example: a window at screen (100,100) and a
    // 200x300 menu at (90,130) give a menu rect at (-10,30). The area then starts at x = -10, and
    // the window is drawn at (10,0).
    QRect area(QPoint(0, 0), base.size());
    for (QMenu *menu : menus)
        area |= QRect(menu->pos() - window.mapToGlobal(QPoint(0, 0)), menu->size());
    QImage canvas(area.size(), QImage::Format_ARGB32);
    // The white fill covers the parts of the canvas that neither the window nor any menu covers.
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.drawImage(-area.topLeft(), base);
    // Menus are drawn after the window and in list order, so a later menu, such as a submenu, lies
    // over an earlier one.
    for (QMenu *menu : menus)
        painter.drawImage(menu->pos() - window.mapToGlobal(QPoint(0, 0)) - area.topLeft(),
                          menu->grab().toImage());
    return canvas;
}

QImage withMenu(QWidget &window, QMenu &menu)
{
    return withMenus(window, {&menu});
}

// Returns the first visible top-level QDialog it finds, or null. A shot therefore gets the dialog
// it wants only when no other dialog is visible at the same time.
QWidget *visibleDialog()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->inherits("QDialog"))
            return top;
    return nullptr;
}

// Hands the text to the window's MessageReceived with the engine endpoint as the sender, so the
// window handles it as a message from the engine. The fields of the text are separated by '|'.
void engineSays(frmStart &window, const QString &text)
{
    window.MessageReceived(IpcEndpoints::Engine, text);
}

// Returns a null image when no dialog is shown, and takeShots then reports the file as not saved.
QImage dialogShot()
{
    QWidget *dialog = visibleDialog();
    return dialog ? dialog->grab().toImage() : QImage();
}

// The dialog's picture, then the dialog closes.
QImage dialogShotAndClose()
{
    // The grab comes before the close, while the dialog is still on screen. Closing it keeps the
    // next shot's visibleDialog from finding it.
    QWidget *dialog = visibleDialog();
    const QImage image = dialog ? dialog->grab().toImage() : QImage();
    if (dialog)
        dialog->close();
    return image;
}

// The main window in its states: idle, a job selected, a backup running and done, a restore.
std::vector<Shot> windowShots(frmStart &window)
{
    // Every capture here grabs only the main window. The states build on each other: main-running
    // leaves a "Home folder" backup in progress, and the main-done shot in dialogShots finishes
    // it.
    const auto shot = [&window] {
        return window.grab().toImage();
    };
    return {
        {QStringLiteral("main-start.png"), [] {}, shot},
        {QStringLiteral("main-selected.png"),
         [&window] { window.SelectJob(QStringLiteral("Documents")); }, shot},
        {QStringLiteral("main-running.png"),
         [&window] {
             window.SelectJob(QStringLiteral("Photos"));
             engineSays(window, QStringLiteral("backupstarted|Home folder"));
             engineSays(window, QStringLiteral(
                                    "curroperation|Home folder|Creating backup file in progress"));
             engineSays(window, QStringLiteral("runstatussimple|Home folder|1204|131072000|45"));
         },
         shot},
    };
}

// Each menu of the menu bar, and the popup menu, drawn over the window.
std::vector<Shot> menuShots(frmStart &window)
{
    std::vector<Shot> shots;
    // The file name comes from the object name: "mnuBackup" without its first three letters,
    // lower-cased, gives "menu-backup.png". Each name must match a QMenu under the menu bar,
    // because the pointer is used without a check.
    for (const char *name : {"mnuBackup", "mnuRestore", "mnuView", "mnuTools", "mnuHelp"}) {
        auto *menu = window.menuBar()->findChild<QMenu *>(QString::fromLatin1(name));
        shots.push_back(
            {QStringLiteral("menu-%1.png").arg(QString::fromLatin1(name).mid(3).toLower()),
             [&window, menu] {
                 window.SelectJob(QStringLiteral("Documents")); // a job with reports
                 // Opens the menu at the bottom-left of its title in the bar, mapped to the
                 // screen, which is where a click on the title opens it.
                 menu->popup(window.mapToGlobal(
                     window.menuBar()->actionGeometry(menu->menuAction()).bottomLeft()));
             },
             [&window, menu] {
                 const QImage image = withMenu(window, *menu);
                 // The menu is hidden after the grab so the next shot's set-up starts with no menu
                 // open.
                 menu->hide();
                 return image;
             }});
    }
    // The report menu open beside the Tools menu.
    auto *tools = window.menuBar()->findChild<QMenu *>(QStringLiteral("mnuTools"));
    // The report submenu is found through the window's menu registry by action name, not through
    // the menu bar. Its menuAction is the item inside Tools that opens it.
    QMenu *reports = window.menus().action(QStringLiteral("mnuViewReport"))->menu();
    shots.push_back({QStringLiteral("menu-reports.png"),
                     [&window, tools, reports] {
                         window.SelectJob(QStringLiteral("Documents"));
                         tools->popup(window.mapToGlobal(
                             window.menuBar()->actionGeometry(tools->menuAction()).bottomLeft()));
                         const QRect item = tools->actionGeometry(reports->menuAction());
                         // Opens the submenu at the top-right corner of that item in the Tools
                         // menu, so it stands beside Tools.
                         reports->popup(tools->mapToGlobal(item.topRight()));
                     },
                     [&window, tools, reports] {
                         const QImage image = withMenus(window, {tools, reports});
                         // The submenu is hidden before its parent menu.
                         reports->hide();
                         tools->hide();
                         return image;
                     }});
    QMenu *popup = window.menus().popupMenu();
    shots.push_back({QStringLiteral("menu-popup.png"),
                     [&window, popup] {
                         window.SelectJob(QStringLiteral("Documents"));
                         // Opens the popup at a fixed point, 80 px right of and 120 px below the
                         // window's top-left corner.
                         popup->popup(window.mapToGlobal(QPoint(80, 120)));
                     },
                     [&window, popup] {
                         const QImage image = withMenu(window, *popup);
                         popup->hide();
                         return image;
                     }});
    return shots;
}

// The destination questions, the end of the run, the options pages, the about box, help, a
// rename prompt and a restore on the panel.
std::vector<Shot> dialogShots(frmStart &window)
{
    // Switches the open options window to the page with the given row of its category list. When
    // the main window has no frmOption child yet, it does nothing, so the options-* shots depend
    // on options-general opening the window first.
    const auto page = [&window](int index) {
        if (auto *options = window.findChild<frmOption *>())
            options->findChild<QListWidget *>(QStringLiteral("lstCategory"))->setCurrentRow(index);
    };
    // Fires a menu action by name, as if it were chosen from the menu. The name must exist in
    // window.menus(), because the pointer is not checked.
    const auto trigger = [&window](const char *name) {
        window.menus().action(QString::fromLatin1(name))->trigger();
    };
    return {
        {QStringLiteral("prompt-destination.png"),
         [&window] {
             engineSays(window, QStringLiteral("destprob|Home folder|/media/ann/USB|2|0"));
         },
         dialogShot},
        {QStringLiteral("prompt-not-enough-space.png"),
         [&window] {
             engineSays(window, QStringLiteral("destprob|Home folder|/media/ann/USB|1|5000000"));
         },
         dialogShot},
        {QStringLiteral("prompt-not-ready.png"),
         [&window] {
             engineSays(window, QStringLiteral("destprob|Home folder||0|-1|True|The FTP server "
                                               "backup.example.org refused the login of user ann "
                                               "(530 Login incorrect.)."));
         },
         dialogShot},
        {QStringLiteral("main-done.png"),
         [&window] {
             // Ends the "Home folder" run that main-running started: an operation line, a change
             // notice, then backupdone.
             engineSays(
                 window,
                 QStringLiteral("curroperation|Home folder|Backup file is verified successfully"));
             engineSays(window, QStringLiteral("change"));
             engineSays(window, QStringLiteral("backupdone|Home folder|0"));
         },
         [&window] {
             return window.grab().toImage();
         }},
        // A run that failed: the panel says so and why (cut to its width, whole in its tooltip).
        {QStringLiteral("main-failed.png"),
         [&window] {
             // Edits the stored Projects schedule through a new cJobStore before the window
             // selects that job, so the stored failure status, message and reason are in place
             // when the job is selected. If no Projects entry is found, the edit is skipped and
             // the engine messages are still sent.
             auto entry = cJobStore().GetSchedule(QStringLiteral("Projects"));
             if (entry) {
                 entry->setLastRunStatus(LastRunStatus::Failure);
                 entry->setLastRunMessage(QStringLiteral("Failed"));
                 entry->setLastRunReason(QStringLiteral(
                     "Cannot connect to the FTP server ftp.example.org on port 21 (Couldn't "
                     "connect to server). Cannot transfer backup file to FTP server."));
                 cJobStore().SaveSchedule(*entry, false);
             }
             window.SelectJob(QStringLiteral("Projects"));
             engineSays(window, QStringLiteral("backupstarted|Projects"));
             engineSays(window, QStringLiteral(
                                    "curroperation|Projects|Backup file is created successfully"));
             engineSays(window, QStringLiteral("change"));
             engineSays(window, QStringLiteral("backupdone|Projects|1999"));
         },
         [&window] {
             return window.grab().toImage();
         }},
        {QStringLiteral("options-general.png"), [trigger] { trigger("OPTIONS"); }, dialogShot},
        {QStringLiteral("options-backup.png"), [page] { page(1); }, dialogShot},
        {QStringLiteral("options-restore.png"), [page] { page(2); }, dialogShot},
        {QStringLiteral("options-exclude.png"), [page] { page(3); }, dialogShotAndClose},
        {QStringLiteral("about.png"), [trigger] { trigger("mnuAboutFerrovale"); },
         dialogShotAndClose},
        {QStringLiteral("help.png"), [trigger] { trigger("mnuContents"); },
         [] {
             // The help window is found among the visible top-level widgets by its object name,
             // frmHelp, not by its type. It is grabbed and then closed; if none is shown, the
             // result is a null image.
             for (QWidget *top : QApplication::topLevelWidgets())
                 if (top->isVisible() && top->objectName() == QLatin1String("frmHelp")) {
                     const QImage image = top->grab().toImage();
                     top->close();
                     return image;
                 }
             return QImage();
         }},
        {QStringLiteral("prompt-rename.png"),
         [&window, trigger] {
             // Music is selected first so the rename prompt is about that job.
             window.SelectJob(QStringLiteral("Music"));
             trigger("mnuRenameBackup");
         },
         dialogShotAndClose},
        {QStringLiteral("main-restore.png"), [trigger] { trigger("mnuRestoreWizard"); },
         [&window] {
             return window.grab().toImage();
         }},
    };
}

// Takes the shots one after the other (each half a second after its set-up), then ends.
void takeShots(std::vector<Shot> shots, const QString &out, const std::function<void()> &finished)
{
    // The index, the shot list and the step function live in shared pointers so the timer
    // callbacks, which run after takeShots has returned, all share one copy. The [=] capture also
    // copies out and finished, so neither depends on the caller's objects.
    auto next = std::make_shared<size_t>(0);
    auto list = std::make_shared<std::vector<Shot>>(std::move(shots));
    auto step = std::make_shared<std::function<void()>>();
    *step = [=] {
        // The run ends when the index reaches the list size. With an empty list, finished is
        // called on the first step.
        if (*next == list->size()) {
            finished();
            return;
        }
        (*list)[*next].setUp();
        // Timing: the first set-up runs 0.5 s after the call, its capture at 1.0 s and the next
        // set-up at 1.1 s, so each shot takes 0.6 s.
        QTimer::singleShot(500, [=] {
            const Shot &shot = (*list)[*next];
            const QImage image = shot.capture();
            const QString path = QDir(out).filePath(shot.file);
            // A null image and a failed save are both reported on stderr, and the run goes on with
            // the next shot.
            if (image.isNull() || !image.save(path))
                std::fprintf(stderr, "screenshots: %s was not saved\n", qPrintable(path));
            else
                std::printf("%s\n", qPrintable(path));
            // stdout is flushed after each path so a program reading it through a pipe sees each
            // file as soon as it is written.
            std::fflush(stdout);
            ++*next;
            QTimer::singleShot(100, *step);
        });
    };
    QTimer::singleShot(500, *step);
}

} // namespace

int quorin::screenshots::MainWindowScreenshots(int argc, char **argv)
{
    // QUORIN_HOME points at a temporary folder, set before QApplication is built and before the
    // sample store is filled, so the sample jobs are written there. QTemporaryDir deletes the
    // folder when this function returns.
    QTemporaryDir home;
    qputenv("QUORIN_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: ferrovale_screenshots <output folder> [main]\n");
        return 2;
    }
    // A relative folder is made absolute against the current directory. mkpath also creates
    // missing parent folders, and its result is not checked, so a folder that cannot be made shows
    // up only as unsaved files.
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out);
    kit::ApplySkin(app);
    screenshots::FillSampleStore();

    // These services are locals declared before the window, so they are destroyed after it and
    // outlive its use of them.
    cProgramSettings settings;
    settings.Load();
    kit::DialogPrompts prompts;
    NoPeerLink peers;
    EntryPointEditorLauncher editor;
    ShownRestore restore;
    frmStart window({prompts, peers, editor, restore, settings});
    window.show();

    std::vector<Shot> shots = windowShots(window);
    // The shots run in this order: window states, then menus, then dialogs. main-done relies on
    // the backup that main-running started.
    for (auto more : {menuShots(window), dialogShots(window)})
        shots.insert(shots.end(), more.begin(), more.end());
    takeShots(std::move(shots), out, [&window] {
        // The shown restore ends, so the window may close.
        window.runMonitor().restoreEnded(QStringLiteral("Restore is successful"), false);
        QCoreApplication::quit();
    });
    return QApplication::exec();
}
