// Runs of the engine inside the test process, where the archive test, the transfer and the
// abort request are driven exactly.
#include "engine/cQuorinBackup.h"
#include "engine/tests/EngineTestAccess.h"

#include "engine/tests/EngineTestTools.h"
#include "engine/tests/InProcessRun.h"

#include "catalog/CatalogLine.h"
#include "ipc/IpcMessage.h"
#include "core/RunMessages.h"
#include "testsupport/TempTree.h"
#include "engine/cArchiveState.h"
#include "job/cBackupReport.h"
#include "catalog/cCatalog.h"
#include "job/cJobStore.h"

#include "engine/ArchiveParts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

using namespace quorin;
using namespace quorin::engine;

namespace {

class FailingTester : public ArchiveTester
{
public:
    int calls = 0;
    zip::ZipResult test(const QString &, const QString &,
                        const std::function<void(const Progress &)> &,
                        const std::function<bool(int)> &) override
    {
        ++calls;
        return zip::ZipResult::CorruptData;
    }
    void abort() override {}
};

using test::RecordingTransfer;
using Fixture = test::InProcessRun;

} // namespace

TEST(RunInProcessTest, FailedVerificationIsAFailedRunAndKeepsThePreviousArchive)
{
    for (const DestinationKind kind : {DestinationKind::Folder, DestinationKind::FtpServer}) {
        Fixture f;
        cBackupJob job = test::folderJob(QStringLiteral("Docs"), f.source, f.dest);
        job.setDestinationKind(kind);
        if (kind == DestinationKind::FtpServer)
            job.setFTPHost(QStringLiteral("127.0.0.1"));
        job.setVerifyBackup(1);
        test::storeJob(job);
        const QString previous =
            QDir(job.ArchiveFolder()).filePath(QStringLiteral("Docs.FULL.zip"));
        QFile old(previous);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the previous archive");
        old.close();

        auto tester = std::make_shared<FailingTester>();
        auto transfer = std::make_shared<RecordingTransfer>();
        cQuorinBackup backup({{}, {}, transfer, tester, {}});
        EXPECT_EQ(f.run(backup, job.JobName()), ResultCode::Failed);

        EXPECT_EQ(tester->calls, 1);
        EXPECT_TRUE(transfer->calls.isEmpty()) << "nothing is transferred";
        EXPECT_EQ(test::TempTree::read(previous), QByteArray("the previous archive"));
        EXPECT_EQ(test::filesIn(job.ArchiveFolder()), QStringList{QStringLiteral("Docs.FULL.zip")});
        const cJobSchedule stored = test::storedEntry(job.JobName());
        EXPECT_EQ(stored.LastRunStatus(), LastRunStatus::Failure);
        EXPECT_EQ(stored.LastRunMessage(), RunMessages::Failed);
        EXPECT_TRUE(test::reportLines(job.JobName())
                        .contains(QStringLiteral("Error during verifying backup file ") + previous +
                                  QLatin1Char('.')));
        // The report says what became of the new archive, as an error.
        const QStringList lines = test::reportLines(job.JobName());
        EXPECT_TRUE(lines.contains(QStringLiteral(
            "ERROR: The new backup file has been discarded; the previous backup file is kept.")));
        EXPECT_TRUE(lines.contains(QStringLiteral("Errors: 1")))
            << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(cCatalog().GetCatalogs(job.JobName()).isEmpty());
        EXPECT_TRUE(cArchiveState().isArchiveBitSet(f.tree.path(QStringLiteral("src/a.txt"))));
        EXPECT_EQ(f.sent.last(), QStringLiteral("backupdone|Docs|1999"));
        EXPECT_TRUE(f.sent.contains(
            QStringLiteral("curroperation|Docs|Error during verifying backup file")));
    }
}

