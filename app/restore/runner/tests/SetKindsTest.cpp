// Every kind of set the engine writes, restored by the runner: split, spanned over removable
// media (folders standing in for them), self-restoring, traditional and AES encryption, and
// sets stored on an FTP server (pyftpdlib on 127.0.0.1; the engine stores them whole).

#include "restore/runner/tests/RestoreTestTools.h"

#include "restore/runner/cQuorinRestore.h"

#include "catalog/cCatalog.h"
#include "core/QuorinPaths.h"
#include "testsupport/EngineRuns.h"
#include "testsupport/FtpTestServer.h"
#include "testsupport/MainWindowStub.h"
#include "testsupport/TempTree.h"
#include "zip/ZipCrypto.h"
#include "zip/ZipReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::restore;

namespace {

using Files = QMap<QString, QByteArray>;

struct SourceTree
{
    test::TempTree tree;
    QString src;
    QString dest;
    SourceTree()
    {
        tree.file(QStringLiteral("src/a.txt"), "alpha");
        tree.file(QStringLiteral("src/sub/b.bin"), test::randomBytes(200'000, 7));
        tree.file(QStringLiteral("src/sub/c.bin"), test::randomBytes(150'000, 8));
        src = tree.path(QStringLiteral("src"));
        dest = tree.folder(QStringLiteral("dest"));
    }
    // Restores the set below a fresh alternate folder and answers the files found there.
    Files restored(test::ScriptedRestoreEvents &events, const QString &job, const QString &catalog,
                   ResultCode expected)
    {
        const QString target = tree.path(QStringLiteral("restored"));
        QDir(target).removeRecursively();
        cQuorinRestore runner(events);
        runner.InitRestore();
        EXPECT_EQ(runner.Restore(
                      test::orderFor(job, catalog, {RestoreDestination::Kind::Alternate, target})),
                  expected)
            << runner.LastError().toStdString();
        return test::filesBelow(test::alternateFor(target, src));
    }
};

// The files of a folder moved into another (the medium taken out, or put in).
void moveFiles(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QString &name : QDir(from).entryList(QDir::Files))
        ASSERT_TRUE(QFile::rename(QDir(from).filePath(name), QDir(to).filePath(name)));
}

// Traditional encryption checks a password by one byte of each file's header, so about one
// wrong password in 256 passes the check of a file. Answers a wrong password (base, else base
// with a number) whose check passes for the first file of the archive and fails for the others
// (passing), or fails for every file.
QString wrongTraditionalPassword(const QString &archive, const QString &base, bool passing)
{
    zip::ZipReader probe;
    if (probe.open(archive) != zip::ZipResult::Success)
        return {};
    const QByteArray bytes = test::TempTree::read(archive);
    const auto u16 = [&](qsizetype at) {
        return quint16(quint8(bytes[at]) | (quint8(bytes[at + 1]) << 8));
    };
    for (int n = 0; n < 100000; ++n) {
        const QString candidate = n == 0 ? base : base + QStringLiteral(" %1").arg(n);
        bool first = true;
        bool fits = true;
        for (const zip::ZipEntryInfo &entry : probe.entries()) {
            if (!entry.encrypted)
                continue;
            const auto at = static_cast<qsizetype>(entry.localHeaderOffset);
            zip::ZipCrypto crypto(candidate.toUtf8());
            const bool passes = crypto.checkHeader(
                bytes.constData() + at + 30 + u16(at + 26) + u16(at + 28),
                zip::ZipCrypto::checkByteFor(entry.crc, entry.dosTime, (entry.flags & 0x08) != 0));
            fits &= passes == (passing && first);
            first = false;
        }
        if (fits)
            return candidate;
    }
    return {};
}

} // namespace

TEST(SetKinds, SplitSelfRestoringAndEncryptedSets)
{
    // A wrong password answered before the right one, traditional encryption.
    enum class WrongFirst { No, FailingTheCheck, PassingTheCheck };
    struct Case
    {
        const char *what;
        bool split;
        bool selfRestoring;
        EncryptionMethod encryption;
        QString password;
        QStringList answers; // to the password questions
        QStringList asked;   // the questions expected
        WrongFirst wrongFirst = WrongFirst::No;
    };
    const QString blanks = QStringLiteral(" pass word ");
    const Case cases[] = {
        {"split in parts of 64 KiB", true, false, EncryptionMethod::None, {}, {}, {}},
        {"self-restoring", false, true, EncryptionMethod::None, {}, {}, {}},
        {"traditional, a wrong password first",
         false,
         false,
         EncryptionMethod::ZipCrypto,
         blanks,
         {blanks},
         {QStringLiteral("password:0"), QStringLiteral("password:1")},
         WrongFirst::FailingTheCheck},
        // The first file's data tells the password was wrong: asked again, not "damaged".
        {"traditional, a wrong password first that passes the first file's check",
         false,
         false,
         EncryptionMethod::ZipCrypto,
         blanks,
         {blanks},
         {QStringLiteral("password:0"), QStringLiteral("password:1")},
         WrongFirst::PassingTheCheck},
        {"AES-256, split and self-restoring, blanks kept",
         true,
         true,
         EncryptionMethod::Aes256,
         blanks,
         {blanks},
         {QStringLiteral("password:0")}},
        {"AES-128",
         false,
         false,
         EncryptionMethod::Aes128,
         QStringLiteral("s3cret"),
         {QStringLiteral("s3cret")},
         {QStringLiteral("password:0")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SourceTree t;
        cBackupJob job = test::folderJob(QStringLiteral("Kinds"), t.src, t.dest);
        if (c.split) {
            job.setSplitCode(SplitCode::Other);
            job.setSplitOtherSize(QStringLiteral("64"));
            job.setSplitOtherMetric(SplitMetric::KB);
        }
        job.setSelfRestore(c.selfRestoring ? 1 : 0);
        job.setEncryptionMethod(c.encryption);
        job.setPassword(c.password);
        const QString catalog = test::backUp(job);
        if (c.split) {
            EXPECT_GT(QDir(t.dest).entryList(QDir::Files).size(), 3) << "parts";
        }

        test::ScriptedRestoreEvents events;
        events.passwords = c.answers;
        if (c.wrongFirst != WrongFirst::No) {
            QString kind;
            const QString wrong = wrongTraditionalPassword(
                cCatalog().GetLocation(catalog, kind), QStringLiteral("pass word"),
                c.wrongFirst == WrongFirst::PassingTheCheck);
            ASSERT_FALSE(wrong.isEmpty());
            events.passwords.prepend(wrong);
        }
        EXPECT_EQ(t.restored(events, job.JobName(), catalog, ResultCode::Success),
                  test::filesBelow(t.src));
        EXPECT_EQ(events.asked(), c.asked);
    }
}

TEST(SetKinds, EncryptedSetWithoutItsPasswordFails)
{
    SourceTree t;
    cBackupJob job = test::folderJob(QStringLiteral("Locked"), t.src, t.dest);
    job.setEncryptionMethod(EncryptionMethod::Aes256);
    job.setPassword(QStringLiteral("right"));
    const QString catalog = test::backUp(job);
    for (const QStringList &answers :
         {QStringList{}, QStringList{QStringLiteral("wrong"), QStringLiteral("also wrong")}}) {
        SCOPED_TRACE(answers.join(QLatin1Char(',')).toStdString());
        test::ScriptedRestoreEvents events;
        events.passwords = answers;
        EXPECT_EQ(t.restored(events, job.JobName(), catalog, ResultCode::Failed), Files());
        EXPECT_EQ(events.asked().size(), answers.size() + 1)
            << "asked again after each wrong one, until given up";
        EXPECT_EQ(test::partFilesBelow(t.tree.root()), QStringList());
    }
}

// A set spanned over three removable media: the engine asks for each next one and the test
// takes the files of the last out; the restore asks for each one it needs, first the last.
TEST(SetKinds, SpannedSetAsksForEachMedium)
{
    SourceTree t;
    const QString medium = t.tree.folder(QStringLiteral("media/STICK"));
    const auto stash = [&](const QString &name) {
        return t.tree.path(QStringLiteral("stash/") + name);
    };
    cBackupJob job = test::folderJob(QStringLiteral("Stick"), t.src, medium);
    job.setDestinationKind(DestinationKind::RemovableDisk);
    job.setCompressionLevel(CompressionLevel::StoreOnly);
    QProcessEnvironment env;
    env.insert(QStringLiteral("QUORIN_ENGINE_MEDIUM_BYTES"), QStringLiteral("150000"));
    // Every question is answered: the engine's wait stays at full length, so that an answer
    // slow to come under load is still in time (an answer ends the wait at the end of its round).
    env.insert(QStringLiteral("QUORIN_ENGINE_WAIT_SCALE"), QStringLiteral("1"));
    int disks = 1;
    const QString catalog = test::backUp(job, env, [&](test::MainWindowStub &mainWindow) {
        mainWindow.beforeRetry = [&](const QString &) {
            moveFiles(medium, stash(QString::number(disks++)));
        };
    });
    ASSERT_GE(disks, 3) << "at least three media";

    // The last medium is in. Each medium asked for: the one in goes back to its place, the
    // one asked for comes in; the first time the drive needs a moment (not ready once).
    QString inserted = QString::number(disks);
    bool firstInsert = true;
    test::ScriptedRestoreEvents events;
    events.insertMedia = [&](int disk, const QString &) {
        const QString wanted = disk == 0 ? QString::number(disks) : QString::number(disk);
        moveFiles(medium, stash(inserted));
        if (firstInsert)
            QDir(medium).removeRecursively();
        else
            moveFiles(stash(wanted), medium);
        inserted = wanted;
        return true;
    };
    events.driveNotReady = [&](const QString &) {
        firstInsert = false;
        moveFiles(stash(inserted), medium);
        return true;
    };
    EXPECT_EQ(t.restored(events, job.JobName(), catalog, ResultCode::Success),
              test::filesBelow(t.src));
    const QStringList asked = events.asked();
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.mid(0, 2),
              (QStringList{QStringLiteral("media:1"), QStringLiteral("notready:") + medium}));
    EXPECT_TRUE(asked.contains(QStringLiteral("media:2")));

    // The medium refused: the restore ends as "disk insertion aborted".
    moveFiles(medium, stash(inserted));
    moveFiles(stash(QString::number(disks)), medium);
    inserted = QString::number(disks);
    test::ScriptedRestoreEvents refusing;
    t.restored(refusing, job.JobName(), catalog, ResultCode::DiskInsertAborted);
    EXPECT_EQ(refusing.asked(), QStringList{QStringLiteral("media:1")});
}

TEST(SetKinds, SetOnAnFtpServerIsDownloadedRestoredAndRemoved)
{
    SourceTree t;
    test::FtpTestServer server;
    server.folder(QStringLiteral("sets"));
    cBackupJob job =
        test::ftpJob(QStringLiteral("Offsite"), t.src, server, QStringLiteral("sets/"));
    const QString catalog = test::backUp(job);

    // A stale copy of the archive from an earlier run is never taken.
    const QString copies = QuorinPaths::dataSubFolder(QStringLiteral("backup"));
    const QString archiveName = QFileInfo(job.ArchiveFileName()).fileName();
    t.tree.file(QDir(t.tree.root()).relativeFilePath(QDir(copies).filePath(archiveName)), "stale");
    test::ScriptedRestoreEvents events;
    EXPECT_EQ(t.restored(events, job.JobName(), catalog, ResultCode::Success),
              test::filesBelow(t.src));
    EXPECT_EQ(events.asked(),
              QStringList{QStringLiteral("operation:Downloading backup file from FTP server")});
    EXPECT_EQ(QDir(copies).entryList(QDir::Files | QDir::Hidden), QStringList())
        << "the copies go after a restore";

    // The archive gone from the server: it cannot be found; no question, nothing kept.
    ASSERT_TRUE(QFile::remove(server.path(QStringLiteral("sets/") + archiveName)));
    test::ScriptedRestoreEvents missing;
    EXPECT_EQ(t.restored(missing, job.JobName(), catalog, ResultCode::ArchiveNotFound), Files());
    EXPECT_EQ(QDir(copies).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// A password may hold "|", the location's field separator: the set still comes back.
TEST(SetKinds, SetOnAnFtpServerWhosePasswordHoldsTheSeparator)
{
    SourceTree t;
    test::FtpTestServer server(test::FtpTestServer::Behaviour::Normal, QStringLiteral("quorin"),
                               QStringLiteral("|p|w||"));
    server.folder(QStringLiteral("sets"));
    cBackupJob job = test::ftpJob(QStringLiteral("Bars"), t.src, server, QStringLiteral("sets/"));
    const QString catalog = test::backUp(job);
    test::ScriptedRestoreEvents events;
    EXPECT_EQ(t.restored(events, job.JobName(), catalog, ResultCode::Success),
              test::filesBelow(t.src));
}

namespace {

// A CD/DVD job of the tree burning to the image file ("stdio:", never mounted), split when asked.
cBackupJob discJob(const SourceTree &t, const QString &image, bool split)
{
    cBackupJob job = test::folderJob(QStringLiteral("Disc Job"), t.src, QString());
    job.setDestinationKind(DestinationKind::CdDvd);
    job.setDestinationPath(QString());
    job.setCDBurnerDrive(QStringLiteral("stdio:") + image);
    if (split) {
        job.setSplitCode(SplitCode::Other);
        job.setSplitOtherSize(QStringLiteral("128"));
        job.setSplitOtherMetric(SplitMetric::KB);
    }
    return job;
}

QString backUpToDisc(const cBackupJob &job)
{
    QProcessEnvironment quick;
    quick.insert(QStringLiteral("QUORIN_ENGINE_WAIT_SCALE"), QStringLiteral("0.005"));
    const QString catalog = test::backUp(job, quick);
    QString kind;
    const QString location = cCatalog().GetLocation(catalog, kind);
    EXPECT_EQ(kind, QStringLiteral("cd"));
    EXPECT_FALSE(QFileInfo::exists(location)) << "the local copy went once it was on the disc";
    return catalog;
}

// An image holding only the archive's last part (the one that names the others), as the
// last disc of a set spread over discs.
bool lastDiscOnly(const QString &fullImage, const QString &discPath, const QString &newImage,
                  const QString &scratch)
{
    QProcess xorriso;
    xorriso.start(QStringLiteral("xorriso"),
                  {QStringLiteral("-no_rc"), QStringLiteral("-osirrox"), QStringLiteral("on"),
                   QStringLiteral("-indev"), QStringLiteral("stdio:") + fullImage,
                   QStringLiteral("-extract"), discPath, scratch});
    if (!xorriso.waitForFinished(60000) || xorriso.exitCode() != 0)
        return false;
    xorriso.start(QStringLiteral("xorriso"),
                  {QStringLiteral("-no_rc"), QStringLiteral("-outdev"),
                   QStringLiteral("stdio:") + newImage, QStringLiteral("-map"), scratch, discPath});
    return xorriso.waitForFinished(60000) && xorriso.exitCode() == 0;
}

} // namespace

// Sets burned to a disc ("stdio:" image standing in for it, never mounted): copied off the disc
// into the data folder, restored, and the copies removed; the parts of a split set from the same
// disc, or from the disc asked for when the one in the drive lacks them; a disc without the
// archive fails.
TEST(SetKinds, SetsOnADiscAreReadOffTheDisc)
{
    SourceTree t;
    const QString image = t.tree.folder(QStringLiteral("discs")) + QStringLiteral("/disc.iso");
    const QString copies = QuorinPaths::dataSubFolder(QStringLiteral("backup"));
    const QStringList reading = {QStringLiteral("operation:Reading backup file from CD/DVD")};
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split ? "split on one disc" : "whole");
        QFile::remove(image);
        const cBackupJob job = discJob(t, image, split);
        const QString catalog = backUpToDisc(job);
        test::ScriptedRestoreEvents events;
        EXPECT_EQ(t.restored(events, job.JobName(), catalog, ResultCode::Success),
                  test::filesBelow(t.src));
        EXPECT_EQ(events.asked(), reading);
        EXPECT_EQ(QDir(copies).entryList(QDir::Files | QDir::Hidden), QStringList())
            << "the copies go after a restore";
    }

    // The last disc in the drive first: the disc with the other parts is asked for.
    const cBackupJob job = discJob(t, image, true);
    const QString catalog = cCatalog().GetCatalogs(job.JobName()).last();
    const QString fullDisc = t.tree.path(QStringLiteral("discs/full.iso"));
    ASSERT_TRUE(QFile::rename(image, fullDisc));
    const QString discPath =
        QStringLiteral("/Disc Job/") + QFileInfo(job.ArchiveFileName()).fileName();
    ASSERT_TRUE(lastDiscOnly(fullDisc, discPath, image, t.tree.path(QStringLiteral("last.zip"))));
    test::ScriptedRestoreEvents events;
    events.insertMedia = [&](int, const QString &) {
        return QFile::remove(image) && QFile::copy(fullDisc, image);
    };
    EXPECT_EQ(t.restored(events, job.JobName(), catalog, ResultCode::Success),
              test::filesBelow(t.src));
    EXPECT_EQ(events.asked(), reading + QStringList{QStringLiteral("media:1")});

    // Another disc in the drive (an empty image): the archive cannot be found, nothing is kept.
    ASSERT_TRUE(QFile::remove(image));
    QFile blank(image);
    ASSERT_TRUE(blank.open(QIODevice::WriteOnly));
    blank.close();
    test::ScriptedRestoreEvents missing;
    EXPECT_EQ(t.restored(missing, job.JobName(), catalog, ResultCode::ArchiveNotFound), Files());
    EXPECT_EQ(QDir(copies).entryList(QDir::Files | QDir::Hidden), QStringList());
}
