// What a run does so that no backup is lost or exposed: the names it takes, the set it keeps,
// the order in which the catalog and the archive state are written, the previous archive on a
// removable medium, the leftovers of killed runs and the modes of what it writes.
#include "engine/cQuorinBackup.h"

#include "engine/ArchiveParts.h"
#include "engine/cArchiveState.h"
#include "engine/tests/EngineTestTools.h"
#include "engine/tests/InProcessRun.h"

#include "catalog/cCatalog.h"
#include "core/QuorinPaths.h"
#include "core/RunMessages.h"
#include "job/cProgramSettings.h"
#include "testsupport/SteppingClock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace quorin;
using namespace quorin::engine;

namespace {

const QDateTime RunMoment(QDate(2025, 3, 4), QTime(10, 20, 30));

// A clock that stands still: every run of a test happens in the same second.
cQuorinBackup::Services stillClock(std::shared_ptr<ArchiveTransfer> transfer = {})
{
    cQuorinBackup::Services services;
    services.clock = std::make_shared<test::SteppingClock>(RunMoment);
    services.transfer = std::move(transfer);
    return services;
}

int modeOf(const QString &path)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

QStringList pathsIn(const QString &folder)
{
    QStringList paths;
    for (const QString &name : test::filesIn(folder))
        paths << QDir(folder).filePath(name);
    return paths;
}

// A process id that belongs to no process: above the largest one Linux hands out (4 194 304),
// so no process started meanwhile can take it.
constexpr qint64 DeadProcessId = 99'999'999;

// Runs the engine in the test process; the hook sees every file the archive writer finished.
class HookedRun : public cQuorinBackup
{
public:
    using cQuorinBackup::cQuorinBackup;
    std::function<void(HookedRun &)> onFileDone;
    void fileStatus(const zip::ZipFileStatus &status) override
    {
        cQuorinBackup::fileStatus(status);
        if (status.completed && onFileDone)
            onFileDone(*this);
    }
};

} // namespace

// Two runs in the same second: the second takes the next free stamp, so neither replaces the
// other's stamped archive or catalog.
TEST(ArchiveSafetyTest, TwoRunsInOneSecondKeepBothSets)
{
    for (const BackupMethod method : {BackupMethod::Incremental, BackupMethod::Full}) {
        SCOPED_TRACE(toInt(method));
        test::InProcessRun f;
        cBackupJob job = test::folderJob(QStringLiteral("Docs"), f.source, f.dest, method);
        test::storeJob(job);
        const auto services = stillClock();
        {
            // One run object at a time: each takes the engine's endpoint.
            cQuorinBackup first(services);
            ASSERT_EQ(f.run(first, job.JobName()), ResultCode::Success);
        }
        test::fileAt(f.tree, QStringLiteral("src/c.txt"), "charlie", RunMoment.addDays(-1));
        cQuorinBackup second(services);
        ASSERT_EQ(f.run(second, job.JobName()), ResultCode::Success);

        const QStringList catalogs = cCatalog().GetCatalogs(job.JobName());
        if (method == BackupMethod::Full) {
            // Without time stamps the second archive replaced the first: so did its catalog.
            ASSERT_EQ(catalogs.size(), 1);
            EXPECT_EQ(test::catalogLinesOf(catalogs[0]).size(), 3u);
        } else {
            ASSERT_EQ(catalogs.size(), 2);
            EXPECT_EQ(test::catalogLinesOf(catalogs[0]).size(), 2u);
            EXPECT_EQ(test::catalogLinesOf(catalogs[1]).size(), 1u);
            // Each catalog finds its own archive, whole.
            for (const QString &name : catalogs) {
                QString kind;
                const QString location = cCatalog().GetLocation(name, kind);
                EXPECT_EQ(test::archiveEntries(location).size(),
                          qsizetype(test::catalogLinesOf(name).size()));
            }
            EXPECT_EQ(test::filesIn(f.dest).size(), 2);
        }
    }
}

TEST(ArchiveSafetyTest, EncryptionWithoutPasswordIsRefused)
{
    test::InProcessRun f;
    cBackupJob job = test::folderJob(QStringLiteral("Docs"), f.source, f.dest);
    job.setEncryptionMethod(EncryptionMethod::Aes256);
    job.setPassword(QString());
    test::storeJob(job);
    cQuorinBackup backup(stillClock());
    EXPECT_EQ(f.run(backup, job.JobName()), ResultCode::Failed);
    const QString text =
        QStringLiteral("The password for the encryption is missing; no backup file is written.");
    EXPECT_TRUE(test::reportLines(job.JobName()).contains(QStringLiteral("ERROR: ") + text));
    EXPECT_TRUE(test::filesIn(f.dest).isEmpty()) << "nothing is written in the clear";
    EXPECT_EQ(test::storedEntry(job.JobName()).LastRunMessage(), text);
    EXPECT_EQ(f.sent.last(), QStringLiteral("backupdone|Docs|1999"));
}

