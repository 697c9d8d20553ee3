// The destination, method and encryption pages and their dialogs, driven through their controls:
// checks as tables, the dialogs' enabled states, the writer and removable-disk lists, and what
// each saves through cBackupUI.

#include "jobeditor/tests/JobPagesFixture.h"

#include "jobeditor/EditorServices.h"
#include "jobeditor/cBackupUI.h"
#include "jobeditor/dialogs/frmAdvancedCD.h"
#include "jobeditor/dialogs/frmSplit.h"
#include "jobeditor/dialogs/frmTimeStamp.h"

#include "burner/tests/FakeDiscBurner.h"
#include "job/cJobStore.h"

#include "testsupport/QtPrinters.h"
#include "testsupport/TempTree.h"
#include "testsupport/WaitFor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <future>

#include "jobeditor/tests/Controls.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::jobeditor;

namespace {

using test::control;

bool enabled(QWidget &page, const char *name)
{
    return control<QWidget>(page, name)->isEnabled();
}

cJobSchedule saveNew(test::JobPagesFixture &window, const QString &name)
{
    window.name.setJobName(name);
    window.source.ReplaceSelection({QStringLiteral("/home/* /SUBDIR")});
    JobPages pages = window.pages();
    cBackupUI().Save(true, pages);
    return *cJobStore().GetSchedule(name, true);
}

} // namespace

TEST(DestinationPage, CheckTable)
{
    struct Case
    {
        DestinationFields fields;
        DestinationBox box;
        QString text;
    };
    const auto ftp = [](QString host, QString port, QString user, QString password) {
        DestinationFields f;
        f.destination = 1;
        f.host = host, f.port = port, f.user = user, f.password = password;
        return f;
    };
    DestinationFields folder, cd, removable, cdWithWriter, removableWithDisk;
    folder.folder = QStringLiteral("   ");
    cd.destination = 2;
    removable.destination = 3;
    cdWithWriter = cd, cdWithWriter.hasWriter = true;
    removableWithDisk = removable, removableWithDisk.hasRemovable = true;
    const Case cases[] = {
        {folder, DestinationBox::Folder, "Please input destination folder."},
        {ftp("  ", "21", "u", "p"), DestinationBox::Host, "Please input FTP host."},
        {ftp("h", "", "u", "p"), DestinationBox::Port, "Please input FTP port number."},
        {ftp("h", "21", " ", "p"), DestinationBox::User, "Please input FTP user ID."},
        {ftp("h", "21", "u", ""), DestinationBox::Password, "Please input FTP user password."},
        {ftp("h", "0", "u", "p"), DestinationBox::Port,
         "Please input a port number from 1 to 65535."},
        {ftp("h", "65536", "u", "p"), DestinationBox::Port,
         "Please input a port number from 1 to 65535."},
        {ftp("h", "65535", "u", " p "), DestinationBox::None, ""},
        {ftp("h", "40000", "u", "p"), DestinationBox::None, ""},
        {cd, DestinationBox::Writer,
         "No CD/DVD writer is chosen. Please choose another destination."},
        {cdWithWriter, DestinationBox::None, ""},
        {removable, DestinationBox::Removable,
         "No removable disk is chosen. Please plug one in and open this window again, or choose "
         "another destination."},
        {removableWithDisk, DestinationBox::None, ""},
    };
    for (const Case &c : cases) {
        const auto problem = checkDestination(c.fields);
        SCOPED_TRACE(c.text.toStdString());
        if (c.box == DestinationBox::None) {
            EXPECT_FALSE(problem.has_value());
            continue;
        }
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(problem->box, c.box);
        EXPECT_EQ(problem->text, c.text);
    }
}

