// The destination, method and encryption pages and their dialogs, driven through their controls:
// checks as tables, the dialogs' enabled states, the writer and removable-disk lists, and what
// each saves through cBackupUI.

#include "jobeditor/tests/JobPagesFixture.h"

#include "jobeditor/EditorServices.h"
#include "jobeditor/EditorStore.h"
#include "jobeditor/cBackupUI.h"
#include "jobeditor/dialogs/frmAdvancedCD.h"
#include "jobeditor/dialogs/frmSplit.h"
#include "jobeditor/dialogs/frmTimeStamp.h"

#include "kit/frmSelectFolder2.h"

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

// Looks the control up by object name through control, which records a failure naming it when no
// child of that name and type exists.
bool enabled(QWidget &page, const char *name)
{
    return control<QWidget>(page, name)->isEnabled();
}

// Names the job, gives it a source selection and saves it as a new job, then reads the stored
// schedule back by that name, so a test checks what the store kept rather than what the pages
// still hold.
cJobSchedule saveNew(test::JobPagesFixture &window, const QString &name)
{
    window.name.setJobName(name);
    window.source.ReplaceSelection({QStringLiteral("/home/* /SUBDIR")});
    EditorStore().SaveNew(window.values());
    return *cJobStore().GetSchedule(name, true);
}

// The page's values with another kind chosen.
void choose(ctrlBackupDestination &page, DestinationKind kind)
{
    // Going through values and setValues leaves every other field of the page as it was, so only
    // the kind changes.
    DestinationValues values = page.values();
    values.kind = kind;
    page.setValues(values);
}

// The page's problem: its text and the name of the box it points at.
std::optional<std::pair<QString, QString>> problemOf(const ctrlBackupDestination &page)
{
    // The check runs on the page's current values; a passing check gives nullopt here.
    const CheckResult problem = checkDestination(page.values());
    if (!problem)
        return std::nullopt;
    // The problem names its box by id; the page maps that id to its own widget, and the pair
    // carries an empty name when the page has no widget for it.
    QWidget *box = page.boxOf(problem->box);
    return std::make_pair(problem->text, box ? box->objectName() : QString());
}

} // namespace

