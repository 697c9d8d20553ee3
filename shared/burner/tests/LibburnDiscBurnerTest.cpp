// The real burner on pseudo-drives: a file stands in for the disc, and an independent reader
// (xorriso) shows what the disc holds.

#include "burner/BurnerWait.h"
#include "burner/LibburnDiscBurner.h"
#include "testsupport/TempTree.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

using namespace quorin;

namespace {

// What one xorriso listing gave: ran stays false when xorriso timed out after 30 s, ended
// abnormally or exited non-zero, and files is then empty.
struct ReadResult
{
    bool ran = false;
    QStringList files;
};

// RockRidge reads the image as xorriso does by default; Joliet adds "-read_fs norock" so that Rock
// Ridge entries are ignored and the Joliet names show.
enum class Names { RockRidge, Joliet };

// The files of the disc's last session, as xorriso reads them (by their Rock Ridge names, or
// by their Joliet names as a reader without Rock Ridge sees them).
ReadResult discFiles(const QString &imageFile, Names names = Names::RockRidge)
{
    // -no_rc keeps xorriso from reading startup files, so a user's settings cannot change what the
    // listing prints.
    QStringList arguments{QStringLiteral("-no_rc")};
    if (names == Names::Joliet)
        arguments << QStringLiteral("-read_fs") << QStringLiteral("norock");
    // The "stdio:" prefix opens the plain file as a pseudo-drive, the same text the fixture gives
    // the burner; "-find / -type f" lists files only, so folders never appear in the result.
    arguments << QStringLiteral("-indev") << QStringLiteral("stdio:") + imageFile
              << QStringLiteral("-find") << QStringLiteral("/") << QStringLiteral("-type")
              << QStringLiteral("f");
    QProcess xorriso;
    xorriso.start(QStringLiteral("xorriso"), arguments);
    ReadResult result;
    if (!xorriso.waitForFinished(30000) || xorriso.exitStatus() != QProcess::NormalExit ||
        xorriso.exitCode() != 0)
        return result;
    result.ran = true;
    const QString out = QString::fromLocal8Bit(xorriso.readAllStandardOutput());
    // Each output line is one path, trimmed; a line wrapped in single quotes loses them, so
    // 'Quorin Backup/x' becomes Quorin Backup/x and a name with a blank matches the expected text.
    for (QString line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('\'')) && line.endsWith(QLatin1Char('\'')))
            line = line.mid(1, line.size() - 2);
        result.files << line;
    }
    // Sorted so that tests compare against fixed lists whatever order xorriso lists in, e.g.
    // "/Quorin Backup/Daily.z01" before "/Quorin Backup/Daily.zip".
    result.files.sort();
    return result;
}

