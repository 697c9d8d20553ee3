// The parts of one archive: a new split set takes the place of an older, larger one of the
// same name so that one whole set is readable at every step, also when the move is cut off
// and finished later.
#include "engine/ArchiveParts.h"
#include "engine/ZipArchiveTester.h"

#include "engine/tests/EngineTestTools.h"

#include "testsupport/TempTree.h"
#include "zip/ZipWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <vector>

using namespace quorin;
using namespace quorin::engine;

namespace {

// A split set of `files` incompressible files of 100 000 bytes, parts of 64 KiB.
QStringList splitSet(const test::TempTree &tree, const QString &archive, int files, quint32 seed)
{
    // Stored without compression, each 100 000-byte random file keeps its size, so every file
    // spans parts of the minimum size: five files (500 000 bytes) need at least 8 parts and two
    // files (200 000 bytes) at least 4.
    zip::ZipWriterSettings settings;
    settings.archivePath = archive;
    settings.method = zip::ZipMethod::Store;
    settings.partSize = zip::ZipWriterSettings::MinimumPartSize;
    zip::ZipWriter writer(settings);
    for (int i = 0; i < files; ++i) {
        // The seed is part of each entry name, so the old and the new set hold different entry
        // lists and newSetWholeUnder can tell which set lies under a name.
        const QString name = QStringLiteral("in-%1/f%2.bin").arg(seed).arg(i);
        writer.addFile(tree.file(name, test::randomBytes(100'000, seed + quint32(i))), name);
    }
    EXPECT_EQ(writer.run(), zip::ZipResult::Success);
    // The parts are read back from the disk, so the caller gets what was written, not what the
    // writer meant to write.
    return ArchiveParts::existing(archive);
}

struct Sets
{
    test::TempTree tree;
    QString final;
    QString staging;
    QStringList oldParts;
    QStringList newParts;
    QStringList newEntries;

    Sets()
    {
        final = tree.path(QStringLiteral("dest/Docs.FULL.zip"));
        // A fixed process id of 4242 gives the staging name; the folder must exist before either
        // set is written.
        staging = ArchiveParts::stagingPath(final, 4242);
        tree.folder(QStringLiteral("dest"));
        // Old set of five files under the final name, new set of two under the staging name: the
        // old one has more parts, which the tests rely on.
        oldParts = splitSet(tree, final, 5, 1);
        newParts = splitSet(tree, staging, 2, 100);
        // The entries are taken before any move, so every later check compares against what was
        // written.
        newEntries = test::archiveEntries(staging);
    }
    // Whole means all three: the same count of parts as the new set, a passing 7-Zip test and the
    // same entry list.
    bool newSetWholeUnder(const QString &path) const
    {
        return ArchiveParts::existing(path).size() == newParts.size() &&
               test::sevenZipTests(path) && test::archiveEntries(path) == newEntries;
    }
};

} // namespace

TEST(ArchivePartsTest, NewSetIsWholeAtEveryStepAndTakesExactlyItsNames)
{
    Sets s;
    ASSERT_GT(s.oldParts.size(), s.newParts.size());
    ASSERT_TRUE(ArchiveParts::sync(s.newParts));
    int steps = 0;
    // The callback runs after each step of the move; at every step the staging name must still
    // hold the whole new set.
    const auto placed = ArchiveParts::replace(s.staging, s.final, [&] {
        ++steps;
        EXPECT_TRUE(s.newSetWholeUnder(s.staging)) << "after step " << steps;
    });
    ASSERT_TRUE(placed);
    EXPECT_GT(steps, 0);
    EXPECT_EQ(*placed, ArchiveParts::existing(s.final));
    // Fewer parts than the old set proves that the old set's higher-numbered parts were removed,
    // not just overwritten.
    EXPECT_EQ(placed->size(), s.newParts.size()) << "no part of the older, larger set is left";
    EXPECT_TRUE(s.newSetWholeUnder(s.final));
    EXPECT_TRUE(ArchiveParts::existing(s.staging).isEmpty());
    // Counting every file in the folder also catches spare links that share no part name.
    EXPECT_EQ(test::filesIn(QFileInfo(s.final).path()).size(), s.newParts.size())
        << "no spare link is left";
}

// A run killed after any step: the next try finishes the move.
TEST(ArchivePartsTest, MoveCutOffAfterAnyStepIsFinishedLater)
{
    struct Cut
    {
    };
    // Each pass cuts one step later; the first pass whose move finishes before reaching cutAfter
    // ends the loop. A six-step move is cut after steps 1 to 6 and the seventh pass breaks.
    for (int cutAfter = 1;; ++cutAfter) {
        SCOPED_TRACE(cutAfter);
        // A fresh tree each pass, so no pass starts from what an earlier one left.
        Sets s;
        int steps = 0;
        bool cut = false;
        try {
            ArchiveParts::replace(s.staging, s.final, [&] {
                if (++steps == cutAfter)
                    throw Cut{};
            });
        } catch (const Cut &) {
            cut = true;
        }
        if (!cut)
            break;
        EXPECT_TRUE(s.newSetWholeUnder(s.staging));
        // The second call has no callback and must finish the move from wherever the first
        // stopped.
        const auto placed = ArchiveParts::replace(s.staging, s.final);
        ASSERT_TRUE(placed);
        EXPECT_TRUE(s.newSetWholeUnder(s.final));
        EXPECT_TRUE(ArchiveParts::existing(s.staging).isEmpty());
        EXPECT_EQ(test::filesIn(QFileInfo(s.final).path()).size(), s.newParts.size());
    }
}

TEST(ArchivePartsTest, StagingNamesReadBack)
{
    const QString staging =
        ArchiveParts::stagingPath(QStringLiteral("/m/Docs.20240101120000.INCR.zip"), 77);
    // The staging name puts ".new-<pid>" before the extension, and stagedArchive reads the final
    // path and the id back out of it.
    EXPECT_EQ(staging, QStringLiteral("/m/Docs.20240101120000.INCR.new-77.zip"));
    const auto staged = ArchiveParts::stagedArchive(staging);
    ASSERT_TRUE(staged);
    EXPECT_EQ(staged->archivePath, QStringLiteral("/m/Docs.20240101120000.INCR.zip"));
    EXPECT_EQ(staged->processId, 77);
    EXPECT_FALSE(ArchiveParts::stagedArchive(QStringLiteral("/m/Docs.FULL.zip")));
    // A numbered part of the staging set maps to the part with the same number under the final
    // name.
    EXPECT_EQ(ArchiveParts::counterpart(QStringLiteral("/m/Docs.FULL.new-77.z03"),
                                        QStringLiteral("/m/Docs.FULL.new-77.zip"),
                                        QStringLiteral("/m/Docs.FULL.zip")),
              QStringLiteral("/m/Docs.FULL.z03"));
}

// Verifying a set whose media are exchanged: the medium of the last part, taken out while the
// first ones are read, is asked for by its own number.
TEST(ArchivePartsTest, VerificationAsksForTheLastMediumByItsNumber)
{
    test::TempTree tree;
    const QString archive =
        QDir(tree.folder(QStringLiteral("medium"))).filePath(QStringLiteral("Set.zip"));
    const QStringList parts = splitSet(tree, archive, 3, 11);
    ASSERT_GE(parts.size(), 3);
    const QString away = tree.path(QStringLiteral("Set.zip.away"));
    bool exchanged = false;
    std::vector<int> asked;
    ZipArchiveTester tester;
    const zip::ZipResult result = tester.test(
        archive, {},
        [&](const ArchiveTester::Progress &) {
            // At the first progress report the last part, the .zip, is moved away, as if its
            // medium were taken out; the flag keeps this to one rename.
            if (!exchanged)
                exchanged = QFile::rename(archive, away);
        },
        [&](int disk) {
            // Each request for a medium is recorded, and the part is put back; the rename's
            // outcome is returned.
            asked.push_back(disk);
            return QFile::rename(away, archive);
        });
    EXPECT_EQ(result, zip::ZipResult::Success);
    EXPECT_TRUE(exchanged);
    // One request only, numbered as the count of parts: the .zip is the last part.
    EXPECT_EQ(asked, std::vector<int>{static_cast<int>(parts.size())});
}