// Each row gives destination values and the problem expected for them, with ProblemBox::None
// meaning the values pass. Host, user and folder are refused when blank after trimming ("  ", "
// "), while " p " passes as a password. A port must lie in 1..65535, so "0" and "65536" fail and
// "65535" and "40000" pass.
TEST(DestinationPage, CheckTable)
{
    // text is also the trace label for a row, so passing rows carry an empty text.
    struct Case
    {
        DestinationValues values;
        ProblemBox box;
        QString text;
        bool moveFocus = false;
    };
    // Builds an FTP destination from the four fields under test, with the fifth field left empty.
    const auto ftp = [](QString host, QString port, QString user, QString password) {
        DestinationValues v;
        v.kind = DestinationKind::FtpServer;
        v.ftp = {host, port, user, password, QString()};
        return v;
    };
    // Default-constructed values are checked as a folder destination, as the first row shows with
    // a folder of three spaces.
    DestinationValues folder, cd, removable, cdWithWriter, removableWithDisk, ownSize;
    folder.DestFolder = QStringLiteral("   ");
    cd.kind = DestinationKind::CdDvd;
    removable.kind = DestinationKind::RemovableDisk;
    // The comma expression copies the plain CD values first and then fills in the one field that
    // makes them pass.
    cdWithWriter = cd, cdWithWriter.CDBurnerDrive = "/dev/sr0";
    removableWithDisk = removable, removableWithDisk.RemovableDrive = "/media/ann/STICK";
    ownSize.DestFolder = "/b";
    // An own part size of 10 KB, below the 64 KB floor, on an otherwise valid folder destination.
    ownSize.splitFolder = {true, false, SplitCode::Other, "10", SplitMetric::KB};
    // Built from the CD values that already pass, so the only thing wrong is the CD split.
    DestinationValues cdOwnSize = cdWithWriter;
    cdOwnSize.splitCD = ownSize.splitFolder;
    // No writer is chosen in either case, but while the scan is still running the message asks the
    // user to wait instead of choosing another destination.
    DestinationValues cdLooking = cd;
    cdLooking.lookingForWriters = true;
    const Case cases[] = {
        {folder, ProblemBox::DestFolder, "Please input destination folder."},
        {ftp("  ", "21", "u", "p"), ProblemBox::FTPHost, "Please input FTP host.", true},
        {ftp("h", "", "u", "p"), ProblemBox::FTPPort, "Please input FTP port number.", true},
        {ftp("h", "21", " ", "p"), ProblemBox::FTPUser, "Please input FTP user ID.", true},
        {ftp("h", "21", "u", ""), ProblemBox::FTPPassword, "Please input FTP user password.", true},
        {ftp("h", "0", "u", "p"), ProblemBox::FTPPort,
         "Please input a port number from 1 to 65535.", true},
        {ftp("h", "65536", "u", "p"), ProblemBox::FTPPort,
         "Please input a port number from 1 to 65535.", true},
        {ftp("h", "65535", "u", " p "), ProblemBox::None, ""},
        {ftp("h", "40000", "u", "p"), ProblemBox::None, ""},
        {cd, ProblemBox::CDWriter,
         "No CD/DVD writer is chosen. Please choose another destination."},
        {cdLooking, ProblemBox::CDWriter,
         "Still looking for CD/DVD writers. Please try again in a moment."},
        {cdWithWriter, ProblemBox::None, ""},
        {removable, ProblemBox::RemovableDrive,
         "No removable disk is chosen. Please plug one in and open this window again, or choose "
         "another destination."},
        {removableWithDisk, ProblemBox::None, ""},
        {ownSize, ProblemBox::FolderSplit, "Please input a part size of at least 64 KB.", true},
        {cdOwnSize, ProblemBox::CDSplit, "Please input a part size of at least 64 KB.", true},
    };
    for (const Case &c : cases) {
        const auto problem = checkDestination(c.values);
        // Labels any failure inside this iteration with the row's expected text.
        SCOPED_TRACE(c.text.toStdString());
        if (c.box == ProblemBox::None) {
            EXPECT_FALSE(problem.has_value());
            continue;
        }
        // ASSERT leaves the whole test when no problem came back, so the lines below never read an
        // empty optional.
        ASSERT_TRUE(problem.has_value());
        // Every problem checkDestination reports belongs to the destination page.
        EXPECT_EQ(problem->page, JobPage::Destination);
        EXPECT_EQ(problem->box, c.box);
        EXPECT_EQ(problem->text, c.text);
        // The folder box keeps the focus where it is: the message points at it only.
        EXPECT_EQ(problem->moveFocus, c.moveFocus);
    }
}

TEST(DestinationPage, NewPageListsTheFirstWriterAndTheRemovableDisks)
{
    // Three writers, the last a stdio: image pseudo-drive, to show which one a new page picks.
    FakeDiscBurner burner;
    burner.setWriters({BurnerDevice("Vendor One", "/dev/sr0"),
                       BurnerDevice("Vendor Two", "/dev/sr1"),
                       BurnerDevice("Image file", "stdio:/tmp/disc.iso")});
    // Two volumes, the second without a label, are handed to the fixture along with the fake's
    // writers.
    test::JobPagesFixture window({{"/media/ann/STICK", "STICK"}, {"/media/ann/CARD", ""}},
                                 burner.writers());
    ctrlBackupDestination &page = window.destination;
    auto *writers = control<QComboBox>(page, "cmbCDBurnerDrive");
    EXPECT_EQ(writers->count(), 1); // only the first writer is offered
    // The combo shows vendor and device joined by a comma, while the values keep only the device
    // path.
    EXPECT_EQ(writers->currentText(), QStringLiteral("Vendor One,/dev/sr0"));
    EXPECT_EQ(page.values().CDBurnerDrive, QStringLiteral("/dev/sr0"));
    auto *removable = control<QComboBox>(page, "cmbRemovable");
    // Both volumes are listed, including the one with an empty label.
    EXPECT_EQ(removable->count(), 2);
    EXPECT_EQ(page.values().kind, DestinationKind::Folder);
    EXPECT_EQ(page.values().ftp.FTPPortNum, QStringLiteral("21"));
    EXPECT_TRUE(enabled(page, "optCD"));
    EXPECT_TRUE(enabled(page, "optRemovable"));

    // A path below a mounted volume is stored as the volume itself: "/media/ann/STICK/backups"
    // comes back as "/media/ann/STICK".
    DestinationValues values = page.values();
    values.RemovableDrive = QStringLiteral("/media/ann/STICK/backups");
    page.setValues(values);
    EXPECT_EQ(page.values().RemovableDrive, QStringLiteral("/media/ann/STICK"));

    choose(page, DestinationKind::FtpServer);
    // The page must be shown before isVisible can be true for any of its frames.
    page.show();
    EXPECT_TRUE(control<QWidget>(page, "frDestFtp")->isVisible());
    EXPECT_FALSE(control<QWidget>(page, "frDestFolder")->isVisible());
    EXPECT_FALSE(control<QWidget>(page, "chkTestB4Write")->isVisible());

    // A pseudo-drive alone is a writer like any other.
    test::JobPagesFixture image({}, {BurnerDevice("Image file", "stdio:/tmp/disc.iso")});
    // With the image pseudo-drive as the only writer, it is the writer chosen.
    EXPECT_EQ(image.destination.values().CDBurnerDrive, QStringLiteral("stdio:/tmp/disc.iso"));
    // With no volumes given, the removable-disk option is disabled.
    EXPECT_FALSE(enabled(image.destination, "optRemovable"));

    // A fixture with no writers disables the CD option and explains why in its tooltip; the page
    // with writers has no tooltip at all.
    test::JobPagesFixture bare;
    EXPECT_FALSE(enabled(bare.destination, "optCD"));
    EXPECT_EQ(control<QRadioButton>(bare.destination, "optCD")->toolTip(),
              QStringLiteral("No CD/DVD writer was found on this computer."));
    EXPECT_TRUE(control<QRadioButton>(page, "optCD")->toolTip().isEmpty());
    // setValues still accepts the CD kind while its option is disabled.
    choose(bare.destination, DestinationKind::CdDvd); // a stored CD/DVD job still shows its kind
    EXPECT_EQ(bare.destination.values().kind, DestinationKind::CdDvd);
    // Such a page has no writer chosen, so the destination check reports a problem.
    ASSERT_TRUE(problemOf(bare.destination).has_value());
}