// One file of the disc, extracted by xorriso.
QByteArray discFile(const QString &imageFile, const QString &discPath, const QString &scratch)
{
    // The tests reuse one scratch path, so removing it first keeps a failed extraction from
    // returning the bytes of a file extracted earlier.
    QFile::remove(scratch);
    QProcess xorriso;
    // "-osirrox on" lets xorriso copy a file out of the image onto the local disk, at the scratch
    // path.
    xorriso.start(QStringLiteral("xorriso"),
                  {QStringLiteral("-no_rc"), QStringLiteral("-osirrox"), QStringLiteral("on"),
                   QStringLiteral("-indev"), QStringLiteral("stdio:") + imageFile,
                   QStringLiteral("-extract"), discPath, scratch});
    if (!xorriso.waitForFinished(30000) || xorriso.exitCode() != 0)
        return {};
    QFile file(scratch);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// SHA-256 of the whole file, or an empty array when the file cannot be opened; a missing image
// therefore hashes the same before and after a burn.
QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

class LibburnDiscBurnerTest : public ::testing::Test
{
protected:
    // The image lives under disc/ in the temporary tree and is not created here; the folder is
    // made so that the burner can create the file. Any failure to load the library or select the
    // pseudo-drive stops the test before its body runs.
    void SetUp() override
    {
        image = tree.path(QStringLiteral("disc/disc.iso"));
        tree.folder(QStringLiteral("disc"));
        drive = QStringLiteral("stdio:") + image;
        ASSERT_TRUE(burner.isAvailable());
        ASSERT_TRUE(burner.selectWriter(drive));
    }

    // The default folder "backup" is why the expected disc paths read "/backup/..."; an empty
    // folder (passed as {}) puts the files at the root, as "/Job.zip" shows.
    BurnRequest request(const QStringList &files, const QString &folder = QStringLiteral("backup"))
    {
        BurnRequest r;
        r.files = files;
        r.folderName = folder;
        return r;
    }

    // Starts the burn and waits for it; the polls are kept.
    BurnerWaitResult burn(const BurnRequest &r)
    {
        if (!burner.startBurn(r))
            return BurnerWaitResult::Failed;
        return waitForJob();
    }

    BurnerWaitResult waitForJob()
    {
        // Waits with the fixture's clock and limits; every status BurnerWait reports goes into
        // polls, in order.
        BurnerWait wait(burner, clock, limits);
        return wait.waitForJob([this](const BurnerStatus &s) { polls.append(s); });
    }

    test::TempTree tree;
    QString image;
    QString drive;
    // Built with DriveScan::No; SetUp selects the pseudo-drive by its text instead.
    LibburnDiscBurner burner{{}, LibburnDiscBurner::DriveScan::No};
    SystemClock clock;
    BurnerWaitLimits limits{std::chrono::milliseconds(20), std::chrono::seconds(20),
                            std::chrono::seconds(60), std::chrono::seconds(10)};
    QList<BurnerStatus> polls;
};

} // namespace

// A burner given the drive text in its first argument lists the pseudo-drive last. Its display
// name is "Image file," plus the drive text, and driveTextOf turns it back into selectable text. A
// failed select, whether an unknown device or "stdio:" with no path, keeps the earlier selection.
TEST_F(LibburnDiscBurnerTest, ListsPseudoDrivesAndSelectsByDriveText)
{
    LibburnDiscBurner scanning({drive});
    const QList<BurnerDevice> writers = scanning.writers();
    ASSERT_FALSE(writers.isEmpty());
    const QString display = writers.constLast().displayName();
    EXPECT_EQ(display, QStringLiteral("Image file,") + drive);
    EXPECT_TRUE(scanning.selectWriter(BurnerDevice::driveTextOf(display)));
    EXPECT_EQ(scanning.selectedDriveText(), drive);
    EXPECT_FALSE(scanning.selectWriter(QStringLiteral("/dev/no-such-writer")));
    EXPECT_FALSE(scanning.selectWriter(QStringLiteral("stdio:")));
    EXPECT_EQ(scanning.selectedDriveText(), drive);
}

// An image file that does not exist yet reads as a blank, usable disc. A burner with nothing
// selected reports NoDisc and refuses a burn with an error text.
TEST_F(LibburnDiscBurnerTest, NewImageFileIsABlankDiscThatCanSimulate)
{
    const DiscMedia media = burner.media();
    EXPECT_EQ(media.status, DiscStatus::Blank);
    EXPECT_TRUE(media.usable());
    EXPECT_TRUE(media.canSimulate);
    EXPECT_GT(media.freeBytes, 0);

    LibburnDiscBurner unselected({}, LibburnDiscBurner::DriveScan::No);
    EXPECT_EQ(unselected.media().status, DiscStatus::NoDisc);
    EXPECT_FALSE(unselected.startBurn(request({tree.file(QStringLiteral("a.zip"), "a")})));
    EXPECT_FALSE(unselected.status().error.isEmpty());
}