TEST(DestinationPage, NewPageListsTheFirstWriterAndTheRemovableDisks)
{
    FakeDiscBurner burner;
    burner.setWriters({BurnerDevice("Vendor One", "/dev/sr0"),
                       BurnerDevice("Vendor Two", "/dev/sr1"),
                       BurnerDevice("Image file", "stdio:/tmp/disc.iso")});
    test::JobPagesFixture window({{"/media/ann/STICK", "STICK"}, {"/media/ann/CARD", ""}},
                                 burner.writers());
    ctrlBackupDestination &page = window.destination;
    auto *writers = control<QComboBox>(page, "cmbCDBurnerDrive");
    EXPECT_EQ(writers->count(), 1); // only the first writer is offered
    EXPECT_EQ(page.CDDrive(), QStringLiteral("Vendor One,/dev/sr0"));
    auto *removable = control<QComboBox>(page, "cmbRemovable");
    EXPECT_EQ(removable->count(), 2);
    EXPECT_EQ(page.Destination(), 0);
    EXPECT_EQ(page.FTPPortNum(), QStringLiteral("21"));
    EXPECT_TRUE(enabled(page, "optCD"));
    EXPECT_TRUE(enabled(page, "optRemovable"));

    page.setRemovableDrive(QStringLiteral("/media/ann/STICK/backups"));
    EXPECT_EQ(page.RemovableDrive(), QStringLiteral("/media/ann/STICK"));
    page.setRemovableDrive(QStringLiteral("/media/ann/GONE"));
    EXPECT_EQ(page.RemovableDrive(), QStringLiteral("/media/ann/STICK"));

    page.setDestination(5);
    EXPECT_EQ(page.Destination(), 0);
    page.setDestination(1);
    page.show();
    EXPECT_TRUE(control<QWidget>(page, "frDestFtp")->isVisible());
    EXPECT_FALSE(control<QWidget>(page, "frDestFolder")->isVisible());
    EXPECT_FALSE(control<QWidget>(page, "chkTestB4Write")->isVisible());

    // A pseudo-drive alone is a writer like any other.
    test::JobPagesFixture image({}, {BurnerDevice("Image file", "stdio:/tmp/disc.iso")});
    EXPECT_EQ(BurnerDevice::driveTextOf(image.destination.CDDrive()),
              QStringLiteral("stdio:/tmp/disc.iso"));
    EXPECT_FALSE(enabled(image.destination, "optRemovable"));

    test::JobPagesFixture bare;
    EXPECT_FALSE(enabled(bare.destination, "optCD"));
    EXPECT_EQ(control<QRadioButton>(bare.destination, "optCD")->toolTip(),
              QStringLiteral("No CD/DVD writer was found on this computer."));
    EXPECT_TRUE(control<QRadioButton>(page, "optCD")->toolTip().isEmpty());
    bare.destination.setDestination(2); // a stored CD/DVD job still shows its kind
    EXPECT_EQ(bare.destination.Destination(), 2);
    ASSERT_TRUE(bare.destination.Check().has_value());
}

TEST(DestinationPage, AnOwnPartSizeIsCheckedWithTheDestination)
{
    test::JobPagesFixture window;
    window.destination.setDestFolder(QStringLiteral("/backup"));
    frmSplit &split = window.destination.SplitFolderWindow();
    split.setSplit(1);
    split.setSizeIndex(frmSplit::OtherIndex);
    split.setOtherSize(QStringLiteral("10"));
    const CheckResult problem = window.destination.Check();
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->text, QStringLiteral("Please input a part size of at least 64 KB."));
    EXPECT_EQ(problem->box->objectName(), QStringLiteral("cmdFolderSplit"));
    split.setOtherSize(QStringLiteral("64"));
    EXPECT_FALSE(window.destination.Check().has_value());
    split.setOtherSize(QStringLiteral("10"));
    split.setSizeIndex(2); // a listed size: the own size is not used
    EXPECT_FALSE(window.destination.Check().has_value());
}

// The real program's windows look for the machine's writers off the window's thread; writers a
// test gives are asked for as the test says.
TEST(WindowServices, TheMachinesWritersAreLookedForInTheBackground)
{
    EditorServices machine = windowServices();
    EXPECT_TRUE(destinationServices(machine).writersInBackground);
    EditorServices given = windowServices();
    given.writers = [] {
        return QList<BurnerDevice>{};
    };
    EXPECT_FALSE(destinationServices(given).writersInBackground);
}

TEST(DestinationPage, WritersLookedForInTheBackground)
{
    test::ScriptedPrompts prompts;
    test::FakeRemovableVolumes volumes;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const DestinationServices services{prompts,
                                       volumes,
                                       [released] {
                                           released.wait();
                                           return QList<BurnerDevice>{
                                               BurnerDevice("Image file", "stdio:/tmp/disc.iso")};
                                       },
                                       {},
                                       true};
    ctrlBackupDestination page(services);
    // Whatever fails below, the scan is let go before the page waits for it.
    const auto letGo = qScopeGuard([&release] {
        try {
            release.set_value();
        } catch (const std::future_error &) {
        }
    });
    QSignalSpy found(&page, &ctrlBackupDestination::writersFound);
    page.setDestination(2);
    page.SelectCDBurnerDrive(QStringLiteral("stdio:/tmp/disc.iso")); // a stored job's writer
    EXPECT_TRUE(page.LookingForWriters());
    EXPECT_FALSE(enabled(page, "optCD"));
    const CheckResult waiting = page.Check();
    ASSERT_TRUE(waiting.has_value());
    EXPECT_EQ(waiting->text,
              QStringLiteral("Still looking for CD/DVD writers. Please try again in a moment."));
    release.set_value();
    ASSERT_TRUE(test::waitFor([&found] { return found.count() == 1; }));
    EXPECT_FALSE(page.LookingForWriters());
    EXPECT_TRUE(enabled(page, "optCD"));
    EXPECT_EQ(page.CDDrive(), QStringLiteral("Image file,stdio:/tmp/disc.iso"));
    EXPECT_FALSE(page.Check().has_value());
}