// The own size set in the folder's split dialog is checked as part of the destination, and the
// problem points at the button that opens that dialog.
TEST(DestinationPage, AnOwnPartSizeIsCheckedWithTheDestination)
{
    test::JobPagesFixture window;
    window.destination.setDestFolder(QStringLiteral("/backup"));
    frmSplit &split = window.destination.SplitFolderWindow();
    split.setSplit(1);
    split.setSizeIndex(frmSplit::OtherIndex);
    split.setOtherSize(QStringLiteral("10"));
    const auto problem = problemOf(window.destination);
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->first, QStringLiteral("Please input a part size of at least 64 KB."));
    EXPECT_EQ(problem->second, QStringLiteral("cmdFolderSplit"));
    // 64 KB is the floor itself and passes.
    split.setOtherSize(QStringLiteral("64"));
    EXPECT_FALSE(problemOf(window.destination).has_value());
    split.setOtherSize(QStringLiteral("10"));
    // Once a listed size is chosen, the 10 typed into the own-size box no longer counts.
    split.setSizeIndex(2); // a listed size: the own size is not used
    EXPECT_FALSE(problemOf(window.destination).has_value());
}

// The real program's windows look for the machine's writers off the window's thread; writers a
// test gives are asked for as the test says.
TEST(WindowServices, TheMachinesWritersAreLookedForInTheBackground)
{
    // Default window services use the machine's writers, which are scanned in the background.
    EditorServices machine = windowServices();
    EXPECT_TRUE(destinationServices(machine).writersInBackground);
    EditorServices given = windowServices();
    // Replacing the writer list with the test's own function turns the background scan off.
    given.writers = [] {
        return QList<BurnerDevice>{};
    };
    EXPECT_FALSE(destinationServices(given).writersInBackground);
}