// 70000 bytes of 'x' and "second part " (12 bytes) repeated 500 times, 6000 bytes.
TEST_F(LibburnDiscBurnerTest, BurnsTwoFilesIntoTheFolder)
{
    const QByteArray first(70000, 'x');
    const QByteArray second = QByteArray("second part ").repeated(500);
    const QString a = tree.file(QStringLiteral("local/Daily.zip"), first);
    const QString b = tree.file(QStringLiteral("local/Daily.z01"), second);

    ASSERT_EQ(burn(request({a, b}, QStringLiteral("Quorin Backup"))), BurnerWaitResult::Succeeded)
        << burner.status().error.toStdString();

    const BurnerStatus done = burner.status();
    EXPECT_TRUE(done.succeeded());
    EXPECT_EQ(done.state, static_cast<int>(BurnerState::Idle));
    // imageBytes counts the whole ISO image, so it exceeds the 76000 bytes of file content; at the
    // end all of it has been written.
    EXPECT_GT(done.imageBytes, qint64(first.size() + second.size()));
    EXPECT_EQ(done.bytesWritten, done.imageBytes);
    EXPECT_EQ(done.progressText(), QStringLiteral("Idle (Writing Stage)"));
    for (const BurnerStatus &poll : std::as_const(polls))
        EXPECT_LE(poll.bytesWritten, poll.imageBytes);

    // The disc holds both files under the chosen folder, with their local names and exactly their
    // local bytes.
    const ReadResult read = discFiles(image);
    ASSERT_TRUE(read.ran);
    EXPECT_EQ(read.files, QStringList({QStringLiteral("/Quorin Backup/Daily.z01"),
                                       QStringLiteral("/Quorin Backup/Daily.zip")}));
    const QString scratch = tree.path(QStringLiteral("scratch.bin"));
    EXPECT_EQ(discFile(image, QStringLiteral("/Quorin Backup/Daily.zip"), scratch), first);
    EXPECT_EQ(discFile(image, QStringLiteral("/Quorin Backup/Daily.z01"), scratch), second);

    // After one session the image reads as appendable and erasable.
    const DiscMedia after = burner.media();
    EXPECT_EQ(after.status, DiscStatus::Appendable);
    EXPECT_TRUE(after.erasable);
}