// A catalog exists exactly for each archive that exists: a job without time stamps writes the
// same archive at every run, and the catalogs of the archives it replaced go; a removable disk
// may be another medium at each run, so its catalogs stay.
TEST(RunInProcessTest, EachArchiveKeepsOneCatalog)
{
    struct Case
    {
        const char *name;
        DestinationKind kind;
        TimeStampMode mode;
        bool failThird; // a third run whose transfer fails
        int catalogs;
    };
    const Case cases[] = {
        {"folder without time stamps", DestinationKind::Folder, TimeStampMode::Off, false, 1},
        {"FTP without time stamps", DestinationKind::FtpServer, TimeStampMode::Off, true, 1},
        {"folder with time stamps", DestinationKind::Folder, TimeStampMode::KeepAll, false, 2},
        {"removable disk without time stamps", DestinationKind::RemovableDisk, TimeStampMode::Off,
         false, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        cBackupJob job = test::folderJob(QStringLiteral("Docs"), f.source, f.dest);
        job.setDestinationKind(c.kind);
        job.setTimeStampMode(c.mode);
        if (c.kind == DestinationKind::FtpServer)
            job.setFTPHost(QStringLiteral("127.0.0.1"));
        test::storeJob(job);
        auto transfer = std::make_shared<RecordingTransfer>();
        QStringList archives;
        for (int run = 0; run < 2; ++run) {
            cQuorinBackup backup({{}, {}, transfer, {}, {}});
            ASSERT_EQ(f.run(backup, job.JobName()), ResultCode::Success) << run;
            archives << test::storedEntry(job.JobName()).Job().ArchiveFileName();
        }
        const QStringList kept = cCatalog().GetCatalogs(job.JobName());
        if (c.failThird) {
            transfer->succeed = false;
            cQuorinBackup backup({{}, {}, transfer, {}, {}});
            EXPECT_EQ(f.run(backup, job.JobName()), ResultCode::Failed);
            EXPECT_EQ(cCatalog().GetCatalogs(job.JobName()), kept)
                << "the failed run leaves no catalog";
        }
        ASSERT_EQ(kept.size(), c.catalogs);
        // The newest run's catalog is always there, finding the files of its archive.
        EXPECT_EQ(test::catalogLinesOf(kept.last()).size(), 2u);
        for (const QString &name : kept) {
            QString kind;
            const QString location = cCatalog().GetLocation(name, kind);
            if (c.kind == DestinationKind::FtpServer)
                EXPECT_TRUE(
                    location.startsWith(QFileInfo(archives.last()).fileName() + QLatin1Char('|')));
            else
                EXPECT_TRUE(archives.contains(location) && QFileInfo::exists(location))
                    << location.toStdString();
        }
    }
}

TEST(RunInProcessTest, AbortBeforeTheFirstEntry)
{
    Fixture f;
    cBackupJob job = test::folderJob(QStringLiteral("Docs"), f.source, f.dest);
    test::storeJob(job);
    cQuorinBackup backup;
    EngineTestAccess::onSent(backup, [&](const QString &target, const QString &text) {
        if (target == QStringLiteral("Quorin Ferrovale"))
            f.sent << text;
        if (text == QStringLiteral("curroperation|Docs|Creating backup file in progress"))
            backup.setAbort(true);
    });
    cJobSchedule entry = test::storedEntry(job.JobName());
    EXPECT_EQ(backup.Backup(entry), ResultCode::Aborted);

    EXPECT_EQ(f.sent, (QStringList{
                          QStringLiteral("backupstarted|Docs"),
                          QStringLiteral("curroperation|Docs|Preparing backup"),
                          QStringLiteral("curroperation|Docs|Creating backup file in progress"),
                          QStringLiteral("curroperation|Docs|Backup process is aborted by user"),
                          QStringLiteral("change"),
                          QStringLiteral("backupdone|Docs|1505"),
                      }));
    // "backupdone" to the shadow-copy client goes to its own endpoint, not to the main window.
    const QStringList report = test::reportLines(job.JobName());
    EXPECT_FALSE(report.filter(QStringLiteral("** Source:")).size() > 0) << "no entry was listed";
    EXPECT_TRUE(report.contains(QStringLiteral("WARNING: Backup process is aborted by user.")));
    EXPECT_TRUE(test::filesIn(f.dest).isEmpty());
    EXPECT_EQ(static_cast<int>(test::catalogLines(job.JobName()).size()), 0);
    const cJobSchedule stored = test::storedEntry(job.JobName());
    EXPECT_EQ(stored.LastRunMessage(), RunMessages::AbortedByUser);
    EXPECT_EQ(stored.LastRunStatus(), LastRunStatus::Failure);
}

TEST(RunInProcessTest, TransferOutcomes)
{
    struct TransferCase
    {
        DestinationKind kind;
        SplitCode split;
        bool succeed;
        TransferFailure failure;
        bool expectCall;
        ResultCode expected;
        const char *reportLine;
    };
    const TransferCase cases[] = {
        {DestinationKind::FtpServer, SplitCode::AvailableSpace, true, TransferFailure::None, true,
         ResultCode::Success, nullptr},
        {DestinationKind::FtpServer, SplitCode::AvailableSpace, false, TransferFailure::FtpServer,
         true, ResultCode::Failed, "ERROR: Cannot transfer backup file to FTP server."},
        {DestinationKind::CdDvd, SplitCode::None, false, TransferFailure::CdDvd, true,
         ResultCode::Failed, "ERROR: Cannot write to CD/DVD."},
        {DestinationKind::CdDvd, SplitCode::Size1_2MB, true, TransferFailure::None, true,
         ResultCode::Success, nullptr},
    };
    for (const TransferCase &c : cases) {
        Fixture f;
        cBackupJob job =
            test::folderJob(QStringLiteral("Docs"), f.source, f.dest, BackupMethod::Incremental);
        job.setDestinationKind(c.kind);
        job.setSplitCode(c.split);
        test::storeJob(job);
        auto transfer = std::make_shared<RecordingTransfer>();
        transfer->succeed = c.succeed;
        transfer->failure = c.failure;
        cQuorinBackup backup({{}, {}, transfer, {}, {}});
        EXPECT_EQ(f.run(backup, job.JobName()), c.expected);
        ASSERT_EQ(transfer->calls.size(), c.expectCall ? 1 : 0);
        const cJobSchedule stored = test::storedEntry(job.JobName());
        const QString archive = stored.Job().ArchiveFileName();
        EXPECT_EQ(transfer->calls.value(0).value(0).isEmpty(), false);
        EXPECT_EQ(transfer->calls.value(0).last(), archive) << "exact part names, the archive last";
        if (c.reportLine) {
            EXPECT_TRUE(
                test::reportLines(job.JobName()).contains(QString::fromLatin1(c.reportLine)));
        }
        // Files count as archived only when the whole run succeeded.
        EXPECT_EQ(cArchiveState().isArchiveBitSet(f.tree.path(QStringLiteral("src/a.txt"))),
                  !c.succeed);
        EXPECT_EQ(static_cast<int>(test::catalogLines(job.JobName()).size()), c.succeed ? 2 : 0);
        EXPECT_EQ(stored.LastRunMessage(),
                  c.succeed ? RunMessages::Successful : RunMessages::Failed);
        // The reason beside "Failed" is the report's ERROR lines, in their order.
        if (c.succeed)
            EXPECT_TRUE(stored.LastRunReason().isEmpty());
        else
            EXPECT_TRUE(
                stored.LastRunReason().startsWith(QStringLiteral("Cannot connect to FTP server. ")))
                << stored.LastRunReason().toStdString();
        if (c.reportLine)
            EXPECT_TRUE(stored.LastRunReason().endsWith(QString::fromLatin1(c.reportLine).mid(7)))
                << stored.LastRunReason().toStdString();
    }
}

// A folder job whose folder is missing (a disk that is not mounted) fails, and the run never
// makes the folder: the backup would land on whatever disk holds the mount point.
TEST(RunInProcessTest, MissingDestinationFolderIsNeverMade)
{
    Fixture f;
    const QString missing = f.tree.path(QStringLiteral("media/usb/backups"));
    cBackupJob job = test::folderJob(QStringLiteral("Docs"), f.source, missing);
    test::storeJob(job);
    cQuorinBackup backup;
    EXPECT_EQ(f.run(backup, job.JobName()), ResultCode::Failed);

    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_FALSE(QFileInfo::exists(f.tree.path(QStringLiteral("media"))));
    const QString line =
        QStringLiteral("The destination folder %1 does not exist; is its disk connected?")
            .arg(missing);
    EXPECT_TRUE(test::reportLines(job.JobName()).contains(QStringLiteral("ERROR: ") + line));
    const cJobSchedule stored = test::storedEntry(job.JobName());
    EXPECT_EQ(stored.LastRunStatus(), LastRunStatus::Failure);
    EXPECT_EQ(stored.LastRunReason(), line);
    EXPECT_EQ(stored.LastRunMessage(), RunMessages::Failed);
    EXPECT_EQ(f.sent.last(), QStringLiteral("backupdone|Docs|1999"));
}

// An archive that cannot be written is named with the system's reason.
TEST(RunInProcessTest, WriteErrorNamesTheArchiveAndTheSystemsReason)
{
    Fixture f;
    cBackupJob job = test::folderJob(QStringLiteral("Docs"), f.source, f.dest);
    test::storeJob(job);
    const QString archive = QDir(f.dest).filePath(QStringLiteral("Docs.FULL.zip"));
    // The writer's first part file has a folder in its way.
    const QFileInfo staging(ArchiveParts::stagingPath(archive, QCoreApplication::applicationPid()));
    ASSERT_TRUE(QDir(f.dest).mkpath(
        QStringLiteral(".%1.part1-%2.tmp").arg(staging.fileName()).arg(::getpid())));
    cQuorinBackup backup;
    EXPECT_EQ(f.run(backup, job.JobName()), ResultCode::Failed);

    // The system's own words, whichever error the folder in the way gives.
    const QStringList errors =
        test::reportLines(job.JobName()).filter(QRegularExpression(QStringLiteral("^ERROR: ")));
    ASSERT_EQ(errors.size(), 1) << test::reportLines(job.JobName()).join('\n').toStdString();
    const QString head =
        QStringLiteral("ERROR: The archive %1 could not be written (").arg(archive);
    ASSERT_TRUE(errors[0].startsWith(head)) << errors[0].toStdString();
    const QString why = errors[0].mid(head.size()).chopped(2);
    EXPECT_TRUE(errors[0].endsWith(QStringLiteral(").")));
    EXPECT_TRUE(why == QString::fromLocal8Bit(std::strerror(EEXIST)) ||
                why == QString::fromLocal8Bit(std::strerror(EISDIR)))
        << why.toStdString();
    EXPECT_EQ(test::storedEntry(job.JobName()).LastRunReason(), errors[0].mid(7));
    EXPECT_EQ(test::storedEntry(job.JobName()).LastRunMessage(), RunMessages::Failed);
}

namespace {

// Moves one file away right after the writer announced it, so that reading it fails (root
// reads every file whatever its mode).
class VanishingRun : public cQuorinBackup
{
public:
    QString victim;
    void preprocessingFile(std::size_t input, QString &entryName, const QString &sourcePath,
                           bool &excluded) override
    {
        cQuorinBackup::preprocessingFile(input, entryName, sourcePath, excluded);
        if (sourcePath == victim)
            QFile::rename(victim, victim + QStringLiteral(".away"));
    }
};

} // namespace

// One unreadable file does not throw the new archive away: every readable file is in it and
// in its catalog and counts as backed up; the unreadable one is listed and does not. The run
// is still no success.
TEST(RunInProcessTest, FileThatCannotBeReadIsSkippedAndTheRestIsKept)
{
    Fixture f;
    cBackupJob job = test::folderJob(QStringLiteral("Docs"), f.source, f.dest);
    test::storeJob(job);
    const QString archive = QDir(f.dest).filePath(QStringLiteral("Docs.FULL.zip"));
    test::fileAt(f.tree, QStringLiteral("dest/Docs.FULL.zip"), "the previous archive",
                 QDateTime::currentDateTime());
    VanishingRun backup;
    backup.victim = f.tree.path(QStringLiteral("src/a.txt"));
    EXPECT_EQ(f.run(backup, job.JobName()), ResultCode::Failed);
    ASSERT_TRUE(QFile::rename(backup.victim + QStringLiteral(".away"), backup.victim));

    const QStringList report = test::reportLines(job.JobName());
    EXPECT_TRUE(report.contains(
        QStringLiteral(" skipping: %1 (cannot read from this file)").arg(backup.victim)));
    EXPECT_TRUE(report.contains(QStringLiteral("WARNING: At least one file has been skipped.")));
    EXPECT_TRUE(report.contains(QStringLiteral("WARNING: Not backed up: ") + backup.victim));
    EXPECT_TRUE(f.sent.contains(
        QStringLiteral("curroperation|Docs|Backup file is created with warning or error")));
    EXPECT_EQ(test::filesIn(f.dest), QStringList{QStringLiteral("Docs.FULL.zip")});
    EXPECT_EQ(test::archiveEntries(archive),
              QStringList{f.tree.path(QStringLiteral("src/sub/b.txt")).mid(1)});
    EXPECT_TRUE(test::sevenZipTests(archive));
    EXPECT_EQ(static_cast<int>(test::catalogLines(job.JobName()).size()), 1);
    EXPECT_FALSE(cArchiveState().isArchiveBitSet(f.tree.path(QStringLiteral("src/sub/b.txt"))))
        << "backed up";
    EXPECT_TRUE(cArchiveState().isArchiveBitSet(backup.victim)) << "not backed up";
    EXPECT_EQ(test::storedEntry(job.JobName()).LastRunMessage(), RunMessages::Failed);
}

namespace {

// Hands the run a look at each file that says it is an hour older than it is.
class SkewedLookRun : public cQuorinBackup
{
public:
    int looks = 0;
    void fileLookedAt(std::size_t input, const QString &sourcePath,
                      const struct stat &info) override
    {
        ++looks;
        struct stat skewed = info;
        skewed.st_mtim.tv_sec -= 3600;
        cQuorinBackup::fileLookedAt(input, sourcePath, skewed);
    }
};

} // namespace

// The run takes each file's stamp from the archive writer's one look at it instead of looking
// again: the stamps recorded are the skewed ones, so the files still count as changed.
TEST(RunInProcessTest, TheRunRecordsWhatTheWritersLookAtEachFileFound)
{
    Fixture f;
    cBackupJob job = test::folderJob(QStringLiteral("Docs"), f.source, f.dest);
    test::storeJob(job);
    SkewedLookRun backup;
    EXPECT_EQ(f.run(backup, job.JobName()), ResultCode::Success);
    EXPECT_EQ(backup.looks, 2);
    EXPECT_EQ(static_cast<int>(test::catalogLines(job.JobName()).size()), 2);
    EXPECT_TRUE(cArchiveState().isArchiveBitSet(f.tree.path(QStringLiteral("src/a.txt"))));
    EXPECT_TRUE(cArchiveState().isArchiveBitSet(f.tree.path(QStringLiteral("src/sub/b.txt"))));
}

namespace {

// Hands the run each look at a file as that many hours older as the file was looked at
// before: the first look one hour, the second two, so a catalog date tells which look it took.
class CountedLookRun : public cQuorinBackup
{
public:
    QHash<QString, int> looks;
    void fileLookedAt(std::size_t input, const QString &sourcePath,
                      const struct stat &info) override
    {
        struct stat skewed = info;
        skewed.st_mtim.tv_sec -= 3600 * ++looks[sourcePath];
        cQuorinBackup::fileLookedAt(input, sourcePath, skewed);
    }
};

} // namespace

// A file that two entries select goes into the archive once, under its last announcement: its
// catalog line holds what the last look at it found, and every other file keeps its own.
TEST(RunInProcessTest, FileListedTwiceIsRecordedFromItsLastAnnouncement)
{
    struct Case
    {
        const char *name;
        QStringList entries; // relative to the fixture's source folder
        int aLooks;
    };
    const Case cases[] = {
        {"again after its folder", {QStringLiteral("* /SUBDIR"), QStringLiteral("a.txt")}, 2},
        {"before its folder", {QStringLiteral("a.txt"), QStringLiteral("* /SUBDIR")}, 2},
        {"three times",
         {QStringLiteral("a.txt"), QStringLiteral("* /SUBDIR"), QStringLiteral("a.txt")},
         3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const QString name = QStringLiteral("Twice%1").arg(&c - cases);
        cBackupJob job = test::folderJob(name, f.source, f.dest);
        cFileSelection selection;
        for (const QString &entry : c.entries)
            selection.AddInclude(f.source + QLatin1Char('/') + entry);
        job.setFileSelection(selection);
        test::storeJob(job);
        CountedLookRun backup;
        EXPECT_EQ(f.run(backup, job.JobName()), ResultCode::Success);

        const QString a = f.tree.path(QStringLiteral("src/a.txt"));
        const QString b = f.tree.path(QStringLiteral("src/sub/b.txt"));
        ASSERT_EQ(backup.looks.value(a), c.aLooks);
        QMap<QString, qint64> dates; // by path: the file date the catalog holds
        for (const CatalogLine &line : test::catalogLines(job.JobName())) {
            EXPECT_FALSE(dates.contains(line.path())) << "one line a file";
            dates.insert(line.path(), line.fileDate.toSecsSinceEpoch());
        }
        EXPECT_EQ(dates.keys(), (QStringList{a, b}));
        EXPECT_EQ(dates.value(a), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)).toSecsSinceEpoch() -
                                      3600 * c.aLooks);
        EXPECT_EQ(dates.value(b),
                  QDateTime(QDate(2024, 5, 6), QTime(7, 8, 10)).toSecsSinceEpoch() - 3600);
        EXPECT_EQ(test::archiveEntries(QDir(f.dest).filePath(name + QStringLiteral(".FULL.zip")))
                      .count(a.mid(1)),
                  1);
    }
}

