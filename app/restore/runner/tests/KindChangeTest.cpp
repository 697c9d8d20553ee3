// A path that changed kind between sets: the file `x` of a full set became the folder `x/` with
// `x/inner` in the next incremental set, and the folder `y/` became the file `y`. Restored from
// both sets into an empty place, and into a place that still holds the old kinds (a file `x`,
// a folder `y/`) under each overwrite choice; and by the self-restoring stub into such a place.

#include "restore/runner/tests/RestoreTestTools.h"

#include "restore/runner/OverwritePolicy.h"
#include "restore/runner/cQuorinRestore.h"

#include "catalog/cCatalog.h"
#include "core/QuorinPaths.h"
#include "testsupport/EngineRuns.h"
#include "testsupport/TempTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::restore;

namespace {

using Files = QMap<QString, QByteArray>;
const QString Password = QStringLiteral("kinds pw");

cBackupJob kindsJob(const QString &name, const QString &source, const QString &destination,
                    BackupMethod method)
{
    cBackupJob job = test::folderJob(name, source, destination, method);
    job.setTimeStampMode(TimeStampMode::KeepAll); // every run its own archive
    return job;
}

// The source before and after the change of kinds; keep.txt stays as it was.
void writeOldKinds(const test::TempTree &tree)
{
    tree.file(QStringLiteral("src/keep.txt"), "kept");
    tree.file(QStringLiteral("src/x"), "x, a file");
    tree.file(QStringLiteral("src/y/old.txt"), "old, below the folder y");
}

void changeKinds(const test::TempTree &tree)
{
    ASSERT_TRUE(QFile::remove(tree.path(QStringLiteral("src/x"))));
    tree.file(QStringLiteral("src/x/inner"), "inner, below the folder x");
    ASSERT_TRUE(QDir(tree.path(QStringLiteral("src/y"))).removeRecursively());
    tree.file(QStringLiteral("src/y"), "y, a file");
}

// What the place holds before the restore: nothing, or the old kinds with files of its own.
void holdOldKinds(const test::TempTree &tree, const QString &place)
{
    const QString relative = QDir(tree.root()).relativeFilePath(place);
    tree.file(relative + QStringLiteral("/x"), "my x");
    tree.file(relative + QStringLiteral("/y/mine.txt"), "mine, below my folder y");
}

std::vector<cRestoreJob> ordersOf(const QString &job, const QStringList &catalogs, SetChoice choice,
                                  const RestoreDestination &destination)
{
    const CollectedEntries collected = CollectEntries(catalogs, {}, {});
    EXPECT_TRUE(collected.unreadable.isEmpty());
    return MakeOrders(job, catalogs, EntriesToRestore(collected.entries, choice), destination);
}

int runProgram(const QString &program, const QStringList &arguments, QString *errors)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000))
        return -1;
    *errors = QString::fromUtf8(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

// (file to folder, folder to file) x (empty place, Replace, Ask yes, Ask no, Leave): the newest
// set decides each path's kind; a file in the way of a folder goes only under Replace (or Yes),
// a folder in the way of a file never; neither fails the set, and both are named.
TEST(KindChange, NewestSetDecidesTheKindAndThePlaceIsNeverForced)
{
    test::TempTree t;
    const QString src = t.path(QStringLiteral("src"));
    const QString sets = t.folder(QStringLiteral("sets"));
    writeOldKinds(t);
    cBackupJob full = kindsJob(QStringLiteral("Kinds"), src, sets, BackupMethod::Full);
    full.setEncryptionMethod(EncryptionMethod::Aes256);
    full.setPassword(Password);
    const QString fullSet = test::backUp(full);
    changeKinds(t);
    cBackupJob incremental = full;
    incremental.setMethod(BackupMethod::Incremental);
    const QString incrementalSet = test::backUp(incremental);
    ASSERT_EQ(cCatalog().GetCatalogs(QStringLiteral("Kinds")),
              (QStringList{fullSet, incrementalSet}));

    const Files newest = {{QStringLiteral("keep.txt"), "kept"},
                          {QStringLiteral("x/inner"), "inner, below the folder x"},
                          {QStringLiteral("y"), "y, a file"}};
    const Files xReplaced = {{QStringLiteral("keep.txt"), "kept"},
                             {QStringLiteral("x/inner"), "inner, below the folder x"},
                             {QStringLiteral("y/mine.txt"), "mine, below my folder y"}};
    const Files bothLeft = {{QStringLiteral("keep.txt"), "kept"},
                            {QStringLiteral("x"), "my x"},
                            {QStringLiteral("y/mine.txt"), "mine, below my folder y"}};
    enum Left { None = 0, FolderY = 1, FileX = 2 };
    struct Case
    {
        const char *what;
        bool oldKindsInPlace;
        SetChoice choice;
        OverwriteChoice overwrite;
        OverwriteAnswer answer; // for Ask
        Files expected;
        int left;          // what is named as not restored
        bool askedAboutX;  // the user was asked whether to replace the file x
        int passwords = 2; // given, one per set; fewer: the rest refused
        ResultCode result = ResultCode::Success;
    };
    const Case cases[] = {
        {"empty place, Standard",
         false,
         SetChoice::Standard,
         OverwriteChoice::Always,
         {},
         newest,
         None,
         false},
        {"empty place, Custom",
         false,
         SetChoice::Custom,
         OverwriteChoice::Always,
         {},
         newest,
         None,
         false},
        {"Replace",
         true,
         SetChoice::Standard,
         OverwriteChoice::Always,
         {},
         xReplaced,
         FolderY,
         false},
        {"Ask, Yes",
         true,
         SetChoice::Standard,
         OverwriteChoice::Ask,
         {OverwriteAnswer::Yes, false},
         xReplaced,
         FolderY,
         true},
        {"Ask, No",
         true,
         SetChoice::Standard,
         OverwriteChoice::Ask,
         {OverwriteAnswer::No, false},
         bothLeft,
         FolderY | FileX,
         true},
        {"Leave",
         true,
         SetChoice::Standard,
         OverwriteChoice::Never,
         {},
         bothLeft,
         FolderY | FileX,
         false},
        {"Custom, Leave",
         true,
         SetChoice::Custom,
         OverwriteChoice::Never,
         {},
         bothLeft,
         FolderY | FileX,
         false},
        // x/inner cannot be read without its password: the file x stays.
        {"Replace, the newest set's password not given",
         true,
         SetChoice::Standard,
         OverwriteChoice::Always,
         {},
         bothLeft,
         FolderY,
         false,
         1,
         ResultCode::Failed},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString target = t.path(QStringLiteral("restored/%1").arg(++n));
        const QString place = test::alternateFor(target, src);
        if (c.oldKindsInPlace)
            holdOldKinds(t, place);

        test::ScriptedRestoreEvents events;
        for (int i = 0; i < c.passwords; ++i)
            events.passwords << Password;
        OverwritePolicy policy(c.overwrite);
        QStringList questions;
        events.replacing = [&](const ReplacingFileInfo &file) {
            if (!policy.asks())
                return policy.replaces();
            questions << file.targetPath;
            return policy.answered(c.answer);
        };
        cQuorinRestore runner(events);
        runner.InitRestore();
        ResultCode result = ResultCode::Success;
        for (const cRestoreJob &order :
             ordersOf(QStringLiteral("Kinds"), {fullSet, incrementalSet}, c.choice,
                      {RestoreDestination::Kind::Alternate, target})) {
            if (order.Selection.IncludeEntries().isEmpty())
                continue;
            result = runner.Restore(order);
            if (result != ResultCode::Success)
                break;
        }
        EXPECT_EQ(result, c.result) << runner.LastError().toStdString();
        EXPECT_EQ(test::filesBelow(place), c.expected);
        EXPECT_EQ(questions, c.askedAboutX ? QStringList{QDir(place).filePath(QStringLiteral("x"))}
                                           : QStringList());
        EXPECT_EQ(test::partFilesBelow(t.root()), QStringList());

        QStringList named;
        for (const cQuorinRestore::NotRestoredFile &file : runner.NotRestored())
            named << file.path + QStringLiteral(": ") + file.reason;
        QStringList expectedNamed;
        if (c.left & FileX)
            expectedNamed << QDir(src).filePath(QStringLiteral("x/inner")) +
                                 QStringLiteral(": %1 is a file, not a folder, and was left as "
                                                "it is")
                                     .arg(QDir(place).filePath(QStringLiteral("x")));
        if (c.left & FolderY)
            expectedNamed << QDir(src).filePath(QStringLiteral("y")) +
                                 QStringLiteral(": the folder %1 is in its place")
                                     .arg(QDir(place).filePath(QStringLiteral("y")));
        named.sort();
        expectedNamed.sort();
        EXPECT_EQ(named, expectedNamed);
        if (expectedNamed.size() == 1)
            EXPECT_EQ(runner.NotRestoredText(), QStringLiteral("%1 was not restored (%2)")
                                                    .arg(runner.NotRestored().first().path,
                                                         runner.NotRestored().first().reason));
        if (expectedNamed.size() == 2)
            EXPECT_TRUE(runner.NotRestoredText().startsWith(
                QStringLiteral("2 files were not restored; the first: ")))
                << runner.NotRestoredText().toStdString();
    }
}

// The stub restores one set: a file where a folder goes is replaced (it replaces existing
// files), a folder where a file goes stays and the file is named as not restored.
TEST(KindChange, TheStubReplacesAFileInTheWayButNeverAFolder)
{
    const QString stub = QuorinPaths::installPath(QStringLiteral("qorsfx32.bin"));
    if (!QFileInfo::exists(stub))
        GTEST_SKIP() << "no stub built";
    test::TempTree t;
    const QString src = t.path(QStringLiteral("src"));
    writeOldKinds(t);
    changeKinds(t);
    cBackupJob job = kindsJob(QStringLiteral("Kinds Stub"), src, t.folder(QStringLiteral("sets")),
                              BackupMethod::Full);
    job.setSelfRestore(1);
    const QString catalog = test::backUp(job);
    QString kind;
    const QString archive = cCatalog().GetLocation(catalog, kind);
    ASSERT_TRUE(QFile::setPermissions(archive, QFile::permissions(archive) | QFile::ExeOwner));

    const QString out = t.path(QStringLiteral("out"));
    const QString place = test::alternateFor(out, src);
    holdOldKinds(t, place);
    QString errors;
    EXPECT_EQ(runProgram(archive, {QStringLiteral("--extract-to"), out}, &errors), 1)
        << "not every file was restored";
    EXPECT_EQ(test::filesBelow(place),
              (Files{{QStringLiteral("keep.txt"), "kept"},
                     {QStringLiteral("x/inner"), "inner, below the folder x"},
                     {QStringLiteral("y/mine.txt"), "mine, below my folder y"}}));
    EXPECT_TRUE(errors.contains(
        QStringLiteral("%1 was not restored: the folder %2 is in its place")
            .arg(src.mid(1) + QStringLiteral("/y"), QDir(place).filePath(QStringLiteral("y")))))
        << errors.toStdString();
    EXPECT_EQ(test::partFilesBelow(t.root()), QStringList());
}