TEST(DestinationPage, PortBoxTakesDigitsOnly)
{
    test::JobPagesFixture window;
    auto *port = control<QLineEdit>(window.destination, "txtPortNum");
    port->clear();
    QTest::keyClicks(port, QStringLiteral("6a5-5x3 5"));
    EXPECT_EQ(port->text(), QStringLiteral("65535"));
}

TEST(DestinationPage, WhatEachKindSaves)
{
    test::TempTree home;
    {
        // Folder, split at an own size.
        test::JobPagesFixture window;
        window.destination.setDestFolder(QStringLiteral("/backup"));
        frmSplit &split = window.destination.SplitFolderWindow();
        split.setSplit(1);
        split.setSizeIndex(frmSplit::OtherIndex);
        split.setOtherSize(QStringLiteral("100"));
        split.setMetricIndex(2);
        const cBackupJob job = saveNew(window, QStringLiteral("folder")).Job();
        EXPECT_EQ(job.DestinationKind(), DestinationKind::Folder);
        EXPECT_EQ(job.DestinationPath(), QStringLiteral("/backup"));
        EXPECT_EQ(job.SplitCode(), SplitCode::Other);
        EXPECT_EQ(job.SplitBytes(), 100 * 1024 * 1024);
    }
    {
        test::JobPagesFixture window;
        window.destination.setDestination(1);
        window.destination.setFTPHost(QStringLiteral("ftp.example.net"));
        window.destination.setFTPUserID(QStringLiteral("ann"));
        window.destination.setFTPPassword(QStringLiteral(" pass word "));
        window.destination.setFTPFolder(QStringLiteral("backups/"));
        const cBackupJob job = saveNew(window, QStringLiteral("ftp")).Job();
        EXPECT_EQ(job.DestinationKind(), DestinationKind::FtpServer);
        EXPECT_EQ(job.FTPPortNum(), QStringLiteral("21"));
        EXPECT_EQ(job.FTPPassword(), QStringLiteral(" pass word "));
        EXPECT_EQ(job.SplitCode(), SplitCode::AvailableSpace);
    }
    {
        test::JobPagesFixture window({}, {BurnerDevice("Image file", "stdio:/tmp/x.iso")});
        window.destination.setDestination(2);
        window.destination.AdvancedCDWindow().setEraseCD(1);
        window.destination.SplitCDWindow().setSplit(1);
        window.destination.SplitCDWindow().setAvailableSpace(true);
        const cBackupJob job = saveNew(window, QStringLiteral("cd")).Job();
        EXPECT_EQ(job.CDBurnerDrive(), QStringLiteral("stdio:/tmp/x.iso"));
        EXPECT_EQ(job.EraseCD(), QStringLiteral("1"));
        EXPECT_EQ(job.SplitCode(), SplitCode::AvailableSpace);
    }
    {
        test::JobPagesFixture window(std::vector<RemovableVolume>{{"/media/ann/STICK", "STICK"}});
        window.destination.setDestination(3);
        const cBackupJob job = saveNew(window, QStringLiteral("removable")).Job();
        EXPECT_EQ(job.DestinationKind(), DestinationKind::RemovableDisk);
        EXPECT_EQ(job.DestinationPath(), QStringLiteral("/media/ann/STICK"));
    }
}

