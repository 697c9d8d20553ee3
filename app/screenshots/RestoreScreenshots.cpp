// Renders the restore wizard's eight pages, a validation balloon, the preview, the filter dialog
// and the overwrite and password questions into PNG files, for a person to look at
// (scripts/screenshots runs it under Xvfb). Not part of the tests.
//
//   ferrovale_screenshots <output folder> restore
//
// Works in the data folder QUORIN_HOME: a sample job "Documents" with a full, a differential
// and an incremental set (their catalogs only) is stored there.

#include "screenshots/ScreenshotParts.h"
#include "restore/wizard/RestorePrompts.h"
#include "restore/wizard/frmRestoreFilter.h"
#include "restore/wizard/frmRestorePreview.h"
#include "restore/wizard/frmRestoreWizard.h"

#include "catalog/cCatalog.h"
#include "job/cJobStore.h"
#include "kit/DialogPrompts.h"
#include "kit/WindowSkin.h"
#include "kit/mPopUpBalloon.h"
#include "kit/tests/ScreenshotSteps.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTreeView>

#include <cstdio>

using namespace quorin;
using namespace quorin::restore;
using Step = test::ScreenshotStep;

namespace {

constexpr int SettleMs = 500;
// One prefix for every catalog path, the overwrite question's path and the typed restore location,
// so they all agree.
const QString Home = QStringLiteral("/home/ann");

// A set of the job: its date and time, its method and the files it holds (path, size, day).
void writeSet(cBackupJob job, const QString &stamp, BackupMethod method,
              const QList<QPair<QString, int>> &files)
{
    // job is a copy, so the method, date and time set here never reach the caller's job. The stamp
    // is yyyyMMddhhmmss: "20261201213000" gives the date "20261201" and the time "213000".
    job.setMethod(method);
    job.setBackupDate(stamp.left(8));
    job.setBackupTime(stamp.mid(8));
    cCatalog catalog;
    catalog.CreateCatalog(job);
    catalog.WriteCatalogHeader(job);
    const QDateTime taken = QDateTime::fromString(stamp, QStringLiteral("yyyyMMddhhmmss"));
    int day = 0;
    // Each file gets a modified time before the run. Day 1 is one day and 4,111 s (1 h 8 min 31 s)
    // earlier. Day 9 wraps to zero days and 36,999 s earlier. The line's stamp field drops the
    // first two digits, giving "261201213000".
    for (const auto &[path, size] : files) {
        ++day;
        catalog.WriteLine(cCatalog::MakeLine(stamp.mid(2), Home + path, std::uint64_t(size), 32,
                                             taken.addDays(-(day % 9)).addSecs(-day * 4111)));
    }
    // The catalog's name is read before Close.
    const QString name = catalog.CatalogName();
    catalog.Close();
    // The grid shows the catalog file's time: that of the run.
    QFile file(QDir(cCatalog::CatalogFolder()).filePath(name));
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(taken.addSecs(754), QFileDevice::FileModificationTime);
}

void storeSampleJob()
{
    // job refers into entry. The entry is saved with its name, description and destination before
    // any set is written, and writeSet then works on copies.
    cJobSchedule entry;
    cBackupJob &job = entry.Job();
    job.setJobName(QStringLiteral("Documents"));
    job.setJobDescription(QStringLiteral("Letters, tax papers, photos"));
    job.setDestinationPath(QStringLiteral("/media/ann/BACKUP/documents"));
    cJobStore().SaveSchedule(entry, true);
    // Three sets a week apart: full on the 1st, differential on the 8th and incremental on the
    // 14th, with fewer files in the later two.
    writeSet(job, QStringLiteral("20261201213000"), BackupMethod::Full,
             {{"/Documents/Letters/bank.txt", 2'310},
              {"/Documents/Letters/school.txt", 4'122},
              {"/Documents/Tax/2025.pdf", 1'204'551},
              {"/Documents/Tax/2026.pdf", 988'004},
              {"/Documents/todo.txt", 512},
              {"/Pictures/Holiday/beach.jpg", 3'512'876},
              {"/Pictures/Holiday/hills.jpg", 2'990'120}});
    writeSet(job, QStringLiteral("20261208213000"), BackupMethod::Differential,
             {{"/Documents/Tax/2026.pdf", 1'120'400}, {"/Documents/todo.txt", 640}});
    writeSet(job, QStringLiteral("20261214213000"), BackupMethod::Incremental,
             {{"/Documents/todo.txt", 702}, {"/Documents/Letters/insurance.txt", 3'050}});
}

// Finds a child by object name; the type defaults to QAbstractButton. Callers use the result
// unchecked, so the name must exist.
template <typename T = QAbstractButton> T *control(QWidget &window, const char *name)
{
    return window.findChild<T *>(QString::fromLatin1(name));
}

void click(QWidget &window, const char *name)
{
    control(window, name)->click();
}

// Each page in turn, with the choices a user makes on it.
void addPageSteps(std::vector<Step> &steps, frmRestoreWizard &wizard)
{
    // Each call adds a step whose act runs first and whose shot saves the wizard as "restore-"
    // plus the name, for example "restore-1-job". Each act starts on the page the previous step
    // left.
    auto page = [&](const QString &name, std::function<void()> act) {
        steps.push_back({std::move(act), [&wizard, name] {
                             test::Shoot(wizard, QStringLiteral("restore-") + name);
                         }});
    };
    page(QStringLiteral("0-welcome"), [] {});
    page(QStringLiteral("1-job"), [&wizard] { click(wizard, "cmdNext"); });
    page(QStringLiteral("2-summary"), [&wizard] { click(wizard, "cmdNext"); });
    page(QStringLiteral("3-destination"), [&wizard] {
        click(wizard, "cmdAdvanced");
        control<QComboBox>(wizard, "cmbDestination")->setCurrentIndex(1);
    });
    // Next is pressed before any other location is typed, and this picture is taken with
    // ShootScreen instead of Shoot.
    steps.push_back({[&wizard] { click(wizard, "cmdNext"); },
                     [&wizard] {
                         test::ShootScreen(wizard, QStringLiteral("restore-3b-no-folder"));
                     }});
    // The location is typed only after the 3b picture, and then Next moves on.
    page(QStringLiteral("4-overwrite"), [&wizard] {
        control<QLineEdit>(wizard, "txtAnotherLocation")
            ->setText(Home + QStringLiteral("/Restored"));
        click(wizard, "cmdNext");
    });
    page(QStringLiteral("5-sets"), [&wizard] {
        click(wizard, "optHowAskOverwrite");
        click(wizard, "cmdNext");
        click(wizard, "optTypeCustom");
        // Asks the Sets model to edit row 1 with SetChosen.
        wizard.Sets().RequestEdit(1, BackupSetModel::SetChosen);
    });
    page(QStringLiteral("6-filters"), [&wizard] {
        click(wizard, "cmdNext");
        click(wizard, "chkIncludeFilter");
    });
    page(QStringLiteral("6b-filter-dialog"), [&wizard] {
        click(wizard, "cmdChangeInclude");
        control<QCheckBox>(wizard.IncludeFilter(), "chkExtension_0")->setChecked(true);
        control<QCheckBox>(wizard.IncludeFilter(), "chkExtension_6")->setChecked(true);
        control<QLineEdit>(wizard.IncludeFilter(), "txtExtCustom")
            ->setText(QStringLiteral("*.pdf;*.jpg"));
    });
    // Replaces the shot of the step just added, so the picture is of the filter dialog and is
    // saved as "restore-filter". The name "6b-filter-dialog" is never used for a file.
    steps.back().shoot = [&wizard] {
        test::Shoot(wizard.IncludeFilter(), QStringLiteral("restore-filter"));
    };
    page(QStringLiteral("7-final"), [&wizard] {
        // The filter dialog is closed before Next, so the final page is shot without it.
        click(wizard.IncludeFilter(), "cmdClose");
        click(wizard, "cmdNext");
    });
    steps.push_back({[&wizard] { click(wizard, "cmdPreview"); },
                     [&wizard] {
                         // When no preview window exists, this step saves nothing.
                         if (!wizard.Preview())
                             return;
                         // Every folder of the tree is expanded before the picture is taken.
                         control<QTreeView>(*wizard.Preview(), "tvwRestorePreview")->expandAll();
                         test::Shoot(*wizard.Preview(), QStringLiteral("restore-preview"));
                     }});
}

// The run's two questions over the wizard.
void addQuestionSteps(std::vector<Step> &steps, frmRestoreWizard &wizard, RestoreDialogs &dialogs)
{
    // One handle is shared by both steps and their shots, so each question's handle is kept from
    // its act through its picture and into the next step.
    auto open = std::make_shared<RestoreDialogs::Handle>();
    steps.push_back({[&wizard, &dialogs, open] {
                         if (wizard.Preview())
                             wizard.Preview()->close();
                         *open = dialogs.askOverwrite(
                             &wizard,
                             QStringLiteral("Do you want to overwrite the existing copy of ") +
                                 Home + QStringLiteral("/Restored/Documents/todo.txt?"),
                             [](OverwriteAnswer) {});
                     },
                     [&wizard] {
                         // Looks for an frmOverwrite under the wizard and uses it without a check.
                         test::Shoot(*wizard.findChild<frmOverwrite *>(),
                                     QStringLiteral("restore-overwrite"));
                     }});
    steps.push_back(
        {[&wizard, &dialogs, open] {
             // The handle from the overwrite question is released before the password question is
             // asked.
             open->reset();
             *open = dialogs.askPassword(
                 &wizard,
                 {QStringLiteral("Documents"), QStringLiteral("/backup/Documents.zip"), true},
                 [](std::optional<QString>) {});
         },
         [&wizard, open] {
             test::Shoot(*wizard.findChild<frmPassword *>(), QStringLiteral("restore-password"));
             open->reset();
         }});
}

} // namespace

int quorin::screenshots::RestoreScreenshots(int argc, char **argv)
{
    QApplication app(argc, argv);
    kit::ApplySkin(app);
    // argc must be exactly 2, which is the count the driver passes.
    if (argc != 2) {
        std::fprintf(stderr, "usage: ferrovale_screenshots <output folder> restore\n");
        return 2;
    }
    test::SetScreenshotFolder(QString::fromLocal8Bit(argv[1]));
    // The sample job and its catalogs are stored before the wizard is set to that job and loaded.
    storeSampleJob();

    kit::DialogPrompts prompts;
    kit::PopUpBalloon balloons(WindowsVersionCode::XP, prompts);
    DialogRestoreDialogs dialogs(prompts);
    frmRestoreWizard wizard(prompts, balloons);
    wizard.SetJobName(QStringLiteral("Documents"));
    wizard.Form_Load();
    wizard.move(80, 80);
    wizard.show();

    std::vector<Step> steps;
    addPageSteps(steps, wizard);
    addQuestionSteps(steps, wizard, dialogs);
    test::RunScreenshotSteps(std::move(steps), SettleMs);
    return app.exec();
}
