// Renders every step of the new-backup wizard and the dialogs of its pages (split, CD/DVD
// settings, time stamp, FTP folder browser over a local test server) into PNG files, for a
// person to look at (scripts/screenshots runs it under Xvfb). Not part of the tests.
//
//   ferrovale_screenshots <output folder> wizard

#include "screenshots/ScreenshotParts.h"
#include "screenshots/ScreenshotServices.h"
#include "kit/tests/ScreenshotSteps.h"

#include "jobeditor/dialogs/frmAdvancedCD.h"
#include "jobeditor/dialogs/frmSelectFTPFolder.h"
#include "jobeditor/dialogs/frmSplit.h"
#include "jobeditor/dialogs/frmTimeStamp.h"
#include "jobeditor/pages/ctrlBackupDestination.h"
#include "jobeditor/pages/ctrlBackupMethod1.h"
#include "jobeditor/pages/ctrlBackupMethod2.h"
#include "jobeditor/pages/ctrlBackupName.h"
#include "jobeditor/pages/ctrlBackupSource.h"
#include "jobeditor/wizard/frmNewBackupWizard.h"

#include "kit/WindowSkin.h"

#include "testsupport/FtpTestServer.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cstdio>

using namespace quorin;
using namespace quorin::jobeditor;
using namespace quorin::screenshots;