TEST(SplitDialog, EnabledStatesAndOtherSizes)
{
    for (const bool cd : {false, true}) {
        frmSplit dialog(cd);
        EXPECT_TRUE(enabled(dialog, "chkSplit"));
        for (const char *name : {"optSplitFixedSize", "optSplitAvailSpace", "cmbSplitSize",
                                 "txtOtherSize", "cmbSizeMetric", "lblOtherSize"})
            EXPECT_FALSE(enabled(dialog, name)) << name;
        dialog.setSplit(1);
        EXPECT_TRUE(dialog.FixedSize());
        EXPECT_TRUE(enabled(dialog, "cmbSplitSize"));
        EXPECT_EQ(enabled(dialog, "optSplitAvailSpace"), cd);
        EXPECT_FALSE(enabled(dialog, "txtOtherSize"));
        dialog.setSizeIndex(frmSplit::OtherIndex);
        EXPECT_TRUE(enabled(dialog, "txtOtherSize"));
        EXPECT_EQ(dialog.MetricIndex(), 1);
        dialog.setSizeIndex(3);
        EXPECT_FALSE(enabled(dialog, "cmbSizeMetric"));
        if (cd) {
            dialog.setAvailableSpace(true);
            EXPECT_FALSE(enabled(dialog, "cmbSplitSize"));
            dialog.setFixedSize(true);
            EXPECT_TRUE(enabled(dialog, "cmbSplitSize"));
        }
        dialog.setSplit(0);
        EXPECT_FALSE(dialog.FixedSize());
        EXPECT_FALSE(dialog.AvailableSpace());
        EXPECT_FALSE(enabled(dialog, "cmbSplitSize"));
        dialog.setSplit(1);
        EXPECT_TRUE(dialog.FixedSize());
    }
    frmSplit dialog(false);
    dialog.setSplit(1);
    dialog.setSizeIndex(frmSplit::OtherIndex);
    QTest::keyClicks(control<QLineEdit>(dialog, "txtOtherSize"), QStringLiteral("6x4"));
    EXPECT_EQ(dialog.OtherSize(), QStringLiteral("64"));

    struct Case
    {
        QString size;
        int metric;
        bool ok;
    };
    const Case sizes[] = {{"", 1, false},
                          {"65535", 0, false},
                          {"65536", 0, true},
                          {"63", 1, false},
                          {"64", 1, true},
                          {"1", 2, true},
                          {"0", 2, false},
                          {"8796093022207", 2, true},
                          {"8796093022208", 2, false},
                          {"99999999999999999999", 0, false}};
    for (const Case &c : sizes)
        EXPECT_EQ(!frmSplit::OtherSizeProblem(c.size, c.metric).has_value(), c.ok)
            << c.size.toStdString() << " " << c.metric;
}

TEST(AdvancedCDDialog, StartsFromItsInitialState)
{
    frmAdvancedCD dialog;
    EXPECT_EQ(dialog.UseBURN(), 1);
    EXPECT_EQ(dialog.MultipleSessions(), 1);
    EXPECT_EQ(dialog.EraseCD(), 0);
    EXPECT_EQ(dialog.FinalizeCD(), 0);
    EXPECT_EQ(control<QLabel>(dialog, "Label1")->text(),
              QStringLiteral(" (CD-RW, DVD-RAM, DVD-RW, DVD+RW)"));
}

TEST(TimeStampDialog, EnabledStatesAndTheOptionShownIsTheOneSaved)
{
    frmTimeStamp dialog;
    for (const char *name : {"optKeepAll", "optKeepVersion", "optKeepDays", "cmbHowMany",
                             "cmbHowLong", "lblTimestamp1", "lblTimestamp2"})
        EXPECT_FALSE(enabled(dialog, name)) << name;
    dialog.setTimeStamp(1);
    EXPECT_TRUE(dialog.KeepAll());
    EXPECT_TRUE(enabled(dialog, "optKeepDays"));
    EXPECT_FALSE(enabled(dialog, "cmbHowMany"));
    dialog.setKeepVersion(true);
    EXPECT_TRUE(enabled(dialog, "cmbHowMany"));
    EXPECT_FALSE(enabled(dialog, "cmbHowLong"));
    dialog.setKeepDays(true);
    dialog.setHowLong(4);
    EXPECT_FALSE(enabled(dialog, "cmbHowMany"));
    EXPECT_TRUE(enabled(dialog, "cmbHowLong"));
    dialog.setTimeStamp(0);
    EXPECT_FALSE(enabled(dialog, "cmbHowLong"));
    dialog.setTimeStamp(1);
    EXPECT_TRUE(dialog.KeepDays());
    EXPECT_EQ(dialog.HowLong(), 4);

    // No option chosen: ticking the box chooses the first, as the job will store it.
    frmTimeStamp none;
    none.setKeepAll(false);
    ASSERT_FALSE(none.KeepAll() || none.KeepVersion() || none.KeepDays());
    none.setTimeStamp(1);
    EXPECT_TRUE(none.KeepAll());
}

