/*
 * Checks pDeleteOldVersions against sets made in a fresh temp tree. Each case writes its sets
 * oldest first with time-stamped names, plus one older set of a neighbour job, and calls retention
 * with a fixed now and the run's own set. It then checks which catalogs, archives and numbered
 * parts are left. The cases count by versions and by days, and include FTP sets, sets in another
 * folder, sets whose archive is gone, split sets and sets made under an earlier job name.
 */
#include "engine/cQuorinBackup.h"

#include "testsupport/TempTree.h"
#include "catalog/cCatalog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <set>

using namespace quorin;
using namespace quorin::engine;

namespace {

// Where a set's archive lies: the job's own folder, an FTP server (kept here only as a file under
// staging/), or a folder that is not the job's.
enum class Where { Folder, Ftp, OtherFolder };

// One set to make before retention runs.
struct SetShape
{
    // Age of the set's time stamp relative to now; 0 is now itself.
    qint64 secondsBeforeNow;
    Where where = Where::Folder;
    int parts = 0;                   // numbered parts before the last one (a split set)
    bool archiveMissing = false;     // a failed run: its catalog stayed, its archive did not
    const char *madeUnder = nullptr; // the job's name when the set was made, before a rename
};

// A retention setting, the sets that exist, and the outcome expected.
struct RetentionCase
{
    const char *name;
    TimeStampMode mode;
    int keepVersions;
    int keepDays;
    std::vector<SetShape> sets; // oldest first
    // Indexes into sets whose catalog, archive and parts must be gone; every other set must keep
    // all of them.
    std::set<int> deleted;
    // Index of the set passed as the run's own catalog and archive; -1 passes empty strings for
    // both.
    int current = -1; // the run's own set
};

constexpr qint64 Day = 86400;

} // namespace

