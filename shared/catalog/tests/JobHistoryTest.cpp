// Renaming a job carries its catalogs and reports along, or changes nothing at all.

#include "catalog/JobHistory.h"
#include "catalog/cCatalog.h"

#include "job/cBackupReport.h"
#include "job/cJobStore.h"

#include "testsupport/SteppingClock.h"
#include "testsupport/TempTree.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace quorin;

namespace {

// A job as it is after two runs: stored, with two catalogs, their archives and two reports.
struct JobWithHistory
{
    // Paths of the two archive files created in the destination, in run order, first run first.
    QStringList archives;

    // Stores the job, then runs it at 10:15:00 and 11:15:00 on 2026-12-14. Each run leaves a
    // one-line catalog, an archive file named after ArchiveFileName, and a report.
    JobWithHistory(const test::TempTree &tree, const QString &name)
    {
        cJobSchedule entry;
        cBackupJob &job = entry.Job();
        job.setJobName(name);
        job.setDestinationPath(tree.folder(QStringLiteral("dest")));
        job.setTimeStampMode(TimeStampMode::KeepAll);
        // Encryption, a password and an include path holding a space give the rename test
        // something to lose.
        job.setEncryptionMethod(EncryptionMethod::Aes256);
        job.setPassword(QStringLiteral("zip pw"));
        job.FileSelection().AddInclude(QStringLiteral("/home/ann /SUBDIR"));
        cJobStore().SaveSchedule(entry, true);
        for (const QString &time : {QStringLiteral("101500"), QStringLiteral("111500")}) {
            job.setBackupDate(QStringLiteral("20261214"));
            job.setBackupTime(time);
            cCatalog catalog;
            catalog.CreateCatalog(job);
            catalog.WriteCatalogHeader(job);
            catalog.WriteLine(cCatalog::MakeLine(QStringLiteral("261214101500"),
                                                 QStringLiteral("/home/ann/a.txt"), 5, 32,
                                                 QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))));
            catalog.Close();
            // tree.file returns the created path, which the rename test expects GetLocation to
            // still give.
            archives << tree.file(
                QStringLiteral("dest/") + QFileInfo(job.ArchiveFileName()).fileName(), "zip");
            // The report clock starts at the run's time, so report names carry that time, such as
            // "Papers.20261214101500.txt" for the first run.
            cBackupReport report(std::make_shared<test::SteppingClock>(
                QDateTime(QDate(2026, 12, 14), QTime::fromString(time, QStringLiteral("hhmmss")))));
            report.CreateReport(job);
            report.WriteReportHeader(job);
            report.CloseReport();
        }
    }
};

// Everything a rename could touch, to compare before and after.
struct Snapshot
{
    // One string per stored job: name, password and includes joined, so a rename that dropped any
    // of them changes the snapshot.
    std::vector<QString> jobs;
    QStringList catalogs;
    QStringList reports;
    // The defaulted comparison compares all three lists member by member.
    bool operator==(const Snapshot &) const = default;