TEST(MethodPage, MethodsLevelsAndTheTimeStampButton)
{
    struct Case
    {
        int method;
        QString name, button;
        bool buttonEnabled;
        std::array<int, 3> ratings;
    };
    const Case cases[] = {
        {0, "Copy Backup", "Time Stamp...", true, {4, 1, 4}},
        {2, "Differential Backup", "(no time stamp)", false, {2, 2, 2}},
        {1, "Full Backup", "Time Stamp...", true, {4, 1, 3}},
        {3, "Incremental Backup", "(no time stamp)", false, {1, 4, 1}},
    };
    ctrlBackupMethod1 page(WindowsVersionCode::XP);
    EXPECT_EQ(page.Method(), 1);
    EXPECT_EQ(page.CompressionLevel(), 4);
    EXPECT_EQ(control<QLabel>(page, "lblCompressionLevel")->text(),
              QStringLiteral("Maximum (portable)"));
    EXPECT_EQ(page.ShadowCopy(), 1);
    for (const Case &c : cases) {
        page.setMethod(c.method);
        EXPECT_EQ(control<QLabel>(page, "lblBackupType")->text(), c.name);
        auto *button = control<QPushButton>(page, "cmdTimeStamp");
        EXPECT_EQ(button->text(), c.button);
        EXPECT_EQ(button->isEnabled(), c.buttonEnabled);
        EXPECT_EQ(page.Ratings(), c.ratings);
    }
    page.setCompressionLevel(1);
    EXPECT_EQ(control<QLabel>(page, "lblCompressionLevel")->text(), QStringLiteral("Store only"));

    ctrlBackupMethod1 old(WindowsVersionCode::Code7);
    EXPECT_EQ(old.ShadowCopy(), 0);
    EXPECT_FALSE(enabled(old, "chkVolShadowCopy"));
    EXPECT_EQ(control<QCheckBox>(old, "chkVolShadowCopy")->text(),
              QStringLiteral("Back up open files from a file-system snapshot (btrfs)"));
    old.setShadowCopy(1);
    EXPECT_EQ(old.ShadowCopy(), 1);
}

TEST(EncryptionPage, ChecksPasswordsAndWarnsAboutAesOnASelfRestoringArchive)
{
    struct Case
    {
        bool secured;
        QString first, second;
        QString text; // empty: passes
        QString box;
    };
    const Case cases[] = {
        {false, "", "x", "", ""},
        {true, "  ", "  ", "Please input password.", "txtPassword1"},
        {true, "pw", "pw ", "Both passwords are not the same.", "txtPassword2"},
        {true, "pw", "PW", "Both passwords are not the same.", "txtPassword2"},
        {true, " pw ", " pw ", "", ""},
    };
    for (const Case &c : cases) {
        test::JobPagesFixture window;
        ctrlBackupMethod2 &page = window.encryption;
        page.setSecured(c.secured);
        control<QLineEdit>(page, "txtPassword1")->setText(c.first);
        control<QLineEdit>(page, "txtPassword2")->setText(c.second);
        const CheckResult problem = page.Check();
        EXPECT_EQ(problem ? problem->text : QString(), c.text);
        EXPECT_EQ(problem ? problem->box->objectName() : QString(), c.box);
        EXPECT_EQ(page.Password(), c.first == c.second ? c.first : QString());
    }

    test::JobPagesFixture window;
    ctrlBackupMethod2 &page = window.encryption;
    page.show();
    EXPECT_FALSE(control<QGroupBox>(page, "frEncryption")->isVisible());
    page.setEncryptionMethod(3);
    EXPECT_TRUE(control<QGroupBox>(page, "frEncryption")->isVisible());
    EXPECT_EQ(control<QLabel>(page, "lblSecurityLevel")->text(),
              QStringLiteral("AES 192-bit (Winzip 9)"));
    page.setEncryptionMethod(0);
    EXPECT_EQ(page.EncryptionMethod(), 0);
    EXPECT_EQ(control<QSlider>(page, "sldSecurityLevel")->value(), 3);

    page.setSelfRestorable(true);
    auto *slider = control<QSlider>(page, "sldSecurityLevel");
    window.validation.shown.clear();
    for (const int position : {1, 2, 3, 1})
        slider->setValue(position);
    ASSERT_EQ(window.validation.shown.size(), 2u);
    EXPECT_EQ(window.validation.shown[0].text,
              QStringLiteral("AES encryption is not supported in Self-Restorable Backup."));

    // The pair is refused at Save, whatever order the pages were changed in.
    page.setEncryptionMethod(4);
    window.method.setSelfRestore(1);
    EXPECT_TRUE(selfRestoreConflict(window.method, page).has_value());
    page.setEncryptionMethod(1);
    EXPECT_FALSE(selfRestoreConflict(window.method, page).has_value());
}