namespace {

// Clicks a QPushButton found by object name. The name must exist, because the pointer is not
// checked.
void press(frmNewBackupWizard &wizard, const char *button)
{
    wizard.findChild<QPushButton *>(QLatin1String(button))->click();
}

// Makes a step whose act runs first and whose shot saves the wizard as "wizard-" plus the name,
// for example "wizard-02-name".
test::ScreenshotStep picture(frmNewBackupWizard &wizard, const QString &name,
                             std::function<void()> act)
{
    return {std::move(act), [&wizard, name] {
                test::Shoot(wizard, QStringLiteral("wizard-") + name);
            }};
}

void chooseKind(ctrlBackupDestination &page, DestinationKind kind)
{
    // Reads the page's values, changes only the kind and writes them back, so the folder and FTP
    // fields entered earlier stay as they were.
    DestinationValues values = page.values();
    values.kind = kind;
    page.setValues(values);
}

// The eleven steps along the full way, with the destination kinds and a secured archive.
void addStepPictures(std::vector<test::ScreenshotStep> &steps, frmNewBackupWizard &w)
{
    // The acts run in order, and each starts on the page the previous one left, so no step can be
    // moved on its own. Steps 05b to 05d stay on the destination page and only change its values.
    steps.push_back(picture(w, "01-welcome", [] {}));
    steps.push_back(picture(w, "02-name", [&w] {
        // Next is pressed first, then the name and description are filled, so the picture shows
        // the filled name page.
        press(w, "cmdNext");
        w.NamePage().setValues({QStringLiteral("Documents"), QStringLiteral("Letters and photos")});
    }));
    steps.push_back(picture(w, "03-what", [&w] { press(w, "cmdNext"); }));
    steps.push_back(picture(w, "04-source", [&w] {
        w.findChild<QRadioButton *>(QStringLiteral("optSourceChoose"))->setChecked(true);
        press(w, "cmdNext");
    }));
    steps.push_back(picture(w, "05-destination-folder", [&w] {
        // The source selection is replaced, Next leads to the destination page, and the folder is
        // set there.
        w.SourcePage().ReplaceSelection({QDir::homePath() + QStringLiteral("/* /SUBDIR")});
        press(w, "cmdNext");
        w.DestinationPage().setDestFolder(QStringLiteral("/media/ann/BACKUP/documents"));
    }));
    steps.push_back(picture(w, "05b-destination-ftp", [&w] {
        DestinationValues values = w.DestinationPage().values();
        values.kind = DestinationKind::FtpServer;
        values.ftp = {QStringLiteral("ftp.example.net"), QStringLiteral("21"),
                      QStringLiteral("ann"), QStringLiteral("secret"), QStringLiteral("backups/")};
        w.DestinationPage().setValues(values);
    }));
    // The CD and removable pictures keep the FTP values set in 05b, because chooseKind changes
    // only the kind.
    steps.push_back(picture(w, "05c-destination-cd",
                            [&w] { chooseKind(w.DestinationPage(), DestinationKind::CdDvd); }));
    steps.push_back(picture(w, "05d-destination-removable", [&w] {
        chooseKind(w.DestinationPage(), DestinationKind::RemovableDisk);
    }));
    steps.push_back(picture(w, "06-short-summary", [&w] {
        // The destination goes back to a folder before Next, so the later pages follow a folder
        // backup.
        chooseKind(w.DestinationPage(), DestinationKind::Folder);
        press(w, "cmdNext");
    }));
    // From the short summary, Advanced leads on to the method page.
    steps.push_back(picture(w, "07-method", [&w] { press(w, "cmdAdvanced"); }));
    steps.push_back(picture(w, "08-encryption", [&w] {
        press(w, "cmdNext");
        w.EncryptionPage().setEncryptionMethod(4);
        w.EncryptionPage().setPassword(QStringLiteral("secret"));
    }));
    steps.push_back(picture(w, "09-schedule", [&w] { press(w, "cmdNext"); }));
    steps.push_back(picture(w, "10-report", [&w] { press(w, "cmdNext"); }));
    steps.push_back(picture(w, "11-full-summary", [&w] { press(w, "cmdNext"); }));
}

void addDialogPictures(std::vector<test::ScreenshotStep> &steps, frmNewBackupWizard &w,
                       test::FtpTestServer &server)
{
    // Each dialog step sets the fields of a window owned by a page, shows it, shoots it on its own
    // and hides it in the shot, so no dialog stays up for the next step.
    steps.push_back({[&w] {
                         frmSplit &split = w.DestinationPage().SplitFolderWindow();
                         split.setSplit(1);
                         // The "other" size index is chosen, and then the size text "100" is given
                         // for it.
                         split.setSizeIndex(frmSplit::OtherIndex);
                         split.setOtherSize(QStringLiteral("100"));
                         split.show();
                     },
                     [&w] {
                         test::Shoot(w.DestinationPage().SplitFolderWindow(),
                                     QStringLiteral("dialog-split-folder"));
                         w.DestinationPage().SplitFolderWindow().hide();
                     }});
    steps.push_back({[&w] {
                         frmSplit &split = w.DestinationPage().SplitCDWindow();
                         split.setSplit(1);
                         split.setAvailableSpace(true);
                         split.show();
                     },
                     [&w] {
                         test::Shoot(w.DestinationPage().SplitCDWindow(),
                                     QStringLiteral("dialog-split-cd"));
                         w.DestinationPage().SplitCDWindow().hide();
                     }});
    steps.push_back({[&w] { w.DestinationPage().AdvancedCDWindow().show(); },
                     [&w] {
                         test::Shoot(w.DestinationPage().AdvancedCDWindow(),
                                     QStringLiteral("dialog-cd-settings"));
                         w.DestinationPage().AdvancedCDWindow().hide();
                     }});
    steps.push_back({[&w] {
                         frmTimeStamp &stamp = w.MethodPage().TimeStampWindow();
                         stamp.setTimeStamp(1);
                         stamp.setKeepVersion(true);
                         stamp.setHowMany(2);
                         stamp.show();
                     },
                     [&w] {
                         test::Shoot(w.MethodPage().TimeStampWindow(),
                                     QStringLiteral("dialog-time-stamp"));
                         w.MethodPage().TimeStampWindow().hide();
                     }});
    // The FTP fields come from the local test server (host, port, user, password and an empty
    // folder), so the browser lists the folders and file made in WizardScreenshots.
    steps.push_back(
        {[&w, &server] {
             ctrlBackupDestination &page = w.DestinationPage();
             DestinationValues values = page.values();
             values.kind = DestinationKind::FtpServer;
             values.ftp = {server.host(), server.portText(), server.user(), server.password(),
                           QString()};
             page.setValues(values);
             page.findChild<QPushButton *>(QStringLiteral("cmdChooseFTPFolder"))->click();
         },
         [&w] {
             // FtpBrowser() is used unchecked, so the click must have opened it; reject closes it
             // again.
             test::Shoot(*w.DestinationPage().FtpBrowser(), QStringLiteral("dialog-ftp-browser"));
             w.DestinationPage().FtpBrowser()->reject();
         }});
}

} // namespace

int quorin::screenshots::WizardScreenshots(int argc, char **argv)
{
    QApplication app(argc, argv);
    kit::ApplySkin(app);
    // argc must be exactly 2, which is the count the driver passes.
    if (argc != 2) {
        std::fprintf(stderr, "usage: ferrovale_screenshots <output folder> wizard\n");
        return 2;
    }
    test::SetScreenshotFolder(QString::fromLocal8Bit(argv[1]));
    // The server is a local of this function, so it lives until exec returns, through every step
    // that browses it. Its folders and file exist before any step runs.
    test::FtpTestServer server;
    server.folder(QStringLiteral("backups/daily"));
    server.folder(QStringLiteral("photos 2026"));
    server.file(QStringLiteral("readme.txt"), "Backups go below backups/.");

    frmNewBackupWizard wizard(services(), nullptr,
                              QStringList{QDir::homePath() + QStringLiteral("/Desktop"),
                                          QDir::homePath() + QStringLiteral("/Documents")});
    wizard.move(60, 60);
    wizard.show();
    std::vector<test::ScreenshotStep> steps;
    addStepPictures(steps, wizard);
    addDialogPictures(steps, wizard, server);
    test::RunScreenshotSteps(std::move(steps), 700);
    return app.exec();
}
