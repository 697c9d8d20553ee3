// Opens every window of Ferrovale in a realistic state over a sample job store and saves each as a
// PNG file in the folder given on the command line:
//   ferrovale_screenshots <output folder>
// Run it on a real display (scripts/screenshots starts Xvfb). Not a test.

#include "screenshots/SampleJobs.h"

#include "shell/JobMenus.h"
#include "shell/frmOption.h"
#include "shell/PeerLink.h"
#include "shell/WindowLaunchers.h"
#include "shell/frmStart.h"

#include "ipc/IpcEndpoints.h"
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
    struct Control : kit::RestoreControl
    {
        void AbortRestore() override {}
    };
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

struct Shot
{
    QString file;
    std::function<void()> setUp;
    std::function<QImage()> capture;
};

QImage withMenu(QWidget &window, QMenu &menu)
{
    const QImage base = window.grab().toImage();
    const QImage popup = menu.grab().toImage();
    const QPoint at = menu.pos() - window.mapToGlobal(QPoint(0, 0));
    QImage canvas(std::max(base.width(), at.x() + popup.width()),
                  std::max(base.height(), at.y() + popup.height()), QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.drawImage(0, 0, base);
    painter.drawImage(at, popup);
    return canvas;
}

QWidget *visibleDialog()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->inherits("QDialog"))
            return top;
    return nullptr;
}

void engineSays(frmStart &window, const QString &text)
{
    window.MessageReceived(IpcEndpoints::Engine, text);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("QUORIN_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: ferrovale_screenshots <output folder>\n");
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out);
    kit::ApplySkin(app);
    screenshots::FillSampleStore();

    cProgramSettings settings;
    settings.Load();
    kit::DialogPrompts prompts;
    NoPeerLink peers;
    EntryPointEditorLauncher editor;
    ShownRestore restore;
    frmStart window({prompts, peers, editor, restore, settings});
    window.show();

    const auto menuShot = [&](const char *menuName) {
        return Shot{
            QStringLiteral("menu-%1.png").arg(QString::fromLatin1(menuName).mid(3).toLower()),
            [&window, menuName] {
                auto *menu = window.menuBar()->findChild<QMenu *>(QString::fromLatin1(menuName));
                menu->popup(window.mapToGlobal(
                    window.menuBar()->actionGeometry(menu->menuAction()).bottomLeft()));
            },
            [&window, menuName] {
                auto *menu = window.menuBar()->findChild<QMenu *>(QString::fromLatin1(menuName));
                const QImage image = withMenu(window, *menu);
                menu->hide();
                return image;
            }};
    };
    const auto windowShot = [&] {
        return window.grab().toImage();
    };
    const auto optionsPage = [&](int page) {
        if (auto *options = window.findChild<frmOption *>())
            options->findChild<QListWidget *>(QStringLiteral("lstCategory"))->setCurrentRow(page);
    };
    const auto dialogShot = [] {
        QWidget *dialog = visibleDialog();
        return dialog ? dialog->grab().toImage() : QImage();
    };

    std::vector<Shot> shots = {
        {QStringLiteral("main-start.png"), [] {}, windowShot},
        {QStringLiteral("main-selected.png"),
         [&] { window.SelectJob(QStringLiteral("Documents")); }, windowShot},
        {QStringLiteral("main-running.png"),
         [&] {
             window.SelectJob(QStringLiteral("Photos"));
             engineSays(window, QStringLiteral("backupstarted|Home folder"));
             engineSays(window, QStringLiteral(
                                    "curroperation|Home folder|Creating backup file in progress"));
             engineSays(window, QStringLiteral("runstatussimple|Home folder|1204|131072000|45"));
         },
         windowShot},
        menuShot("mnuBackup"),
        menuShot("mnuRestore"),
        menuShot("mnuView"),
        menuShot("mnuTools"),
        menuShot("mnuHelp"),
        {QStringLiteral("menu-popup.png"),
         [&] { window.menus().popupMenu()->popup(window.mapToGlobal(QPoint(80, 120))); },
         [&] {
             const QImage image = withMenu(window, *window.menus().popupMenu());
             window.menus().popupMenu()->hide();
             return image;
         }},
        {QStringLiteral("prompt-destination.png"),
         [&] { engineSays(window, QStringLiteral("destprob|Home folder|/media/ann/USB|2|0")); },
         dialogShot},
        {QStringLiteral("prompt-not-enough-space.png"),
         [&] {
             engineSays(window, QStringLiteral("destprob|Home folder|/media/ann/USB|1|5000000"));
         },
         dialogShot},
        {QStringLiteral("main-done.png"),
         [&] {
             engineSays(
                 window,
                 QStringLiteral("curroperation|Home folder|Backup file is verified successfully"));
             engineSays(window, QStringLiteral("change"));
             engineSays(window, QStringLiteral("backupdone|Home folder|0"));
         },
         windowShot},
        {QStringLiteral("options-general.png"),
         [&] { window.menus().action(QStringLiteral("OPTIONS"))->trigger(); }, dialogShot},
        {QStringLiteral("options-backup.png"), [&] { optionsPage(1); }, dialogShot},
        {QStringLiteral("options-restore.png"), [&] { optionsPage(2); }, dialogShot},
        {QStringLiteral("options-exclude.png"), [&] { optionsPage(3); }, dialogShot},
        {QStringLiteral("about.png"),
         [&] {
             if (QWidget *options = visibleDialog())
                 options->close();
             window.menus().action(QStringLiteral("mnuAboutFerrovale"))->trigger();
         },
         dialogShot},
        {QStringLiteral("help.png"),
         [&] {
             if (QWidget *about = visibleDialog())
                 about->close();
             window.menus().action(QStringLiteral("mnuContents"))->trigger();
         },
         [] {
             for (QWidget *top : QApplication::topLevelWidgets())
                 if (top->isVisible() && top->objectName() == QLatin1String("frmHelp")) {
                     QImage image = top->grab().toImage();
                     top->close();
                     return image;
                 }
             return QImage();
         }},
        {QStringLiteral("prompt-rename.png"),
         [&] {
             window.SelectJob(QStringLiteral("Music"));
             window.menus().action(QStringLiteral("mnuRenameBackup"))->trigger();
         },
         [] {
             QWidget *dialog = visibleDialog();
             QImage image = dialog ? dialog->grab().toImage() : QImage();
             if (dialog)
                 dialog->close();
             return image;
         }},
        {QStringLiteral("main-restore.png"),
         [&] { window.menus().action(QStringLiteral("mnuRestoreWizard"))->trigger(); }, windowShot},
    };

    size_t next = 0;
    std::function<void()> step = [&] {
        if (next == shots.size()) {
            window.runMonitor().restoreEnded(QStringLiteral("Restore is successful"), false);
            QCoreApplication::quit();
            return;
        }
        shots[next].setUp();
        QTimer::singleShot(500, [&] {
            const QImage image = shots[next].capture();
            const QString path = QDir(out).filePath(shots[next].file);
            if (image.isNull() || !image.save(path))
                std::fprintf(stderr, "screenshots: %s was not saved\n", qPrintable(path));
            else
                std::printf("%s\n", qPrintable(path));
            std::fflush(stdout);
            ++next;
            QTimer::singleShot(100, step);
        });
    };
    QTimer::singleShot(500, step);
    return QApplication::exec();
}