namespace {

// Tells the run of the first file in the archive only after the second.
class LateStatusRun : public CountedLookRun
{
public:
    std::optional<zip::ZipFileStatus> held;
    bool heldOnce = false;
    void fileStatus(const zip::ZipFileStatus &status) override
    {
        if (!heldOnce) {
            heldOnce = true;
            held = status;
            return;
        }
        cQuorinBackup::fileStatus(status);
        if (held)
            cQuorinBackup::fileStatus(*std::exchange(held, std::nullopt));
    }
};

} // namespace

// A file the writer tells of after a later one still gets its own line, with its own look.
TEST(RunInProcessTest, FileToldOfLateKeepsItsOwnRecord)
{
    Fixture f;
    cBackupJob job = test::folderJob(QStringLiteral("Late"), f.source, f.dest);
    test::storeJob(job);
    LateStatusRun backup;
    EXPECT_EQ(f.run(backup, job.JobName()), ResultCode::Success);
    EXPECT_FALSE(backup.held);
    QMap<QString, qint64> dates;
    for (const CatalogLine &line : test::catalogLines(job.JobName()))
        dates.insert(line.path(), line.fileDate.toSecsSinceEpoch());
    EXPECT_EQ(dates.value(f.tree.path(QStringLiteral("src/a.txt"))),
              QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)).toSecsSinceEpoch() - 3600);
    EXPECT_EQ(dates.value(f.tree.path(QStringLiteral("src/sub/b.txt"))),
              QDateTime(QDate(2024, 5, 6), QTime(7, 8, 10)).toSecsSinceEpoch() - 3600);
    EXPECT_EQ(dates.size(), 2);
    EXPECT_FALSE(cArchiveState().isArchiveBitSet(f.tree.path(QStringLiteral("src/a.txt")),
                                                 [&] {
                                                     auto stamp = *FileStamp::of(
                                                         f.tree.path(QStringLiteral("src/a.txt")));
                                                     stamp.mtimeNs -= 3600ll * 1'000'000'000;
                                                     return stamp;
                                                 }()))
        << "recorded with its own look";
}

