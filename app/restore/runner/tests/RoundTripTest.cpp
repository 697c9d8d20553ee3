// Round trips: sets written by the real engine (qorBackup on a small tree) and restored by the
// runner, compared with the tree as it was at each backup.

#include "restore/runner/tests/RestoreTestTools.h"

#include "restore/runner/OverwritePolicy.h"
#include "restore/runner/cQuorinRestore.h"

#include "catalog/cCatalog.h"
#include "testsupport/EngineRuns.h"
#include "testsupport/TempTree.h"
#include "testsupport/ZoneFor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>

using namespace quorin;
using namespace quorin::restore;

namespace {

using Files = QMap<QString, QByteArray>;

// A source tree that changes between backups, and what it held at each.
struct ChangingTree
{
    test::TempTree tree;
    // Declared after tree so that tree is constructed first; src is created below its root.
    QString src = tree.folder(QStringLiteral("src"));

    void write(const QString &relative, const QByteArray &contents)
    {
        // Paths are given relative to src, and the prefix makes them relative to the tree root.
        tree.file(QStringLiteral("src/") + relative, contents);
    }
    // A snapshot of src's files and contents, taken after a backup to serve as that state's
    // expected result.
    Files now() const { return test::filesBelow(src); }
};

cBackupJob keptJob(const QString &name, const QString &source, const QString &destination,
                   BackupMethod method)
{
    cBackupJob job = test::folderJob(name, source, destination, method);
    job.setTimeStampMode(TimeStampMode::KeepAll); // every run its own archive
    return job;
}

// Restores the orders in turn, as the run does, and answers the last result.
ResultCode restoreAll(cQuorinRestore &runner, const std::vector<cRestoreJob> &orders)
{
    // InitRestore is called once for the whole batch, not once per order.
    runner.InitRestore();
    ResultCode result = ResultCode::Success;
    for (const cRestoreJob &order : orders) {
        // Orders with nothing to include are skipped without a Restore call, so they cannot change
        // the result.
        if (order.Selection.IncludeEntries().isEmpty())
            continue;
        result = runner.Restore(order);
        // The first failure stops the loop and is returned; with no orders at all, or only empty
        // ones, the result stays Success.
        if (result != ResultCode::Success)
            break;
    }
    return result;
}

std::vector<cRestoreJob> ordersOf(const QString &job, const QStringList &catalogs, SetChoice choice,
                                  const RestoreDestination &destination)
{
    // Every given catalog is read with empty filters; an unreadable one fails the check, but
    // orders are still made.
    const CollectedEntries collected = CollectEntries(catalogs, {}, {});
    EXPECT_TRUE(collected.unreadable.isEmpty());
    // EntriesToRestore applies the set choice to the collected entries before MakeOrders turns
    // them into orders for the destination.
    return MakeOrders(job, catalogs, EntriesToRestore(collected.entries, choice), destination);
}

} // namespace

