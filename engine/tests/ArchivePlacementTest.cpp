// Where a run's archive is written and how it takes its place, without a run: the staging name,
// the new set replacing the previous one (a folder set's catalog following it), what is left
// when the archive is not kept, the leftovers of killed runs, and the previous archive on a
// removable medium giving room only when the new one needs it.
#include "engine/ArchiveParts.h"
#include "engine/ArchivePlacement.h"
#include "engine/ArchiveTransferDriver.h"

#include "catalog/cCatalog.h"
#include "core/Clock.h"
#include "testsupport/TempTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::engine;

namespace {

// No process has this id.
constexpr qint64 DeadProcess = 2147483000;

// A run that keeps its report lines.
class ReportingRun : public RunContext
{
public:
    // Every line the placement reports, in order.
    QStringList report;

    const QString &jobName() const override { return m_name; }
    void sendMessage(const QString &) override {}
    // Every request to choose another destination is refused.
    bool askDestination(const QStringList &) override { return false; }
    void reportLine(const QString &text) override { report << text; }
    Clock &clock() override { return m_clock; }

private:
    QString m_name = QStringLiteral("Docs");
    SystemClock m_clock;
};

// A placement of the job "Docs" in the tree's "dest" folder, recording what it asks of the run.
struct Placement
{
    test::TempTree tree;
    cBackupJob job;
    PlacedArchive archive;
    ReportingRun run;
    QString catalogName;
    QStringList catalogSavedAt;
    QList<std::int64_t> plannedFiles;
    // Declared after archive and run, so both exist before the placement keeps them.
    ArchivePlacement placement{archive,
                               run,
                               {.job = [this]() -> const cBackupJob & { return job; },
                                .catalogName = [this] { return catalogName; },
                                .saveCatalog =
                                    [this](const QString &location) {
                                        // Each save is recorded, then a real catalog header is
                                        // written that points at the location, so a test can read
                                        // back where the catalog points after the move.
                                        catalogSavedAt << location;
                                        cCatalog catalog;
                                        catalog.CreateCatalog(job);
                                        catalog.WriteCatalogHeader(job, location);
                                        // The catalog's name is kept so that the catalogName
                                        // callback returns the catalog just saved.
                                        catalogName = catalog.CatalogName();
                                        catalog.Close();
                                    },
                                .plannedFileBytes =
                                    [this] {
                                        return plannedFiles;
                                    }}};

    explicit Placement(DestinationKind kind = DestinationKind::Folder)
    {
        job.setJobName(QStringLiteral("Docs"));
        job.setMethod(BackupMethod::Full);
        job.setDestinationKind(kind);
        job.setDestinationPath(tree.folder(QStringLiteral("dest")));
        job.setBackupDate(QStringLiteral("20260310"));
        job.setBackupTime(QStringLiteral("120000"));
        archive.archiveFileName = tree.path(QStringLiteral("dest/Docs.zip"));
    }
    QString dest(const QString &name) const { return tree.path(QStringLiteral("dest/") + name); }
    // tree.file takes a name relative to the tree's root, so the absolute path is converted first;
    // the absolute path is returned.
    QString write(const QString &path, const QByteArray &contents) const
    {
        return tree.file(QDir(tree.root()).relativeFilePath(path), contents);
    }
};

} // namespace