TEST_F(LibburnDiscBurnerTest, SecondSessionShowsEarlierFilesOnlyWhenImported)
{
    const struct
    {
        bool import;
        QStringList expected;
    } cases[] = {
        {true, {QStringLiteral("/backup/Mon.zip"), QStringLiteral("/backup/Tue.zip")}},
        {false, {QStringLiteral("/backup/Tue.zip")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.import);
        // Removing the image gives each case a blank disc; without it the second case would append
        // to the first case's two sessions.
        QFile::remove(image);
        const QString mon = tree.file(QStringLiteral("local/Mon.zip"), "monday");
        const QString tue = tree.file(QStringLiteral("local/Tue.zip"), "tuesday");
        // The first session writes Mon.zip; the second writes Tue.zip, and only an imported
        // previous session keeps Mon.zip visible in the last session's tree.
        ASSERT_EQ(burn(request({mon})), BurnerWaitResult::Succeeded);
        BurnRequest second = request({tue});
        second.importPreviousSession = c.import;
        ASSERT_EQ(burn(second), BurnerWaitResult::Succeeded) << burner.status().error.toStdString();
        const ReadResult read = discFiles(image);
        ASSERT_TRUE(read.ran);
        EXPECT_EQ(read.files, c.expected);
    }
}

TEST_F(LibburnDiscBurnerTest, SameNameInALaterSessionReplacesTheEarlierFile)
{
    const QString part = tree.file(QStringLiteral("local/Job.zip"), "old contents");
    ASSERT_EQ(burn(request({part})), BurnerWaitResult::Succeeded);
    // The local file is rewritten at the same path, so the second request (the same path) burns
    // the new, longer contents.
    tree.file(QStringLiteral("local/Job.zip"), "new contents, longer");
    BurnRequest again = request({part});
    again.importPreviousSession = true;
    ASSERT_EQ(burn(again), BurnerWaitResult::Succeeded) << burner.status().error.toStdString();

    // One entry, not two: the imported Job.zip is replaced by the new one of the same name.
    EXPECT_EQ(discFiles(image).files, QStringList{QStringLiteral("/backup/Job.zip")});
    EXPECT_EQ(
        discFile(image, QStringLiteral("/backup/Job.zip"), tree.path(QStringLiteral("scratch"))),
        QByteArray("new contents, longer"));
}

TEST_F(LibburnDiscBurnerTest, TestBurnLeavesTheImageUntouched)
{
    const QString part = tree.file(QStringLiteral("local/Job.zip"), QByteArray(50000, 'j'));
    // Runs once on a missing image (a blank disc) and once on an image that already holds one
    // session.
    for (const bool imageExists : {false, true}) {
        SCOPED_TRACE(imageExists);
        QFile::remove(image);
        if (imageExists) {
            ASSERT_EQ(burn(request({part})), BurnerWaitResult::Succeeded);
        }
        const QByteArray before = fileHash(image);
        const QFileInfo beforeInfo(image);

        // The test burn puts Other.zip at the root; nothing of it may reach the image.
        BurnRequest test =
            request({tree.file(QStringLiteral("local/Other.zip"), QByteArray(30000, 'o'))}, {});
        test.testMode = true;
        // Cleared so that the first poll belongs to this test burn and not to the session burned
        // just before.
        polls.clear();
        ASSERT_EQ(burn(test), BurnerWaitResult::Succeeded) << burner.status().error.toStdString();
        ASSERT_FALSE(polls.isEmpty());
        EXPECT_TRUE(polls.constFirst().progressText().endsWith(QStringLiteral(" (Testing Stage)")));

        // A test burn neither creates the image nor changes its bytes or size; an existing image
        // still lists only Job.zip.
        EXPECT_EQ(QFileInfo::exists(image), imageExists);
        EXPECT_EQ(fileHash(image), before);
        EXPECT_EQ(QFileInfo(image).size(), beforeInfo.size());
        if (imageExists) {
            EXPECT_EQ(discFiles(image).files, QStringList{QStringLiteral("/backup/Job.zip")});
        }
    }
}

TEST_F(LibburnDiscBurnerTest, EraseLeavesTheDiscBlank)
{
    ASSERT_EQ(burn(request({tree.file(QStringLiteral("local/Job.zip"), "data")})),
              BurnerWaitResult::Succeeded);
    ASSERT_EQ(burner.media().status, DiscStatus::Appendable);
    ASSERT_TRUE(burner.media().erasable);

    // Erasing is started and awaited like a burn, and the finished status records Erase as its
    // job.
    ASSERT_TRUE(burner.startErase()) << burner.status().error.toStdString();
    EXPECT_EQ(waitForJob(), BurnerWaitResult::Succeeded) << burner.status().error.toStdString();
    EXPECT_EQ(burner.status().job, BurnerJob::Erase);

    EXPECT_EQ(burner.media().status, DiscStatus::Blank);
    // After erasing, the image reads as blank and xorriso finds no files in it.
    const ReadResult read = discFiles(image);
    EXPECT_TRUE(read.files.isEmpty()) << read.files.join(QLatin1Char(' ')).toStdString();

    // A blank disc takes a new first session.
    ASSERT_EQ(burn(request({tree.file(QStringLiteral("local/New.zip"), "fresh")})),
              BurnerWaitResult::Succeeded);
    EXPECT_EQ(discFiles(image).files, QStringList{QStringLiteral("/backup/New.zip")});
}

TEST_F(LibburnDiscBurnerTest, RefusesWhatCannotBeBurned)
{
    const QString good = tree.file(QStringLiteral("local/Job.zip"), "data");
    const struct
    {
        const char *name;
        QStringList files;
        QString folder;
    } cases[] = {
        {"no files", {}, QStringLiteral("backup")},
        {"missing file", {tree.path(QStringLiteral("local/none.zip"))}, QStringLiteral("backup")},
        {"a folder", {tree.folder(QStringLiteral("local/sub"))}, QStringLiteral("backup")},
        {"folder escapes", {good}, QStringLiteral("../up")},
    };
    // Each case is refused at start: the status is already finished and failed with an error text,
    // and the image is never created, so nothing reached the drive.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(burner.startBurn(request(c.files, c.folder)));
        const BurnerStatus s = burner.status();
        EXPECT_TRUE(s.finished);
        EXPECT_TRUE(s.failed);
        EXPECT_FALSE(s.error.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(image));
    }
    // A file where the folder belongs.
    ASSERT_EQ(burn(request({good}, {})), BurnerWaitResult::Succeeded);
    BurnRequest clash =
        request({tree.file(QStringLiteral("other/x.zip"), "x")}, QStringLiteral("Job.zip"));
    clash.importPreviousSession = true;
    EXPECT_FALSE(burner.startBurn(clash));
    EXPECT_EQ(discFiles(image).files, QStringList{QStringLiteral("/Job.zip")});
}