TEST(RunInProcessTest, JobGoneBeforeTheRunEndsWithTheRealCode)
{
    Fixture f;
    cBackupJob job = test::folderJob(QStringLiteral("Ghost"), f.source, f.dest);
    cJobSchedule entry;
    entry.setJob(job); // never stored
    cQuorinBackup backup;
    EngineTestAccess::onSent(backup, [&](const QString &target, const QString &text) {
        if (target == QStringLiteral("Quorin Ferrovale"))
            f.sent << text;
    });
    EXPECT_EQ(backup.Backup(entry), ResultCode::Failed);
    EXPECT_EQ(f.sent, QStringList{QStringLiteral("backupdone|Ghost|1999")});
    EXPECT_FALSE(cJobStore().JobExists(QStringLiteral("Ghost")));
}

TEST(RunInProcessTest, ErrorInsideTheRunIsRecordedWithItsDescription)
{
    Fixture f;
    cBackupJob job = test::folderJob(QStringLiteral("Docs"), f.source, f.dest);
    test::storeJob(job);
    // The catalog folder's name is taken by a file: the catalog library cannot write.
    test::fileAt(f.tree, QStringLiteral("home/catalog"), "in the way",
                 QDateTime::currentDateTime());
    cQuorinBackup backup;
    EXPECT_EQ(f.run(backup, job.JobName()), ResultCode::Failed);
    EXPECT_EQ(f.sent.mid(f.sent.size() - 2),
              (QStringList{QStringLiteral("change"), QStringLiteral("backupdone|Docs|1999")}));
    const cJobSchedule stored = test::storedEntry(job.JobName());
    EXPECT_EQ(stored.LastRunStatus(), LastRunStatus::Failure);
    EXPECT_FALSE(stored.LastRunMessage().isEmpty());
    EXPECT_NE(stored.LastRunMessage(), RunMessages::Failed) << "the error's own description";
    EXPECT_TRUE(test::filesIn(f.dest).isEmpty());
    EXPECT_TRUE(cArchiveState().isArchiveBitSet(f.tree.path(QStringLiteral("src/a.txt"))));
}