TEST(RoundTrip, FullDifferentialAndIncrementalsGiveEachStateBack)
{
    ChangingTree t;
    const QString dest = t.tree.folder(QStringLiteral("dest"));
    t.write(QStringLiteral("a.txt"), "a, first");
    t.write(QStringLiteral("b.txt"), "b, first");
    t.write(QStringLiteral("sub/c.txt"), "c, never changed");
    // A larger binary file in a nested folder, so the comparison covers more than short text.
    t.write(QStringLiteral("sub/deep/d.bin"), test::randomBytes(300'000, 4));
    const QString full =
        test::backUp(keptJob(QStringLiteral("Docs"), t.src, dest, BackupMethod::Full));
    // atFull must be taken now, because the later writes change src.
    const Files atFull = t.now();

    t.write(QStringLiteral("a.txt"), "a, second");
    t.write(QStringLiteral("e.txt"), "e, new");
    const QString diff =
        test::backUp(keptJob(QStringLiteral("Docs"), t.src, dest, BackupMethod::Differential));
    // b changes after the differential, so only the first incremental carries its third version.
    t.write(QStringLiteral("b.txt"), "b, third");
    const QString incr1 =
        test::backUp(keptJob(QStringLiteral("Docs"), t.src, dest, BackupMethod::Incremental));
    t.write(QStringLiteral("a.txt"), "a, fourth and last");
    t.write(QStringLiteral("sub/f.txt"), "f, new in the last");
    const QString incr2 =
        test::backUp(keptJob(QStringLiteral("Docs"), t.src, dest, BackupMethod::Incremental));
    const Files atEnd = t.now();
    const QStringList all = cCatalog().GetCatalogs(QStringLiteral("Docs"));
    // Four runs give four catalogs in run order, which relies on backUp waiting for a new second
    // before each run.
    ASSERT_EQ(all, (QStringList{full, diff, incr1, incr2}));

    struct Case
    {
        const char *what;
        SetChoice choice;
        QStringList catalogs;
        Files expected;
    };
    // The differential alone gives back only what changed since the full set, namely a.txt's
    // second version and the new e.txt, without b.txt, c.txt or d.bin. Standard over all four sets
    // ends with a.txt's fourth version and f.txt.
    const Case cases[] = {
        {"Standard: every set, the newest version of each file", SetChoice::Standard, all, atEnd},
        {"Custom with the full set alone", SetChoice::Custom, {full}, atFull},
        {"Custom with the differential alone",
         SetChoice::Custom,
         {diff},
         {{QStringLiteral("a.txt"), "a, second"}, {QStringLiteral("e.txt"), "e, new"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // &c - cases is the case's index, 0 to 2, so each case restores into its own folder.
        const QString target = t.tree.folder(QStringLiteral("restored/%1").arg(int(&c - cases)));
        test::ScriptedRestoreEvents events;
        cQuorinRestore runner(events);
        const auto orders = ordersOf(QStringLiteral("Docs"), c.catalogs, c.choice,
                                     {RestoreDestination::Kind::Alternate, target});
        EXPECT_EQ(restoreAll(runner, orders), ResultCode::Success)
            << runner.LastError().toStdString();
        // Files are read below src's mirror inside target, so their keys compare directly with the
        // relative paths of c.expected.
        EXPECT_EQ(test::filesBelow(test::alternateFor(target, t.src)), c.expected);
        EXPECT_EQ(events.asked(), QStringList()) << "no file existed, nothing to ask";
    }
}

// Each destination with each overwrite choice: a.txt and sub/c.txt exist at the target with
// local edits, b.txt does not.
TEST(RoundTrip, EveryDestinationWithEveryOverwriteChoice)
{
    ChangingTree t;
    const QString dest = t.tree.folder(QStringLiteral("dest"));
    t.write(QStringLiteral("a.txt"), "a, backed up");
    t.write(QStringLiteral("b.txt"), "b, backed up");
    t.write(QStringLiteral("sub/c.txt"), "c, backed up");
    const QString full =
        test::backUp(keptJob(QStringLiteral("Docs"), t.src, dest, BackupMethod::Full));

    struct Destination
    {
        RestoreDestination::Kind kind;
        const char *name;
    };
    struct Overwrite
    {
        OverwriteChoice choice;
        OverwriteAnswer answer; // for Ask
        const char *name;
        bool replaced;
        int questions; // of two existing files
    };
    const Destination destinations[] = {{RestoreDestination::Kind::Original, "original location"},
                                        {RestoreDestination::Kind::Alternate, "alternate location"},
                                        {RestoreDestination::Kind::Single, "single folder"}};
    // Yes to all and No to all settle the second file after the first question, so only a.txt is
    // asked about. Closed leaves both files as they were.
    const Overwrite overwrites[] = {
        {OverwriteChoice::Always, {}, "replace", true, 0},
        {OverwriteChoice::Never, {}, "leave", false, 0},
        {OverwriteChoice::Ask, {OverwriteAnswer::Yes, false}, "ask, Yes", true, 2},
        {OverwriteChoice::Ask, {OverwriteAnswer::No, false}, "ask, No", false, 2},
        {OverwriteChoice::Ask, {OverwriteAnswer::Yes, true}, "ask, Yes to all", true, 1},
        {OverwriteChoice::Ask, {OverwriteAnswer::No, true}, "ask, No to all", false, 1},
        {OverwriteChoice::Ask, {OverwriteAnswer::Closed, false}, "ask, closed", false, 2},
    };
    int n = 0;
    for (const Destination &d : destinations) {
        for (const Overwrite &o : overwrites) {
            SCOPED_TRACE(std::string(d.name) + ", " + o.name);
            // ++n gives each of the 3 × 7 = 21 combinations its own target; path does not create
            // the folder.
            const QString target = t.tree.path(QStringLiteral("restored/%1").arg(++n));
            // Where a.txt, b.txt and c.txt land, and the files that exist there before.
            QString a, b, c;
            // For the original location the files land back in src; the full set was taken
            // beforehand, so editing src here does not change what is restored.
            if (d.kind == RestoreDestination::Kind::Original) {
                a = t.tree.path(QStringLiteral("src/a.txt"));
                b = t.tree.path(QStringLiteral("src/b.txt"));
                c = t.tree.path(QStringLiteral("src/sub/c.txt"));
            } else {
                const QString base = d.kind == RestoreDestination::Kind::Single
                                         ? target
                                         : test::alternateFor(target, t.src);
                a = QDir(base).filePath(QStringLiteral("a.txt"));
                b = QDir(base).filePath(QStringLiteral("b.txt"));
                // Single flattens the tree, so c.txt lands directly in target and not in sub.
                c = QDir(base).filePath(d.kind == RestoreDestination::Kind::Single
                                            ? QStringLiteral("c.txt")
                                            : QStringLiteral("sub/c.txt"));
            }
            // The parent folder of c is created because below a new target sub does not exist yet.
            QDir().mkpath(QFileInfo(c).absolutePath());
            for (const QString &existing : {a, c})
                t.tree.file(QDir(t.tree.root()).relativeFilePath(existing), "local edit");
            // Removing b matters for the original location, where src/b.txt still exists.
            QFile::remove(b);

            test::ScriptedRestoreEvents events;
            // Each combination gets a new policy; after a to-all answer, asks() must turn false
            // for the second file, as the expected count of 1 shows.
            OverwritePolicy policy(o.choice);
            QStringList questions; // the files the user was asked about
            // Without asking, the policy answers by replaces(). With asking, the file is recorded
            // and the scripted answer is given to the policy.
            events.replacing = [&](const ReplacingFileInfo &file) {
                if (!policy.asks())
                    return policy.replaces();
                questions << file.targetPath;
                return policy.answered(o.answer);
            };
            cQuorinRestore runner(events);
            runner.InitRestore();
            EXPECT_EQ(
                runner.Restore(test::orderFor(QStringLiteral("Docs"), full, {d.kind, target})),
                ResultCode::Success)
                << runner.LastError().toStdString();
            const QByteArray kept = "local edit";
            EXPECT_EQ(test::TempTree::read(a), o.replaced ? QByteArray("a, backed up") : kept);
            EXPECT_EQ(test::TempTree::read(c), o.replaced ? QByteArray("c, backed up") : kept);
            EXPECT_EQ(test::TempTree::read(b), QByteArray("b, backed up"));
            // Every combination, Always and Never included, must report both existing files at
            // their target paths, a before c; b never exists, so it is never reported.
            EXPECT_EQ(events.asked().filter(QStringLiteral("replace:")),
                      (QStringList{QStringLiteral("replace:") + a, QStringLiteral("replace:") + c}))
                << "each existing file, named where it is";
            // questions holds only the files the policy asked about: none unless Ask, and then the
            // first o.questions of a and c.
            EXPECT_EQ(questions, (QStringList{a, c}.mid(
                                     0, o.choice == OverwriteChoice::Ask ? o.questions : 0)));
            // No ".part" leftover may remain anywhere under the root, whether files were replaced
            // or left.
            EXPECT_EQ(test::partFilesBelow(t.tree.root()), QStringList());
        }
    }
}

// The question about an existing file shows the backed-up file's time as the local time of
// the zone the restore runs in, the same moment as the file had.
TEST(RoundTrip, ReplaceQuestionShowsTheArchivedTimeInLocalTime)
{
    const test::ZoneFor zone("America/New_York");
    ChangingTree t;
    const QString dest = t.tree.folder(QStringLiteral("dest"));
    t.write(QStringLiteral("a.txt"), "a, backed up");
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(1782000000, Qt::UTC); // 2026-06-21
    {
        QFile file(QDir(t.src).filePath(QStringLiteral("a.txt")));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The time is set before the backup so that the archive records this exact moment.
        ASSERT_TRUE(file.setFileTime(moment, QFileDevice::FileModificationTime));
    }
    const QString full =
        test::backUp(keptJob(QStringLiteral("Docs"), t.src, dest, BackupMethod::Full));

    const QString target = t.tree.path(QStringLiteral("restored"));
    const QString a = QDir(test::alternateFor(target, t.src)).filePath(QStringLiteral("a.txt"));
    // A local file at the alternate path makes the runner ask about replacing it, which is when
    // the archived time is passed on.
    t.tree.file(QDir(t.tree.root()).relativeFilePath(a), "local edit");
    test::ScriptedRestoreEvents events;
    std::optional<QDateTime> shown;
    // The answer is true, so the restore goes on to replace the file.
    events.replacing = [&](const ReplacingFileInfo &file) {
        shown = file.archivedLastModified;
        return true;
    };
    cQuorinRestore runner(events);
    runner.InitRestore();
    ASSERT_EQ(runner.Restore(test::orderFor(QStringLiteral("Docs"), full,
                                            {RestoreDestination::Kind::Alternate, target})),
              ResultCode::Success)
        << runner.LastError().toStdString();
    ASSERT_TRUE(shown.has_value());
    // The instant must match to the second, while the time spec must be local time.
    EXPECT_EQ(shown->toSecsSinceEpoch(), moment.toSecsSinceEpoch());
    EXPECT_EQ(shown->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(shown->date(), QDate(2026, 6, 20));
    EXPECT_EQ(shown->time(), QTime(20, 0, 0)); // 00:00 UTC, four hours behind in summer
    // The replacement took place, so the true answer was honoured.
    EXPECT_EQ(test::TempTree::read(a), QByteArray("a, backed up"));
}