TEST_F(LibburnDiscBurnerTest, FinalizedSessionOnAnImageFileStaysReadable)
{
    // Image files have no sessions of their own: a finalized burn succeeds and the file stays
    // appendable, as overwritable discs do.
    BurnRequest last = request({tree.file(QStringLiteral("local/Job.zip"), "data")});
    // A finalized session with underrun protection off still succeeds on an image file, and the
    // image stays appendable.
    last.finalize = true;
    last.underrunProtection = false;
    ASSERT_EQ(burn(last), BurnerWaitResult::Succeeded) << burner.status().error.toStdString();
    EXPECT_EQ(discFiles(image).files, QStringList{QStringLiteral("/backup/Job.zip")});
    EXPECT_EQ(burner.media().status, DiscStatus::Appendable);
}

TEST_F(LibburnDiscBurnerTest, AbortAndDestructionEndTheBurnAndFreeTheDrive)
{
    // 8 << 20 bytes (8 MiB), so the burn is still running when abort() is called.
    const QString big = tree.file(QStringLiteral("local/Big.zip"), QByteArray(8 << 20, 'b'));
    ASSERT_TRUE(burner.startBurn(request({big})));
    burner.abort();
    // An abort asked for counts as a failure even when the drive had nearly finished.
    EXPECT_EQ(waitForJob(), BurnerWaitResult::Failed);
    EXPECT_TRUE(burner.status().finished);
    EXPECT_FALSE(burner.status().error.isEmpty());

    {
        // A second burner on the same drive is destroyed mid-burn; the fixture's burner must still
        // be able to take the drive afterwards.
        LibburnDiscBurner leaving({}, LibburnDiscBurner::DriveScan::No);
        ASSERT_TRUE(leaving.selectWriter(drive));
        ASSERT_TRUE(leaving.startBurn(request({big})));
    } // destroyed while burning

    // The drive is free again and takes a burn.
    ASSERT_EQ(burn(request({tree.file(QStringLiteral("local/After.zip"), "after")})),
              BurnerWaitResult::Succeeded)
        << burner.status().error.toStdString();
    // Only After.zip's presence is checked; what the interrupted burns left on the image is not
    // asserted.
    EXPECT_TRUE(discFiles(image).files.contains(QStringLiteral("/backup/After.zip")));
}

TEST_F(LibburnDiscBurnerTest, LongNamesKeepTheirFullName)
{
    // A job name may take 100 characters; the archive adds a date and an extension.
    const QString name = QString(100, QLatin1Char('J')) + QStringLiteral(" 2026-12-14.zip");
    const QString folder = QString(60, QLatin1Char('F'));
    ASSERT_EQ(burn(request({tree.file(QStringLiteral("local/") + name, "long")}, folder)),
              BurnerWaitResult::Succeeded)
        << burner.status().error.toStdString();
    EXPECT_EQ(discFiles(image).files,
              QStringList{QLatin1Char('/') + folder + QLatin1Char('/') + name});
    // Joliet holds at most 103 characters: the name is cut in the middle, its extension kept.
    const QStringList joliet = discFiles(image, Names::Joliet).files;
    // Only one file, so the Joliet listing must show it under the folder's full name.
    ASSERT_EQ(joliet.size(), 1);
    const QString prefix = QLatin1Char('/') + folder + QLatin1Char('/');
    ASSERT_TRUE(joliet.constFirst().startsWith(prefix)) << joliet.constFirst().toStdString();
    const QString jolietName = joliet.constFirst().mid(prefix.size());
    EXPECT_TRUE(jolietName.endsWith(QStringLiteral(".zip")));
    // The Joliet name ends in ".zip", is longer than 64 characters, and with ".zip" chopped off is
    // a prefix of the full name, so the cut falls before the extension.
    EXPECT_GT(jolietName.size(), 64);
    EXPECT_TRUE(name.startsWith(jolietName.chopped(4)));
}