TEST(ArchivePlacement, TheNewSetTakesThePlaceOfTheLargerPreviousOne)
{
    struct Case
    {
        const char *name;
        DestinationKind kind;
        bool catalogFollows;
    };
    const Case cases[] = {
        {"folder: the catalog points at the set wherever it is whole", DestinationKind::Folder,
         true},
        {"FTP staging: the run saves the catalog itself", DestinationKind::FtpServer, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Placement p(c.kind);
        p.archive.archiveFileName = p.dest(QStringLiteral("Docs.zip"));
        // The previous set has four parts: .z01 to .z03 and the .zip.
        for (const char *old : {"Docs.z01", "Docs.z02", "Docs.z03", "Docs.zip"})
            p.write(p.dest(QString::fromLatin1(old)), "previous");

        // For a folder and an FTP server, the staging name is the final name with this process's
        // id.
        p.placement.prepareArchiveFolder();
        EXPECT_EQ(p.archive.stagingName,
                  ArchiveParts::stagingPath(p.archive.archiveFileName,
                                            QCoreApplication::applicationPid()));
        const QString staging = p.archive.stagingName;
        // The new set has two parts: the staging counterpart of .z01, and the staging .zip written
        // next.
        p.write(ArchiveParts::counterpart(p.dest(QStringLiteral("Docs.z01")),
                                          p.archive.archiveFileName, staging),
                "new");
        p.write(staging, "new");

        const QStringList parts = p.placement.placeNewSet();

        EXPECT_EQ(parts, QStringList({p.dest(QStringLiteral("Docs.z01")),
                                      p.dest(QStringLiteral("Docs.zip"))}));
        // .z02 and .z03 of the previous set must be gone; .z01 and the .zip hold the new bytes.
        EXPECT_EQ(ArchiveParts::existing(p.archive.archiveFileName), parts)
            << "the previous set's parts beyond the new one go";
        for (const QString &part : parts)
            EXPECT_EQ(test::TempTree::read(part), QByteArray("new"));
        EXPECT_TRUE(ArchiveParts::existing(staging).isEmpty());
        EXPECT_TRUE(p.archive.stagingName.isEmpty());
        if (c.catalogFollows) {
            // The catalog was saved once, at the staging name, yet it now points at the final
            // name: it followed the set.
            EXPECT_EQ(p.catalogSavedAt, QStringList{staging});
            QString kind;
            EXPECT_EQ(cCatalog().GetLocation(p.catalogName, kind), p.archive.archiveFileName);
        } else {
            // For FTP the placement saves no catalog.
            EXPECT_TRUE(p.catalogSavedAt.isEmpty());
        }
    }
}

TEST(ArchivePlacement, AnArchiveNotKeptGoesAndTheReportSaysWhenTheMediumHoldsNone)
{
    struct Case
    {
        const char *name;
        bool spanned;
        bool previousDeleted;
        bool stagingGoes;
        bool noBackupLine;
    };
    // A spanned set is written under its final name, so discarding it leaves the file. The
    // no-backup line appears only when the previous archive already made room.
    const Case cases[] = {
        {"staged set", false, false, true, false},
        {"spanned, the previous archive still there", true, false, false, false},
        {"spanned, the previous archive made room", true, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Placement p(c.spanned ? DestinationKind::RemovableDisk : DestinationKind::Folder);
        p.archive.spanned = c.spanned;
        p.archive.previousDeleted = c.previousDeleted;
        p.placement.prepareArchiveFolder();
        // For a spanned set, stagingName is the final name.
        const QString written = p.write(p.archive.stagingName, "new");

        p.placement.discardNewArchive();

        EXPECT_EQ(!QFileInfo::exists(written), c.stagingGoes);
        EXPECT_TRUE(p.archive.stagingName.isEmpty());
        EXPECT_EQ(p.run.report.size(), c.noBackupLine ? 1 : 0);
        if (c.noBackupLine)
            EXPECT_TRUE(p.run.report.value(0).startsWith(
                QStringLiteral("ERROR: The medium holds no backup: the previous backup file ")));
    }
}

TEST(ArchivePlacement, WhatKilledRunsLeftIsFinishedOrRemoved)
{
    Placement p;
    const qint64 alive = QCoreApplication::applicationPid();
    // A hidden part and a link of a dead process for this job; both are removed.
    const QString deadHidden = p.write(
        p.dest(QStringLiteral(".Docs.20260309.FULL.zip.part1-%1.tmp").arg(DeadProcess)), "x");
    const QString deadLink =
        p.write(p.dest(QStringLiteral(".Docs.20260309.FULL.zip.link-%1").arg(DeadProcess)), "x");
    const QString liveHidden =
        p.write(p.dest(QStringLiteral(".Docs.20260309.FULL.zip.part1-%1.tmp").arg(alive)), "x");
    // Same dead process, another job: only files that start with this job's name are touched.
    const QString otherJob = p.write(
        p.dest(QStringLiteral(".Other.20260309.FULL.zip.part1-%1.tmp").arg(DeadProcess)), "x");

    // A staging set that its catalog points at was known good; one without a catalog was not.
    const QString known = p.dest(QStringLiteral("Docs.20260309.FULL.zip"));
    const QString knownStaging = ArchiveParts::stagingPath(known, DeadProcess);
    p.write(knownStaging, "kept");
    p.job.setBackupDate(QStringLiteral("20260309"));
    cCatalog catalog;
    catalog.CreateCatalog(p.job);
    // The catalog points at the staging name, which marks that set as known good.
    catalog.WriteCatalogHeader(p.job, knownStaging);
    const QString knownCatalog = catalog.CatalogName();
    catalog.Close();
    const QString unknownStaging = p.write(
        ArchiveParts::stagingPath(p.dest(QStringLiteral("Docs.20260308.FULL.zip")), DeadProcess),
        "half");
    const QString liveStaging = p.write(
        ArchiveParts::stagingPath(p.dest(QStringLiteral("Docs.20260307.FULL.zip")), alive), "now");

    // The dest path ends in a slash, since the name given is empty.
    p.placement.finishInterruptedRuns(p.dest(QString()));

    EXPECT_FALSE(QFileInfo::exists(deadHidden));
    EXPECT_FALSE(QFileInfo::exists(deadLink));
    EXPECT_TRUE(QFileInfo::exists(liveHidden)) << "a running process's file stays";
    EXPECT_TRUE(QFileInfo::exists(otherJob)) << "another job's file stays";
    // A dead process's staging set with no catalog is removed; a live one stays.
    EXPECT_FALSE(QFileInfo::exists(unknownStaging));
    EXPECT_TRUE(QFileInfo::exists(liveStaging));
    // The known set takes its final name, its catalog follows, and one warning is the only report
    // line.
    EXPECT_FALSE(QFileInfo::exists(knownStaging));
    EXPECT_EQ(test::TempTree::read(known), QByteArray("kept"));
    QString kind;
    EXPECT_EQ(cCatalog().GetLocation(knownCatalog, kind), known);
    EXPECT_EQ(
        p.run.report,
        QStringList{
            QStringLiteral("WARNING: The backup file %1 of an interrupted run has taken its name.")
                .arg(known)});
}

TEST(ArchivePlacement, ThePreviousArchiveOnAMediumGivesRoomOnlyWhenTheNewOneNeedsIt)
{
    struct Case
    {
        const char *name;
        std::int64_t room;
        bool previousGoes;
    };
    const Case cases[] = {
        {"room enough beside it", 100'000'000, false},
        {"too little room", 1000, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Placement p(DestinationKind::RemovableDisk);
        p.archive.spanned = true;
        // The run plans 50 000 bytes: a room of 1000 is too little, and a room of 100 000 000 is
        // enough.
        p.plannedFiles = {50'000, 0};
        const QStringList previous = {p.write(p.dest(QStringLiteral("Docs.z01")), "old"),
                                      p.write(p.dest(QStringLiteral("Docs.zip")), "old")};
        int measured = 0;
        // mediumRoom wraps the measuring function; the previous set is judged only when the
        // returned function is called.
        const auto room = p.placement.mediumRoom([&](const QString &) {
            ++measured;
            return c.room;
        });

        // The fake always measures the same value, so the second measurement after the deletion
        // also returns 1000.
        EXPECT_EQ(room(p.dest(QString())), c.room);

        // The medium is measured a second time only after the previous set was deleted.
        EXPECT_EQ(measured, c.previousGoes ? 2 : 1) << "measured again after making room";
        for (const QString &part : previous)
            EXPECT_EQ(QFileInfo::exists(part), !c.previousGoes);
        EXPECT_EQ(p.archive.previousDeleted, c.previousGoes);
        EXPECT_EQ(p.run.report.size(), c.previousGoes ? 1 : 0);
    }
}

TEST(ArchivePlacement, ASpannedSetKeepsExactlyThePartsThisRunWrote)
{
    Placement p(DestinationKind::RemovableDisk);
    p.archive.spanned = true;
    p.placement.prepareArchiveFolder();
    EXPECT_EQ(p.archive.stagingName, p.archive.archiveFileName) << "written under its final name";
    // The previous set of this name had three parts; this run's first medium is full.
    for (const char *old : {"Docs.z02", "Docs.z03"})
        p.write(p.dest(QString::fromLatin1(old)), "previous");
    const QString first =
        p.write(ArchiveTransferDriver::numberedPart(p.archive.archiveFileName, 1), "new");

    // Moving on to medium 2 records part 1 and removes every other part of that name, since a
    // previous set cannot stay whole beside one spread over media.
    p.placement.noteSpannedPart(2);

    ASSERT_EQ(p.archive.spannedParts.size(), 1u);
    EXPECT_EQ(p.archive.spannedParts[0].first, first);
    EXPECT_TRUE(p.archive.previousDeleted)
        << "a previous set cannot stay whole beside one spread over media";
    EXPECT_EQ(ArchiveParts::existing(p.archive.archiveFileName), QStringList{first});

    p.write(p.archive.archiveFileName, "new");
    // A stray part written afterwards is not one of the recorded parts, so placeNewSet removes it
    // and returns only part 1 and the .zip.
    p.write(p.dest(QStringLiteral("Docs.z09")), "stray");
    EXPECT_EQ(p.placement.placeNewSet(), QStringList({first, p.archive.archiveFileName}));
    EXPECT_FALSE(QFileInfo::exists(p.dest(QStringLiteral("Docs.z09"))));
}