// The writers function blocks on a shared future until the test releases it, so the page can be
// seen while its scan is still running. The last field of the services turns the background scan
// on.
TEST(DestinationPage, WritersLookedForInTheBackground)
{
    test::ScriptedPrompts prompts;
    test::FakeRemovableVolumes volumes;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const DestinationServices services{prompts,
                                       volumes,
                                       [released] {
                                           // The lambda captures the shared_future by value, so it
                                           // can wait on it from whatever thread runs the scan.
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
    // The spy is attached before the scan is released, so the signal cannot be emitted before it
    // is counted.
    QSignalSpy found(&page, &ctrlBackupDestination::writersFound);
    DestinationValues stored = page.values();
    stored.kind = DestinationKind::CdDvd;
    // The stored job names the very writer the scan will later find.
    stored.CDBurnerDrive = QStringLiteral("stdio:/tmp/disc.iso"); // a stored job's writer
    page.setValues(stored);
    EXPECT_TRUE(page.LookingForWriters());
    // The CD option stays disabled until the scan has answered.
    EXPECT_FALSE(enabled(page, "optCD"));
    release.set_value();
    // Waits until writersFound has been emitted exactly once.
    ASSERT_TRUE(test::waitFor([&found] { return found.count() == 1; }));
    EXPECT_FALSE(page.LookingForWriters());
    EXPECT_TRUE(enabled(page, "optCD"));
    // The found writer matches the stored one, so the combo shows it with its vendor and without a
    // not-present mark.
    EXPECT_EQ(control<QComboBox>(page, "cmbCDBurnerDrive")->currentText(),
              QStringLiteral("Image file,stdio:/tmp/disc.iso"));
    EXPECT_FALSE(problemOf(page).has_value());
}

TEST(DestinationPage, PortBoxTakesDigitsOnly)
{
    test::JobPagesFixture window;
    auto *port = control<QLineEdit>(window.destination, "txtPortNum");
    port->clear();
    // Only digits get into the box: "6a5-5x3 5" leaves 6, 5, 5, 3 and 5, which gives "65535".
    QTest::keyClicks(port, QStringLiteral("6a5-5x3 5"));
    EXPECT_EQ(port->text(), QStringLiteral("65535"));
}

TEST(DestinationPage, WhatEachKindSaves)
{
    // Made with its default home handling, unlike the Home::Leave tree further down, and kept for
    // all four saves below.
    test::TempTree home;
    {
        // Folder, split at an own size.
        test::JobPagesFixture window;
        window.destination.setDestFolder(QStringLiteral("/backup"));
        frmSplit &split = window.destination.SplitFolderWindow();
        split.setSplit(1);
        split.setSizeIndex(frmSplit::OtherIndex);
        split.setOtherSize(QStringLiteral("100"));
        // Metric index 2 turns the 100 into megabytes, which is why the job holds 100 * 1024 *
        // 1024 = 104857600 bytes.
        split.setMetricIndex(2);
        const cBackupJob job = saveNew(window, QStringLiteral("folder")).Job();
        EXPECT_EQ(job.DestinationKind(), DestinationKind::Folder);
        EXPECT_EQ(job.DestinationPath(), QStringLiteral("/backup"));
        EXPECT_EQ(job.SplitCode(), SplitCode::Other);
        EXPECT_EQ(job.SplitBytes(), 100 * 1024 * 1024);
    }
    {
        test::JobPagesFixture window;
        DestinationValues values = window.destination.values();
        values.kind = DestinationKind::FtpServer;
        values.ftp.FTPHost = QStringLiteral("ftp.example.net");
        values.ftp.FTPUserID = QStringLiteral("ann");
        values.ftp.FTPPassword = QStringLiteral(" pass word ");
        values.ftp.FTPFolder = QStringLiteral("backups/");
        window.destination.setValues(values);
        // No port was typed, so the default "21" is saved. The password's inner and outer spaces
        // are kept, and the job reports AvailableSpace although this window set no split.
        const cBackupJob job = saveNew(window, QStringLiteral("ftp")).Job();
        EXPECT_EQ(job.DestinationKind(), DestinationKind::FtpServer);
        EXPECT_EQ(job.FTPPortNum(), QStringLiteral("21"));
        EXPECT_EQ(job.FTPPassword(), QStringLiteral(" pass word "));
        EXPECT_EQ(job.SplitCode(), SplitCode::AvailableSpace);
    }
    {
        // The image pseudo-drive as the only writer, so choosing the CD kind picks it.
        test::JobPagesFixture window({}, {BurnerDevice("Image file", "stdio:/tmp/x.iso")});
        choose(window.destination, DestinationKind::CdDvd);
        window.destination.AdvancedCDWindow().setEraseCD(1);
        window.destination.SplitCDWindow().setSplit(1);
        window.destination.SplitCDWindow().setAvailableSpace(true);
        const cBackupJob job = saveNew(window, QStringLiteral("cd")).Job();
        EXPECT_EQ(job.CDBurnerDrive(), QStringLiteral("stdio:/tmp/x.iso"));
        // The erase setting 1 from the advanced CD dialog is stored as the string "1".
        EXPECT_EQ(job.EraseCD(), QStringLiteral("1"));
        EXPECT_EQ(job.SplitCode(), SplitCode::AvailableSpace);
    }
    {
        // A single labelled volume, which choosing the removable kind takes as the destination
        // path.
        test::JobPagesFixture window(std::vector<RemovableVolume>{{"/media/ann/STICK", "STICK"}});
        choose(window.destination, DestinationKind::RemovableDisk);
        const cBackupJob job = saveNew(window, QStringLiteral("removable")).Job();
        EXPECT_EQ(job.DestinationKind(), DestinationKind::RemovableDisk);
        EXPECT_EQ(job.DestinationPath(), QStringLiteral("/media/ann/STICK"));
    }
}

TEST(SplitDialog, EnabledStatesAndOtherSizes)
{
    // Runs the same steps on the folder dialog (false) and the CD dialog (true). They differ only
    // in whether the available-space option can be used.
    for (const bool cd : {false, true}) {
        frmSplit dialog(cd);
        // With splitting off, the split box is the only enabled control.
        EXPECT_TRUE(enabled(dialog, "chkSplit"));
        for (const char *name : {"optSplitFixedSize", "optSplitAvailSpace", "cmbSplitSize",
                                 "txtOtherSize", "cmbSizeMetric", "lblOtherSize"})
            EXPECT_FALSE(enabled(dialog, name)) << name;
        // Ticking the box chooses the fixed size, and only the CD dialog enables the
        // available-space option.
        dialog.setSplit(1);
        EXPECT_TRUE(dialog.FixedSize());
        EXPECT_TRUE(enabled(dialog, "cmbSplitSize"));
        EXPECT_EQ(enabled(dialog, "optSplitAvailSpace"), cd);
        EXPECT_FALSE(enabled(dialog, "txtOtherSize"));
        // Choosing the own-size entry enables its text box, and the metric starts at index 1.
        dialog.setSizeIndex(frmSplit::OtherIndex);
        EXPECT_TRUE(enabled(dialog, "txtOtherSize"));
        EXPECT_EQ(dialog.MetricIndex(), 1);
        // A listed size needs no metric, so the metric combo is disabled.
        dialog.setSizeIndex(3);
        EXPECT_FALSE(enabled(dialog, "cmbSizeMetric"));
        if (cd) {
            // The available space and a listed size exclude each other: choosing one disables the
            // size combo, and choosing the fixed size again enables it.
            dialog.setAvailableSpace(true);
            EXPECT_FALSE(enabled(dialog, "cmbSplitSize"));
            dialog.setFixedSize(true);
            EXPECT_TRUE(enabled(dialog, "cmbSplitSize"));
        }
        // Unticking clears both options, and ticking again chooses the fixed size once more.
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
    // Letters are dropped in the own-size box as they are in the port box: "6x4" gives "64".
    QTest::keyClicks(control<QLineEdit>(dialog, "txtOtherSize"), QStringLiteral("6x4"));
    EXPECT_EQ(dialog.OtherSize(), QStringLiteral("64"));

    struct Case
    {
        QString size;
        SplitMetric metric;
        bool ok;
    };
    // The floor is 64 KB, that is 65536 bytes, so 65535 bytes and 63 KB fail. 8796093022208 is
    // 2^43, and 2^43 MB would be 2^63 bytes, one past the largest signed 64-bit value, so one less
    // is the largest size that passes. Twenty digits fail even in bytes.
    constexpr auto B = SplitMetric::Bytes, K = SplitMetric::KB, M = SplitMetric::MB;
    const Case sizes[] = {{"", K, false},
                          {"65535", B, false},
                          {"65536", B, true},
                          {"63", K, false},
                          {"64", K, true},
                          {"1", M, true},
                          {"0", M, false},
                          {"8796093022207", M, true},
                          {"8796093022208", M, false},
                          {"99999999999999999999", B, false}};
    // A row is ok when otherSizeProblem has nothing to report; a failure prints the size and the
    // metric as a number.
    for (const Case &c : sizes)
        EXPECT_EQ(!otherSizeProblem(c.size, c.metric).has_value(), c.ok)
            << c.size.toStdString() << " " << toInt(c.metric);
}

TEST(AdvancedCDDialog, StartsFromItsInitialState)
{
    // A fresh dialog starts with burn and multiple sessions on and with erase and finalize off.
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
    // With the time stamp off, every option, combo and label is disabled.
    frmTimeStamp dialog;
    for (const char *name : {"optKeepAll", "optKeepVersion", "optKeepDays", "cmbHowMany",
                             "cmbHowLong", "lblTimestamp1", "lblTimestamp2"})
        EXPECT_FALSE(enabled(dialog, name)) << name;
    // Turning the time stamp on enables the options and chooses KeepAll, and cmbHowMany stays
    // disabled until KeepVersion is chosen.
    dialog.setTimeStamp(1);
    EXPECT_TRUE(dialog.KeepAll());
    EXPECT_TRUE(enabled(dialog, "optKeepDays"));
    EXPECT_FALSE(enabled(dialog, "cmbHowMany"));
    dialog.setKeepVersion(true);
    EXPECT_TRUE(enabled(dialog, "cmbHowMany"));
    EXPECT_FALSE(enabled(dialog, "cmbHowLong"));
    // Each keep option enables only its own combo: choosing KeepDays disables cmbHowMany and
    // enables cmbHowLong.
    dialog.setKeepDays(true);
    dialog.setHowLong(4);
    EXPECT_FALSE(enabled(dialog, "cmbHowMany"));
    EXPECT_TRUE(enabled(dialog, "cmbHowLong"));
    // Turning the time stamp off and on again keeps the chosen option and its value of 4.
    dialog.setTimeStamp(0);
    EXPECT_FALSE(enabled(dialog, "cmbHowLong"));
    dialog.setTimeStamp(1);
    EXPECT_TRUE(dialog.KeepDays());
    EXPECT_EQ(dialog.HowLong(), 4);

    // No option chosen: ticking the box chooses the first, as the job will store it.
    frmTimeStamp none;
    // Clearing the only option that was chosen leaves none chosen.
    none.setKeepAll(false);
    ASSERT_FALSE(none.KeepAll() || none.KeepVersion() || none.KeepDays());
    none.setTimeStamp(1);
    EXPECT_TRUE(none.KeepAll());
}

TEST(MethodPage, MethodsLevelsAndTheTimeStampButton)
{
    // For each method index: the type label, the time-stamp button's text and enabled state, and
    // the three ratings the page reports.
    struct Case
    {
        int method;
        QString name, button;
        bool buttonEnabled;
        std::array<int, 3> ratings;
    };
    // The rows run 0, 2, 1, 3. Only Copy (0) and Full (1) enable the time-stamp button.
    const Case cases[] = {
        {0, "Copy Backup", "Time Stamp...", true, {4, 1, 4}},
        {2, "Differential Backup", "(no time stamp)", false, {2, 2, 2}},
        {1, "Full Backup", "Time Stamp...", true, {4, 1, 3}},
        {3, "Incremental Backup", "(no time stamp)", false, {1, 4, 1}},
    };
    // On the XP code a new page starts on method 1 at compression level 4 with shadow copy on.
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

    // On Code7 shadow copy starts off and its box is disabled, yet setShadowCopy still sets it.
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
    // One row per password pair, with the message expected and the name of the box it points at.
    struct Case
    {
        bool secured;
        QString first, second;
        QString text; // empty: passes
        QString box;
    };
    // A password that is blank after trimming is refused at the first box. The pair is compared
    // exactly, so a trailing space or a change of case fails at the second box, while " pw " typed
    // twice passes with its spaces.
    const Case cases[] = {
        {false, "", "x", "", ""},
        {true, "  ", "  ", "Please input password.", "txtPassword1"},
        {true, "pw", "pw ", "Both passwords are not the same.", "txtPassword2"},
        {true, "pw", "PW", "Both passwords are not the same.", "txtPassword2"},
        {true, " pw ", " pw ", "", ""},
    };
    for (const Case &c : cases) {
        // A fresh fixture for each row, so no row inherits another row's state.
        test::JobPagesFixture window;
        ctrlBackupMethod2 &page = window.encryption;
        page.setSecured(c.secured);
        control<QLineEdit>(page, "txtPassword1")->setText(c.first);
        control<QLineEdit>(page, "txtPassword2")->setText(c.second);
        const CheckResult problem = checkPasswords(page.values());
        // Empty text and empty box name stand for a pair that passes.
        EXPECT_EQ(problem ? problem->text : QString(), c.text);
        EXPECT_EQ(problem ? page.boxOf(problem->box)->objectName() : QString(), c.box);
    }

    test::JobPagesFixture window;
    ctrlBackupMethod2 &page = window.encryption;
    page.show();
    // The encryption frame is hidden on a new page and shown once method 3 is chosen.
    EXPECT_FALSE(control<QGroupBox>(page, "frEncryption")->isVisible());
    page.setEncryptionMethod(3);
    EXPECT_TRUE(control<QGroupBox>(page, "frEncryption")->isVisible());
    EXPECT_EQ(control<QLabel>(page, "lblSecurityLevel")->text(),
              QStringLiteral("AES 192-bit (Winzip 9)"));
    // Setting method 0 leaves the slider at position 3.
    page.setEncryptionMethod(0);
    EXPECT_EQ(page.EncryptionMethod(), 0);
    EXPECT_EQ(control<QSlider>(page, "sldSecurityLevel")->value(), 3);

    page.setSelfRestorable(true);
    auto *slider = control<QSlider>(page, "sldSecurityLevel");
    window.validation.shown.clear();
    // Without a drag, each move onto 2 or 3 warns at once and a move to 1 adds nothing, so these
    // four moves give two warnings.
    for (const int position : {1, 2, 3, 1})
        slider->setValue(position);
    ASSERT_EQ(window.validation.shown.size(), 2u);
    // One drag over every AES step warns once, when the slider is let go.
    slider->setSliderDown(true);
    for (const int position : {2, 3, 4})
        slider->setValue(position);
    EXPECT_EQ(window.validation.shown.size(), 2u);
    slider->setSliderDown(false);
    EXPECT_EQ(window.validation.shown.size(), 3u);
    // A drag that ends where it began warns of nothing new.
    slider->setSliderDown(true);
    slider->setValue(1);
    slider->setValue(4);
    slider->setSliderDown(false);
    EXPECT_EQ(window.validation.shown.size(), 3u);
    slider->setValue(1);
    // The first warning recorded carries the self-restore message.
    EXPECT_EQ(window.validation.shown[0].text,
              QStringLiteral("AES encryption is not supported in Self-Restorable Backup."));

    // The pair is refused at Save, whatever order the pages were changed in.
    page.setEncryptionMethod(4);
    // Here the encryption is chosen before self-restore, the opposite order to the slider steps
    // above.
    window.method.setSelfRestore(1);
    EXPECT_TRUE(checkSelfRestore(window.method.values(), page.values()).has_value());
    page.setEncryptionMethod(1);
    EXPECT_FALSE(checkSelfRestore(window.method.values(), page.values()).has_value());
}

TEST(DestinationPage, OnlyTheCDSplitOffersTheAvailableSpace)
{
    // One writer, so the CD kind can be chosen and its split button used.
    test::JobPagesFixture window({}, {BurnerDevice("Writer", "/dev/sr0")});
    ctrlBackupDestination &page = window.destination;
    page.show();
    const struct
    {
        DestinationKind kind;
        const char *button;
        bool offered;
    } cases[] = {{DestinationKind::Folder, "cmdFolderSplit", false},
                 {DestinationKind::CdDvd, "cmdCDSplit", true}};
    for (const auto &c : cases) {
        choose(page, c.kind);
        // The click opens the dialog and returns while it stays open, so its controls can be
        // changed from here.
        QTest::mouseClick(control<QPushButton>(page, c.button), Qt::LeftButton);
        frmSplit &dialog =
            c.kind == DestinationKind::Folder ? page.SplitFolderWindow() : page.SplitCDWindow();
        ASSERT_TRUE(dialog.isVisible()) << c.button;
        auto *split = control<QCheckBox>(dialog, "chkSplit");
        split->setChecked(true);
        EXPECT_EQ(enabled(dialog, "optSplitAvailSpace"), c.offered) << c.button;
        // Accepting closes the dialog before the next kind is tried.
        dialog.accept();
    }
}

TEST(DestinationPage, EachKindsCaption)
{
    test::JobPagesFixture window({{"/media/ann/STICK", "STICK"}},
                                 {BurnerDevice("Writer", "/dev/sr0")});
    const std::pair<DestinationKind, QString> captions[] = {
        {DestinationKind::Folder, "Folder"},
        {DestinationKind::FtpServer, "FTP server"},
        {DestinationKind::CdDvd, "CD/DVD"},
        {DestinationKind::RemovableDisk, "Removable disk"},
    };
    for (const auto &[kind, caption] : captions) {
        choose(window.destination, kind);
        // Each kind's caption comes from the page after that kind is chosen.
        EXPECT_EQ(window.destination.BackupDestination(), caption);
    }
}

// Cancel and Escape leave the folder box as it was; OK takes the chosen folder.
TEST(DestinationPage, ACancelledFolderBrowseKeepsTheBox)
{
    // Home::Leave, and the folders the picker picks are made inside this tree.
    test::TempTree tree(test::TempTree::Home::Leave);
    tree.folder(QStringLiteral("chosen"));
    tree.folder(QStringLiteral("other"));
    test::JobPagesFixture window;
    ctrlBackupDestination &page = window.destination;
    page.show();
    // A typed folder that no browse chose, to see whether a cancelled browse overwrites it.
    page.setDestFolder(QStringLiteral("/typed"));
    // Clicks Browse and picks a folder in the page's picker. EXPECT is used here because ASSERT
    // only works in functions returning void; the caller asserts on the picker returned.
    const auto browse = [&page, &tree](const char *folder) {
        QTest::mouseClick(control<QPushButton>(page, "cmdChooseFolder"), Qt::LeftButton);
        kit::frmSelectFolder2 *picker = page.FolderPicker();
        EXPECT_NE(picker, nullptr);
        if (picker)
            picker->PickFolder(tree.path(QLatin1String(folder)));
        return picker;
    };
    kit::frmSelectFolder2 *picker = browse("chosen");
    ASSERT_NE(picker, nullptr);
    // Escape hides the picker and leaves the typed folder in place.
    QTest::keyClick(picker, Qt::Key_Escape);
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(page.DestFolder(), QStringLiteral("/typed"));
    // The later browses click on the picker pointer from the first browse, so the test relies on
    // the page reusing one picker.
    browse("other");
    QTest::mouseClick(control<QPushButton>(*picker, "cmdCancel"), Qt::LeftButton);
    EXPECT_EQ(page.DestFolder(), QStringLiteral("/typed"));
    browse("chosen");
    // Only OK writes the picked folder into the box.
    QTest::mouseClick(control<QPushButton>(*picker, "cmdOK"), Qt::LeftButton);
    EXPECT_EQ(page.DestFolder(), tree.path(QStringLiteral("chosen")));
}

// A stored job's writer or removable disk that is not there now is shown as not present and
// kept, so the job can still be edited and saved.
TEST(DestinationPage, AStoredDeviceThatIsNotThereIsKept)
{
    // One machine with nothing plugged in and one with a different writer and volume; neither has
    // the stored devices.
    const struct
    {
        const char *what;
        std::vector<RemovableVolume> volumes;
        QList<BurnerDevice> writers;
    } machines[] = {
        {"nothing plugged in", {}, {}},
        {"other devices", {{"/media/ann/CARD", "CARD"}}, {BurnerDevice("Other", "/dev/sr1")}},
    };
    for (const auto &machine : machines) {
        SCOPED_TRACE(machine.what);
        test::JobPagesFixture window(machine.volumes, machine.writers);
        ctrlBackupDestination &page = window.destination;
        DestinationValues cd = page.values();
        cd.kind = DestinationKind::CdDvd;
        // /dev/sr9 is not among the writers found, yet it is kept in the values, shown marked as
        // not present, and passes the check.
        cd.CDBurnerDrive = QStringLiteral("/dev/sr9");
        page.setValues(cd);
        EXPECT_EQ(page.values().CDBurnerDrive, QStringLiteral("/dev/sr9"));
        EXPECT_EQ(control<QComboBox>(page, "cmbCDBurnerDrive")->currentText(),
                  QStringLiteral("/dev/sr9 (not present)"));
        EXPECT_FALSE(checkDestination(page.values()).has_value());

        DestinationValues removable = page.values();
        removable.kind = DestinationKind::RemovableDisk;
        // STICK is not among the volumes either, and it is kept in the same way.
        removable.RemovableDrive = QStringLiteral("/media/ann/STICK");
        page.setValues(removable);
        EXPECT_EQ(page.values().RemovableDrive, QStringLiteral("/media/ann/STICK"));
        EXPECT_EQ(control<QComboBox>(page, "cmbRemovable")->currentText(),
                  QStringLiteral("/media/ann/STICK (not present)"));
        EXPECT_FALSE(checkDestination(page.values()).has_value());
    }
}