    static Snapshot take()
    {
        Snapshot s;
        for (const cJobSchedule &entry : cJobStore().GetSchedules())
            s.jobs.push_back(entry.Job().JobName() + QLatin1Char('|') + entry.Job().Password() +
                             QLatin1Char('|') +
                             entry.Job().FileSelection().IncludeEntries().join(QLatin1Char(';')));
        // Sorted by name with hidden files included, so any leftover or renamed file changes the
        // result.
        s.catalogs =
            QDir(cCatalog::CatalogFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        s.reports =
            QDir(cBackupReport::ReportFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        return s;
    }
};

} // namespace

TEST(JobHistory, RenameCarriesCatalogsAndReportsToTheNewName)
{
    test::TempTree tree;
    const JobWithHistory docs(tree, QStringLiteral("Docs"));
    // A neighbour whose name begins with "Docs" must come through the rename untouched.
    const JobWithHistory neighbour(tree, QStringLiteral("Docs 2"));
    const QStringList oldCatalogs = cCatalog().GetCatalogs(QStringLiteral("Docs"));
    const QStringList neighbourCatalogs = cCatalog().GetCatalogs(QStringLiteral("Docs 2"));
    const QStringList neighbourReports = cBackupReport::GetReports(QStringLiteral("Docs 2"));
    ASSERT_EQ(oldCatalogs.size(), 2);

    JobHistory::RenameJob(QStringLiteral("Docs"), QStringLiteral("Papers"));

    EXPECT_FALSE(cJobStore().JobExists(QStringLiteral("Docs")));
    const auto renamed = cJobStore().GetSchedule(QStringLiteral("Papers"));
    ASSERT_TRUE(renamed.has_value());
    // The password and the include path with its space survive the rename.
    EXPECT_EQ(renamed->Job().Password(), QStringLiteral("zip pw"));
    EXPECT_EQ(renamed->Job().FileSelection().IncludeEntries(),
              QStringList{QStringLiteral("/home/ann /SUBDIR")});

    // The sets are the new name's, oldest first, and still lead to the archives where they are.
    const QStringList catalogs = cCatalog().GetCatalogs(QStringLiteral("Papers"));
    ASSERT_EQ(catalogs.size(), 2);
    EXPECT_TRUE(cCatalog().GetCatalogs(QStringLiteral("Docs")).isEmpty());
    for (int i = 0; i < 2; ++i) {
        // mid(4) drops "Docs" and keeps ".20261214101500.FULL.cat", so only the name part changes.
        EXPECT_EQ(catalogs[i], QStringLiteral("Papers") + oldCatalogs[i].mid(4));
        QString kind;
        // Locations are unchanged: archives keep their names and places, and only the catalogs
        // move.
        EXPECT_EQ(cCatalog().GetLocation(catalogs[i], kind), docs.archives[i]);
        EXPECT_TRUE(QFile::exists(docs.archives[i]));
        cCatalog reader;
        // Set indexes 1 and 2 follow the oldest-first order.
        ASSERT_TRUE(reader.Open(catalogs[i], i + 1));
        cCatalogEntries entries;
        reader.Select(entries, {}, {});
        EXPECT_EQ(entries.Count(), 1);
    }
    EXPECT_EQ(cBackupReport::GetReports(QStringLiteral("Papers")).size(), 2);
    EXPECT_TRUE(cBackupReport::GetReports(QStringLiteral("Docs")).isEmpty());
    // A job whose name begins the same is left alone.
    EXPECT_EQ(cCatalog().GetCatalogs(QStringLiteral("Docs 2")), neighbourCatalogs);
    EXPECT_EQ(cBackupReport::GetReports(QStringLiteral("Docs 2")), neighbourReports);

    // A copy is the job alone: the history stays with the original.
    cJobStore().CopyJob(QStringLiteral("Papers"), QStringLiteral("Papers copy"));
    EXPECT_TRUE(cCatalog().GetCatalogs(QStringLiteral("Papers copy")).isEmpty());
    EXPECT_TRUE(cBackupReport::GetReports(QStringLiteral("Papers copy")).isEmpty());
    EXPECT_EQ(cCatalog().GetCatalogs(QStringLiteral("Papers")), catalogs);
}

TEST(JobHistory, RenameThatCannotBeDoneChangesNothing)
{
    struct Case
    {
        const char *name;
        QString from;
        QString to;
        QString inTheWay; // a file of the data folder that blocks one of the new names
    };
    // Each case throws JobStoreError and must leave jobs, catalogs and reports exactly as they
    // were. The leftover of the deleted "Papers" job matches the second run's catalog or the first
    // run's report, so it blocks one of the names the rename needs.
    const Case cases[] = {
        {"the new name is another job's", QStringLiteral("Docs"), QStringLiteral("Docs 2"), {}},
        {"the new name is the job's own", QStringLiteral("Docs"), QStringLiteral("Docs"), {}},
        {"no such job", QStringLiteral("Nope"), QStringLiteral("Papers"), {}},
        {"a dot", QStringLiteral("Docs"), QStringLiteral("Pa.pers"), {}},
        {"a slash", QStringLiteral("Docs"), QStringLiteral("../Papers"), {}},
        {"empty", QStringLiteral("Docs"), QString(), {}},
        {"a catalog of a deleted job of that name", QStringLiteral("Docs"),
         QStringLiteral("Papers"), QStringLiteral("catalog/Papers.20261214111500.FULL.cat")},
        {"a report of a deleted job of that name", QStringLiteral("Docs"), QStringLiteral("Papers"),
         QStringLiteral("reports/Papers.20261214101500.txt")},
        // Fits the name rules, but its catalog names are too long for the file system: the
        // reports are renamed first, then the first catalog fails and all goes back.
        {"catalog names too long", QStringLiteral("Docs"), QString(78, QChar(0x20AC)), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh tree per case, so each starts from the same two jobs with two runs each.
        test::TempTree tree;
        const JobWithHistory docs(tree, QStringLiteral("Docs"));
        const JobWithHistory neighbour(tree, QStringLiteral("Docs 2"));
        if (!c.inTheWay.isEmpty())
            tree.file(QStringLiteral("home/") + c.inTheWay, "left behind");
        const Snapshot before = Snapshot::take();

        EXPECT_THROW(JobHistory::RenameJob(c.from, c.to), JobStoreError);

        EXPECT_TRUE(Snapshot::take() == before);
        // The catalogs of "Docs" still list under the old name after the refusal.
        EXPECT_EQ(cCatalog().GetCatalogs(QStringLiteral("Docs")).size(), 2);
    }
}
