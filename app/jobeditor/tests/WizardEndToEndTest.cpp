// Jobs made in the wizard, run by the real qorBackup: for each kind of destination the wizard is
// driven offscreen to a stored job, the engine runs it, and the archive it leaves is read with
// the project's reader and tested with 7-Zip.

#include "jobeditor/wizard/frmNewBackupWizard.h"

#include "jobeditor/dialogs/frmSplit.h"
#include "jobeditor/pages/ctrlBackupDestination.h"
#include "jobeditor/pages/ctrlBackupMethod1.h"
#include "jobeditor/pages/ctrlBackupMethod2.h"
#include "jobeditor/pages/ctrlBackupSource.h"

#include "kit/tests/RecordingValidation.h"
#include "kit/tests/ScriptedPrompts.h"

#include "core/LaunchToken.h"
#include "job/cJobStore.h"
#include "zip/ZipReader.h"

#include "testsupport/EngineRuns.h"
#include "testsupport/FakeRemovableVolumes.h"
#include "testsupport/FtpTestServer.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/TempTree.h"
#include "testsupport/WaitFor.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::jobeditor;

namespace {

// Each test builds a job by clicking through frmNewBackupWizard offscreen, with scripted prompts,
// fake removable volumes and a chosen list of disc writers. It reads the saved job back from
// cJobStore, starts the engine executable on it as a separate process and checks the archive left
// behind. Made carries the per-test parts of that walk: how the destination page is filled,
// optional advanced steps and the writers offered. Every archive is read by zip::ZipReader for
// part count, per-file encryption and file names, then passed to sevenZipTests. Folder, FTP and
// disc destinations each get a test, and the folder test also covers split, AES and self-restoring
// archives.
struct Made
{
    // Fills the destination page; it runs after the source selection is set and before the Next
    // that leaves the page, where the destination check runs.
    std::function<void(ctrlBackupDestination &)> destination;
    std::function<void(frmNewBackupWizard &)> advanced; // none: saved from the short summary
    // Returned by the writers service in place of a device scan; left empty for folder and FTP
    // jobs.
    QList<BurnerDevice> writers;
};

// Drives a wizard through "Let me choose" over the tree's "src" folder and saves the job.
cBackupJob makeJob(const test::TempTree &tree, const QString &name, const Made &made)
{
    // Every service is replaced, so the wizard raises no real dialogs and sees no real drives:
    // prompts follow a script and validation messages are recorded.
    EditorServices services;
    services.prompts = std::make_unique<test::ScriptedPrompts>();
    auto validation = std::make_unique<test::RecordingValidation>();
    // A reference kept before ownership moves into services, so the last recorded message can be
    // printed when the job is not saved.
    const test::RecordingValidation &messages = *validation;
    services.validation = std::move(validation);
    services.volumes = std::make_shared<test::FakeRemovableVolumes>();
    // The lambda holds its own copy of the writers list, so it does not depend on made after
    // makeJob returns.
    services.writers = [writers = made.writers] {
        return writers;
    };
    frmNewBackupWizard wizard(std::move(services));
    wizard.show();
    const auto press = [&wizard](const char *button) {
        QTest::mouseClick(wizard.findChild<QPushButton *>(button), Qt::LeftButton);
    };
    // Let me choose routes Next through the source page, where the selection is replaced below; a
    // quick choice would skip that page.
    wizard.findChild<QRadioButton *>("optSourceChoose")->setChecked(true);
    press("cmdNext");
    QTest::keyClicks(wizard.findChild<QLineEdit *>("txtJobName"), name);
    press("cmdNext");
    // Together with the Next above, this passes the step after the name page and lands on the
    // source page.
    press("cmdNext");
    // The whole src folder with everything below it, the same line one click on that folder would
    // make.
    wizard.SourcePage().ReplaceSelection({tree.path("src") + QStringLiteral("/* /SUBDIR")});
    press("cmdNext");
    made.destination(wizard.DestinationPage());
    // Reaches the short summary; the destination check runs on the way in.
    press("cmdNext");
    if (made.advanced) {
        // Advanced leads from the short summary to step 7. made.advanced must leave the wizard on
        // step 7, so the four Nexts below reach 8, 9, 10 and the full summary 11.
        press("cmdAdvanced");
        made.advanced(wizard);
        for (int i = 0; i < 4; ++i)
            press("cmdNext");
    }
    // Finish saves the job; when a check refuses it, JobUpdated is false and the last recorded
    // validation message explains why.
    press("cmdFinish");
    EXPECT_TRUE(wizard.JobUpdated())
        << (messages.shown.empty() ? std::string("no message")
                                   : messages.shown.back().text.toStdString());
    // The job is read back from the store rather than taken from the wizard, so the test sees what
    // was written; a missing schedule gives a default-constructed job.
    return cJobStore().GetSchedule(name, true).value_or(cJobSchedule()).Job();
}

bool runBackup(const QString &jobName)
{
    QProcess engine;
    // Engine errors go to the test's stderr, and its standard output is discarded.
    engine.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    engine.setStandardOutputFile(QProcess::nullDevice());
    // No main window listens: the engine's waits for one are cut short.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORIN_ENGINE_WAIT_SCALE"), QStringLiteral("0.005"));
    engine.setProcessEnvironment(env);
    // Started as its own process with one argument: LaunchToken::value(), then an asterisk, then
    // the job name.
    engine.start(QStringLiteral(QORBACKUP_PATH),
                 {LaunchToken::value() + QLatin1Char('*') + jobName});
    // Polls up to 120000 ms for the process to end; a timeout or a crash returns false, and the
    // exit code itself is not checked.
    return test::waitFor([&engine] { return engine.state() == QProcess::NotRunning; }, 120000) &&
           engine.exitStatus() == QProcess::NormalExit;
}

// The archive's entries as the project's reader finds them after testing every one; empty when
// it cannot be read.
QStringList readArchive(const QString &path, const QString &password, zip::ZipEncryption encryption,
                        int parts = 1)
{
    zip::ZipReader reader;
    // An empty password means none is set; callers pass an empty QString for unencrypted archives.
    if (!password.isEmpty())
        reader.setPassword(password);
    // test() reads every entry, so a wrong password or damaged data fails here. The failure is
    // recorded, and the empty list returned also fails the caller's name comparison.
    if (reader.open(path) != zip::ZipResult::Success || reader.test() != zip::ZipResult::Success) {
        ADD_FAILURE() << path.toStdString() << ": " << reader.errorText().toStdString();
        return {};
    }
    EXPECT_EQ(reader.partCount(), parts) << path.toStdString();
    // Only file entries must carry the expected encryption; folder entries are not checked.
    for (const zip::ZipEntryInfo &entry : reader.entries())
        if (!entry.isDirectory)
            EXPECT_EQ(entry.encryption, encryption);
    QStringList names;
    // Names ending in / are folders and are skipped. Files lose their folder part and the list is
    // sorted, so src/sub/b.bin comes back as b.bin and the result matches Source::names whatever
    // order the archive stores.
    for (const QString &name : reader.entryNames())
        if (!name.endsWith(QLatin1Char('/')))
            names << QFileInfo(name).fileName();
    names.sort();
    return names;
}

// Holds the temporary tree with src/a.txt and src/sub/b.bin; names lists the file names an archive
// of src must hold, sorted as readArchive returns them.
struct Source
{
    test::TempTree tree;
    Source()
    {
        tree.file(QStringLiteral("src/a.txt"), "alpha");
        // 300000 bytes generated from a fixed seed, so every run writes the same content; the
        // split case's expected count of three parts depends on this file.
        QByteArray noise(300'000, '\0');
        quint32 x = 7;
        for (char &c : noise)
            c = char((x = x * 1103515245u + 12345u) >> 24);
        tree.file(QStringLiteral("src/sub/b.bin"), noise);
    }
    const QStringList names{"a.txt", "b.bin"};
};

} // namespace

TEST(WizardEndToEnd, FolderJobsPlainSplitAesAndSelfRestoring)
{
    Source s;
    // One destination folder shared by all four cases; each job has its own name, and its archive
    // path is taken from the saved job.
    const QString dest = s.tree.folder(QStringLiteral("dest"));
    struct Case
    {
        const char *name;
        std::function<void(frmNewBackupWizard &)> advanced;
        std::function<void(frmSplit &)> split;
        QString password;
        zip::ZipEncryption encryption;
        int parts;
        QString suffix;
    };
    const Case cases[] = {
        {"Plain", {}, {}, {}, zip::ZipEncryption::None, 1, ".zip"},
        {"Split",
         {},
         [](frmSplit &split) {
             split.setSplit(1);
             split.setSizeIndex(frmSplit::OtherIndex);
             split.setOtherSize("100");
             // A custom split size of 100 in the unit at index 1; with the large noise file the
             // engine must produce the three parts the case expects.
             split.setMetricIndex(1);
         },
         {},
         zip::ZipEncryption::None,
         3,
         ".zip"},
        {"Secret",
         [](frmNewBackupWizard &w) {
             w.MethodPage().setCompressionLevel(1);
             w.findChild<QPushButton *>("cmdNext")->click();
             // Method 4 is the one otherSummary describes as strong 256-bit AES, and every file
             // entry must then read as Aes256.
             w.EncryptionPage().setEncryptionMethod(4);
             // The password keeps its leading and trailing spaces; reading with the same string
             // shows they were stored unchanged.
             w.EncryptionPage().setPassword(" two words ");
         },
         {},
         " two words ",
         zip::ZipEncryption::Aes256,
         1,
         ".zip"},
        {"Selfrestoring",
         [](frmNewBackupWizard &w) {
             // Self-restore makes the archive end in .run instead of .zip, yet it must still open
             // as a zip with traditional encryption.
             w.MethodPage().setSelfRestore(1);
             w.findChild<QPushButton *>("cmdNext")->click();
             w.EncryptionPage().setEncryptionMethod(1);
             w.EncryptionPage().setPassword("zip");
         },
         {},
         "zip",
         zip::ZipEncryption::Traditional,
         1,
         ".run"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case name doubles as the job name, so each case saves a separate job.
        const QString name = QLatin1String(c.name);
        Made made;
        // Captures c by reference; it only runs inside makeJob, while c is still alive.
        made.destination = [&](ctrlBackupDestination &page) {
            page.setDestFolder(dest);
            if (c.split)
                c.split(page.SplitFolderWindow());
        };
        // The advanced steps: the method page's change, Next, then the encryption page's.
        if (c.advanced)
            made.advanced = [&](frmNewBackupWizard &w) {
                c.advanced(w);
                // The method page change plus one Next leaves the wizard on step 8, the encryption
                // page. The Previous below returns it to 7, as makeJob's four Nexts require.
                EXPECT_EQ(w.Step(), 8);
                w.findChild<QPushButton *>("cmdPrevious")->click(); // the loop presses Next 4x
            };
        const cBackupJob job = makeJob(s.tree, name, made);
        ASSERT_EQ(job.JobName(), name);
        ASSERT_TRUE(runBackup(name));
        // ArchiveFileName is the path the saved job names; the engine must have written exactly
        // that file.
        const QString archive = job.ArchiveFileName();
        EXPECT_TRUE(archive.endsWith(c.suffix)) << archive.toStdString();
        ASSERT_TRUE(QFileInfo::exists(archive)) << archive.toStdString();
        EXPECT_EQ(readArchive(archive, c.password, c.encryption, c.parts), s.names);
        // A second, independent reader must also accept the archive with the same password.
        EXPECT_TRUE(test::sevenZipTests(archive, c.password));
    }
}

TEST(WizardEndToEnd, FtpJobToALocalServer)
{
    Source s;
    test::FtpTestServer server;
    // A folder name containing a space checks that the path survives the upload unchanged.
    server.folder(QStringLiteral("off site"));
    Made made;
    made.destination = [&](ctrlBackupDestination &page) {
        // Destination index 1 is the one the FTP fields below belong to.
        page.setDestination(1);
        page.setFTPHost(server.host());
        page.setFTPPortNum(server.portText());
        page.setFTPUserID(server.user());
        page.setFTPPassword(server.password());
        page.setFTPFolder(QStringLiteral("off site/"));
    };
    const cBackupJob job = makeJob(s.tree, QStringLiteral("Offsite"), made);
    ASSERT_TRUE(runBackup(job.JobName()));
    const QStringList uploaded =
        QDir(server.path(QStringLiteral("off site"))).entryList(QDir::Files);
    // The upload folder must hold exactly one file, whatever name the engine gave it.
    ASSERT_EQ(uploaded.size(), 1);
    const QString archive = server.path(QStringLiteral("off site/")) + uploaded[0];
    EXPECT_EQ(readArchive(archive, {}, zip::ZipEncryption::None), s.names);
    EXPECT_TRUE(test::sevenZipTests(archive, {}));
}

TEST(WizardEndToEnd, DiscJobToAnImageFile)
{
    Source s;
    const QString image = s.tree.path(QStringLiteral("discs/disc.iso"));
    // Only the folder is made beforehand; the image file must come from the engine run.
    s.tree.folder(QStringLiteral("discs"));
    Made made;
    // The only writer offered is a file path behind a stdio: prefix, so the burn writes an image
    // file instead of a disc.
    made.writers = {BurnerDevice(QStringLiteral("Image file"), QStringLiteral("stdio:") + image)};
    made.destination = [](ctrlBackupDestination &page) {
        page.setDestination(2);
    };
    const cBackupJob job = makeJob(s.tree, QStringLiteral("Disc"), made);
    // The job stores the chosen writer's device string as given.
    ASSERT_EQ(job.CDBurnerDrive(), QStringLiteral("stdio:") + image);
    ASSERT_TRUE(runBackup(job.JobName()));
    ASSERT_TRUE(QFileInfo::exists(image));
    const QString copy = s.tree.path(QStringLiteral("copy.zip"));
    QProcess xorriso;
    // xorriso opens the image and extracts the job's archive from its /Disc folder into copy.zip.
    xorriso.start(QStringLiteral("xorriso"),
                  {"-no_rc", "-osirrox", "on", "-indev", QStringLiteral("stdio:") + image,
                   "-extract",
                   QStringLiteral("/Disc/") + QFileInfo(job.ArchiveFileName()).fileName(), copy});
    // Waits up to 30 seconds; the exit status is not checked, only that the copy exists.
    ASSERT_TRUE(xorriso.waitForFinished(30000));
    ASSERT_TRUE(QFileInfo::exists(copy));
    EXPECT_EQ(readArchive(copy, {}, zip::ZipEncryption::None), s.names);
    EXPECT_TRUE(test::sevenZipTests(copy, {}));
}