// The new set is exactly the parts the run wrote: parts of an earlier, larger set of the same
// name are neither kept beside it nor handed to a transfer.
TEST(ArchiveSafetyTest, PartsOfAnEarlierLargerSetAreNotTakenForTheNewOnes)
{
    for (const DestinationKind kind : {DestinationKind::Folder, DestinationKind::CdDvd}) {
        SCOPED_TRACE(toInt(kind));
        test::InProcessRun f;
        for (int i = 0; i < 4; ++i)
            f.tree.file(QStringLiteral("src/big%1.bin").arg(i),
                        test::randomBytes(100'000, quint32(i + 1)));
        cBackupJob job = test::folderJob(QStringLiteral("Docs"), f.source, f.dest);
        job.setDestinationKind(kind);
        job.setCompressionLevel(CompressionLevel::StoreOnly);
        job.setSplitCode(SplitCode::Other);
        job.setSplitOtherSize(QStringLiteral("64"));
        job.setSplitOtherMetric(SplitMetric::KB);
        test::storeJob(job);
        const QString archive = job.ArchiveFileName();
        auto transfer = std::make_shared<test::RecordingTransfer>();
        {
            cQuorinBackup larger(stillClock(transfer));
            ASSERT_EQ(f.run(larger, job.JobName()), ResultCode::Success);
        }
        // The recording transfer leaves the parts where they are, as a failed transfer does.
        const QStringList before = ArchiveParts::existing(archive);
        for (int i = 1; i < 4; ++i)
            QFile::remove(f.tree.path(QStringLiteral("src/big%1.bin").arg(i)));
        cQuorinBackup smaller(stillClock(transfer));
        ASSERT_EQ(f.run(smaller, job.JobName()), ResultCode::Success);

        const QStringList newSet = kind == DestinationKind::CdDvd ? transfer->calls.value(1)
                                                                  : ArchiveParts::existing(archive);
        ASSERT_FALSE(newSet.isEmpty());
        EXPECT_LT(newSet.size(), before.size());
        EXPECT_EQ(newSet.last(), archive);
        for (const QString &part : before) {
            if (!newSet.contains(part)) {
                EXPECT_FALSE(QFileInfo::exists(part))
                    << "a part of the larger set is left: " << part.toStdString();
            }
        }
        if (kind == DestinationKind::Folder) {
            EXPECT_EQ(pathsIn(f.dest), newSet);
            EXPECT_TRUE(test::sevenZipTests(archive));
            EXPECT_EQ(test::archiveEntries(archive).size(), 3);
        }
    }
}

// The files count as backed up only once the catalog that finds them is saved: a catalog that
// cannot be saved leaves every archive bit set, and the previous archive as it was.
TEST(ArchiveSafetyTest, ArchiveBitsAreClearedOnlyAfterTheCatalogIsSaved)
{
    test::InProcessRun f;
    cBackupJob job = test::folderJob(QStringLiteral("Docs"), f.source, f.dest);
    test::storeJob(job);
    const QString previous = test::fileAt(f.tree, QStringLiteral("dest/Docs.FULL.zip"),
                                          "the previous archive", RunMoment);
    HookedRun backup(stillClock());
    const QString catalogs = cCatalog::CatalogFolder();
    backup.onFileDone = [&](HookedRun &) {
        // The catalog folder goes away while the archive is written.
        if (QFileInfo(catalogs).isDir()) {
            QDir().rename(catalogs, catalogs + QStringLiteral(".away"));
            f.tree.file(QStringLiteral("home/catalog"), "in the way");
        }
    };
    EXPECT_EQ(f.run(backup, job.JobName()), ResultCode::Failed);
    EXPECT_TRUE(
        test::storedEntry(job.JobName()).LastRunMessage().contains(QStringLiteral("catalog")));
    EXPECT_TRUE(cArchiveState().isArchiveBitSet(f.tree.path(QStringLiteral("src/a.txt"))));
    EXPECT_TRUE(cArchiveState().isArchiveBitSet(f.tree.path(QStringLiteral("src/sub/b.txt"))));
    EXPECT_EQ(test::TempTree::read(previous), QByteArray("the previous archive"));
    EXPECT_EQ(test::filesIn(f.dest), QStringList{QStringLiteral("Docs.FULL.zip")});
}

// A run killed between saving its catalog and giving its set its name, and leftovers of killed
// runs: the next run of the job finishes the first and removes the others.
TEST(ArchiveSafetyTest, NextRunFinishesOrRemovesWhatKilledRunsLeft)
{
    test::InProcessRun f;
    cBackupJob job = test::folderJob(QStringLiteral("Docs"), f.source, f.dest);
    job.setTimeStampMode(TimeStampMode::KeepAll);
    test::storeJob(job);
    {
        // One run object at a time: each takes the engine's endpoint.
        cQuorinBackup first(stillClock());
        ASSERT_EQ(f.run(first, job.JobName()), ResultCode::Success);
    }
    const QString catalog = cCatalog().GetCatalogs(job.JobName()).value(0);
    QString kind;
    const QString archive = cCatalog().GetLocation(catalog, kind);

    const qint64 dead = DeadProcessId;
    const QString staged = ArchiveParts::stagingPath(archive, dead);
    ASSERT_TRUE(QFile::rename(archive, staged));
    cCatalog::Relocate(catalog, staged);
    const QString dest = f.dest + QLatin1Char('/');
    const QStringList leftovers = {
        test::fileAt(f.tree,
                     QStringLiteral("dest/.Docs.20250101000000.FULL.zip.part1-%1.tmp").arg(dead),
                     "x", RunMoment),
        test::fileAt(f.tree, QStringLiteral("dest/Docs.20250101000000.FULL.new-%1.zip").arg(dead),
                     "x", RunMoment),
        test::fileAt(f.tree, QStringLiteral("dest/Docs.20250101000000.FULL.new-%1.z01").arg(dead),
                     "x", RunMoment),
        test::fileAt(f.tree, QStringLiteral("dest/.Docs.FULL.zip.link-%1").arg(dead), "x",
                     RunMoment),
    };
    // A run that is alive, and another job's files, are never touched.
    const QStringList kept = {
        test::fileAt(f.tree, QStringLiteral("dest/.Docs.20250101000000.FULL.zip.part1-1.tmp"), "x",
                     RunMoment),
        test::fileAt(f.tree, QStringLiteral("dest/Other.FULL.new-%1.zip").arg(dead), "x",
                     RunMoment),
    };

    auto services = stillClock();
    static_cast<test::SteppingClock &>(*services.clock).advance(std::chrono::minutes(1));
    cQuorinBackup next(services);
    ASSERT_EQ(f.run(next, job.JobName()), ResultCode::Success);

    EXPECT_EQ(cCatalog().GetLocation(catalog, kind), archive);
    EXPECT_TRUE(test::sevenZipTests(archive));
    EXPECT_FALSE(QFileInfo::exists(staged));
    for (const QString &path : leftovers)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString &path : kept)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_TRUE(
        test::reportLines(job.JobName())
            .contains(QStringLiteral(
                          "WARNING: The backup file %1 of an interrupted run has taken its name.")
                          .arg(archive)));
}

// A removable medium keeps its previous archive while the new one is written beside it; the
// previous one goes only when the new one needs its room, and a run that fails after that
// says that the medium holds no backup.
TEST(ArchiveSafetyTest, RemovableMediumKeepsThePreviousArchiveUntilItsRoomIsNeeded)
{
    struct Case
    {
        const char *name;
        qint64 capacity;
        bool abort;
        bool previousDeleted;
    };
    const Case cases[] = {
        {"room for both, run aborted", 10'000'000, true, false},
        {"room for both", 10'000'000, false, false},
        {"room for one, run aborted", 1'100'000, true, true},
        {"room for one", 1'100'000, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::InProcessRun f;
        for (int i = 0; i < 2; ++i)
            f.tree.file(QStringLiteral("src/big%1.bin").arg(i),
                        test::randomBytes(300'000, quint32(i + 7)));
        cBackupJob job = test::folderJob(QStringLiteral("Stick"), f.source, f.dest);
        job.setDestinationKind(DestinationKind::RemovableDisk);
        job.setCompressionLevel(CompressionLevel::StoreOnly);
        test::storeJob(job);
        const QString previous =
            f.tree.file(QStringLiteral("dest/Stick.FULL.zip"), test::randomBytes(500'000, 99));
        const QString previousPart =
            f.tree.file(QStringLiteral("dest/Stick.FULL.z01"), "previous part");

        auto services = stillClock();
        // A medium of the given size: its room is what the files on it leave.
        services.mediumFreeSpace = [capacity = c.capacity](const QString &folder) {
            std::int64_t used = 0;
            for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
                used += info.size();
            return capacity - used;
        };
        HookedRun backup(services);
        if (c.abort)
            backup.onFileDone = [](HookedRun &run) {
                run.setAbort(true);
            };
        const ResultCode result = f.run(backup, job.JobName());
        EXPECT_EQ(result, c.abort ? ResultCode::Aborted : ResultCode::Success);

        const QStringList report = test::reportLines(job.JobName());
        const QString deletedLine =
            QStringLiteral(
                "WARNING: The previous backup file %1 was deleted to make room for the new one.")
                .arg(previous);
        EXPECT_EQ(report.contains(deletedLine), c.previousDeleted);
        const bool noBackupLine =
            report.filter(QStringLiteral("ERROR: The medium holds no backup")).size() == 1;
        EXPECT_EQ(noBackupLine, c.abort && c.previousDeleted);
        if (c.abort && !c.previousDeleted) {
            EXPECT_EQ(test::TempTree::read(previous), test::randomBytes(500'000, 99))
                << "the previous archive stays";
            EXPECT_TRUE(QFileInfo::exists(previousPart));
        }
        if (!c.abort) {
            EXPECT_EQ(test::filesIn(f.dest), QStringList{QStringLiteral("Stick.FULL.zip")});
            EXPECT_TRUE(test::sevenZipTests(previous));
        }
        if (c.abort) {
            EXPECT_TRUE(test::filesIn(f.dest).filter(QStringLiteral(".tmp")).isEmpty())
                << "nothing half-written stays";
        }
    }
}

// Archives, catalogs and reports are private to the user, the data folder too; an archive
// kept for a transfer in a temporary folder that other users share lies in a folder of ours.
TEST(ArchiveSafetyTest, WhatARunWritesIsPrivate)
{
    test::InProcessRun f;
    ASSERT_EQ(::chmod(QFile::encodeName(f.tree.path(QStringLiteral("home"))).constData(), 0755), 0);
    cBackupJob job = test::folderJob(QStringLiteral("Docs"), f.source, f.dest);
    test::storeJob(job);
    const QString shared = f.tree.folder(QStringLiteral("shared-tmp"));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    cProgramSettings settings;
    settings.Load();
    settings.setTempLocation(shared);
    settings.Save();
    cBackupJob ftpJob = job;
    ftpJob.setJobName(QStringLiteral("Offsite"));
    ftpJob.setDestinationKind(DestinationKind::FtpServer);
    test::storeJob(ftpJob);

    // One run object at a time: each takes the engine's endpoint.
    {
        cQuorinBackup folderRun(stillClock());
        ASSERT_EQ(f.run(folderRun, job.JobName()), ResultCode::Success);
    }
    auto transfer = std::make_shared<test::RecordingTransfer>();
    transfer->succeed = false;
    cQuorinBackup ftpRun(stillClock(transfer));
    ASSERT_EQ(f.run(ftpRun, ftpJob.JobName()), ResultCode::Failed);

    EXPECT_EQ(modeOf(QuorinPaths::dataFolder()), 0700);
    EXPECT_EQ(modeOf(QDir(f.dest).filePath(QStringLiteral("Docs.FULL.zip"))), 0600);
    EXPECT_EQ(modeOf(QDir(cCatalog::CatalogFolder())
                         .filePath(cCatalog().GetCatalogs(job.JobName()).value(0))),
              0600);
    EXPECT_TRUE(cCatalog().GetCatalogs(ftpJob.JobName()).isEmpty())
        << "the failed transfer leaves no catalog";
    for (const QString &name : {job.JobName(), ftpJob.JobName()}) {
        EXPECT_EQ(modeOf(cBackupReport::ReportFolder() + cBackupReport::GetReports(name).value(0)),
                  0600);
    }
    const QString staging =
        QDir(shared).filePath(QStringLiteral("quorin-staging-%1").arg(::geteuid()));
    ASSERT_EQ(transfer->calls.size(), 1);
    for (const QString &part : transfer->calls[0]) {
        EXPECT_EQ(QFileInfo(part).path(), staging);
        EXPECT_EQ(modeOf(part), 0600) << "the part kept after the failed transfer";
    }
    EXPECT_EQ(modeOf(staging), 0700);
}