TEST(RetentionTest, OldVersionsGoByCountOrAge)
{
    // A fixed now keeps every stamp and cut-off the same at each run of the test.
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0, 0));
    // Worked examples: "keep 3 of 5" keeps the newest three, so sets 0 and 1 go. In "the stamp at
    // the cut-off goes", the set exactly one day old is deleted and the one a second younger
    // stays. In "a set whose archive is gone", only sets 0 and 3 count towards the two kept, and
    // the catalogs of sets 1 and 2 go.
    const RetentionCase cases[] = {
        {"keep 3 of 5",
         TimeStampMode::KeepVersions,
         3,
         1,
         {{4 * Day}, {3 * Day}, {2 * Day}, {Day}, {0}},
         {0, 1},
         4},
        {"ftp sets fill the places to delete",
         TimeStampMode::KeepVersions,
         3,
         1,
         {{4 * Day, Where::Ftp}, {3 * Day, Where::Ftp}, {2 * Day}, {Day}, {0}},
         {},
         4},
        {"keep 1 day: the stamp at the cut-off goes",
         TimeStampMode::KeepDays,
         3,
         1,
         {{3 * Day}, {Day}, {Day - 1}, {0}},
         {0, 1},
         3},
        {"another folder is never matched",
         TimeStampMode::KeepVersions,
         1,
         1,
         {{2 * Day, Where::OtherFolder}, {Day}, {0}},
         {1},
         2},
        {"keep all deletes nothing",
         TimeStampMode::KeepAll,
         1,
         1,
         {{4 * Day}, {3 * Day}, {0}},
         {},
         2},
        {"off deletes nothing", TimeStampMode::Off, 1, 1, {{4 * Day}, {0}}, {}, 1},
        {"the run's own set stays", TimeStampMode::KeepDays, 3, 1, {{5 * Day}, {3 * Day}}, {0}, 1},
        {"a split set goes with all its parts",
         TimeStampMode::KeepVersions,
         1,
         1,
         {{2 * Day, Where::Folder, 3}, {0, Where::Folder, 2}},
         {0},
         1},
        {"a set whose archive is gone takes no place",
         TimeStampMode::KeepVersions,
         2,
         1,
         {{3 * Day}, {2 * Day, Where::Folder, 0, true}, {Day, Where::Folder, 0, true}, {0}},
         {1, 2},
         3},
        {"sets made before a rename count by number",
         TimeStampMode::KeepVersions,
         2,
         1,
         {{3 * Day, Where::Folder, 0, false, "Papers"},
          {2 * Day, Where::Folder, 1, false, "Papers"},
          {Day},
          {0}},
         {0, 1},
         3},
        {"sets made before a rename count by age",
         TimeStampMode::KeepDays,
         3,
         2,
         {{3 * Day, Where::Folder, 0, false, "Papers"},
          {Day, Where::Folder, 0, false, "Papers"},
          {0}},
         {0},
         2},
    };
    for (const RetentionCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree per case, so no catalog or archive of an earlier case is left to match.
        test::TempTree tree;
        cBackupJob job;
        job.setJobName(QStringLiteral("Docs"));
        job.setMethod(BackupMethod::Full);
        job.setDestinationKind(DestinationKind::Folder);
        job.setDestinationPath(tree.folder(QStringLiteral("dest")));
        job.setTimeStampMode(c.mode);
        // The casts are exact because every case uses small counts.
        job.setKeepVersions(static_cast<std::uint8_t>(c.keepVersions));
        job.setKeepDays(static_cast<std::uint8_t>(c.keepDays));

        // A same-named neighbour whose catalogs must never be touched.
        cBackupJob neighbour = job;
        // "Docs 2" begins with "Docs", so a match on the name's prefix alone would catch the
        // neighbour's catalogs.
        neighbour.setJobName(QStringLiteral("Docs 2"));

        QStringList catalogs;
        QStringList archives;
        // Writes one set: a catalog with its header, the archive unless it is meant to be missing,
        // and the numbered parts. Returns the catalog name and the archive path.
        auto makeSet = [&](const cBackupJob &base, const SetShape &shape) {
            cBackupJob setJob = base;
            if (shape.madeUnder)
                setJob.setJobName(QString::fromLatin1(shape.madeUnder));
            // Retention reads the job's mode; sets are written with time stamps whatever it is.
            setJob.setTimeStampMode(TimeStampMode::KeepAll);
            if (shape.where == Where::Ftp) {
                setJob.setDestinationKind(DestinationKind::FtpServer);
                setJob.setFTPHost(QStringLiteral("127.0.0.1"));
                setJob.setFTPPortNum(QStringLiteral("21"));
            } else if (shape.where == Where::OtherFolder) {
                setJob.setDestinationPath(tree.folder(QStringLiteral("elsewhere")));
            }
            // For example, one day before now gives the date 20260309 and the time 120000.
            const QDateTime when = now.addSecs(-shape.secondsBeforeNow);
            setJob.setBackupDate(when.toString(QStringLiteral("yyyyMMdd")));
            setJob.setBackupTime(when.toString(QStringLiteral("hhmmss")));
            cCatalog catalog;
            catalog.CreateCatalog(setJob);
            catalog.WriteCatalogHeader(setJob);
            QString name = catalog.CatalogName();
            catalog.Close();
            if (shape.madeUnder) {
                // A rename carries the catalog over to the job's new name; the archive keeps its
                // own.
                const QString renamed = base.JobName() + name.mid(setJob.JobName().size());
                const QDir folder(cCatalog::CatalogFolder());
                EXPECT_TRUE(QFile::rename(folder.filePath(name), folder.filePath(renamed)));
                name = renamed;
            }
            // An FTP set's archive is not in the job's folder; the test writes a file named like
            // that archive under staging/ and holds its path instead.
            const QString archive =
                setJob.DestinationKind() == DestinationKind::FtpServer
                    ? tree.file(QStringLiteral("staging/") +
                                    QFileInfo(setJob.ArchiveFileName()).fileName(),
                                "ftp copy")
                    : setJob.ArchiveFileName();
            if (!shape.archiveMissing) {
                QFile file(archive);
                EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                file.write("zip");
            }
            // Parts take the archive's name with the extension swapped for a two-digit number, for
            // example part 3 ending in .z03.
            for (int part = 1; part <= shape.parts; ++part) {
                QFile file(archive.left(archive.lastIndexOf(QLatin1Char('.'))) +
                           QStringLiteral(".z%1").arg(part, 2, 10, QLatin1Char('0')));
                EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                file.write("part");
            }
            return std::make_pair(name, archive);
        };
        for (const SetShape &shape : c.sets) {
            const auto [name, archive] = makeSet(job, shape);
            catalogs << name;
            archives << archive;
        }
        // The neighbour's set is ten days old, older than any case's set, so any retention rule
        // that reached it would delete it.
        const auto [neighbourCatalog, neighbourArchive] = makeSet(neighbour, {10 * Day});

        pDeleteOldVersions(job, now, c.current >= 0 ? catalogs[c.current] : QString(),
                           c.current >= 0 ? archives[c.current] : QString());

        const QStringList left = cCatalog().GetCatalogs(job.JobName());
        for (int i = 0; i < catalogs.size(); ++i) {
            const bool gone = c.deleted.count(i) > 0;
            EXPECT_EQ(left.contains(catalogs[i]), !gone) << "set " << i;
            // An archive must exist only if its set was kept and the archive was written.
            EXPECT_EQ(QFileInfo::exists(archives[i]), !gone && !c.sets[i].archiveMissing)
                << "set " << i;
            const QString base = archives[i].left(archives[i].lastIndexOf(QLatin1Char('.')));
            // Each numbered part must share its set's fate.
            for (int part = 1; part <= c.sets[i].parts; ++part)
                EXPECT_EQ(QFileInfo::exists(
                              base + QStringLiteral(".z%1").arg(part, 2, 10, QLatin1Char('0'))),
                          !gone)
                    << "set " << i << " part " << part;
        }
        // The neighbour's catalog and archive stay in every case.
        EXPECT_TRUE(cCatalog().GetCatalogs(neighbour.JobName()).contains(neighbourCatalog));
        EXPECT_TRUE(QFileInfo::exists(neighbourArchive));
    }
}
