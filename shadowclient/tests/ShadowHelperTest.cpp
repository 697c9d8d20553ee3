// The snapshot helper: its command line, its refusal where it cannot snapshot, and the
// lifetime of its snapshots (with copies standing in for snapshots where needed).
#include "shadow/ShadowScript.h"
#include "shadowclient/tests/ShadowTestTools.h"
#include "testsupport/TempTree.h"

#include "ipc/IpcEndpoints.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStorageInfo>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::shadow;
using namespace quorin::shadow::test;

namespace {

// The engine's private run folder with its script path.
QString privateScript(const quorin::test::TempTree &tree,
                      const QString &name = QStringLiteral("run-T3st01"))
{
    // The folder gets owner-only rwx because the helper refuses a script in a folder others can
    // read (the "not private" case below); its name reappears in device names, e.g. run-T3st01-1.
    const QString folder = tree.folder(QStringLiteral("home/shadow/") + name);
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return QDir(folder).filePath(QStringLiteral("script"));
}

QString helperPath(const QString &name)
{
    // Both helper names come from the same build folder.
    return QDir(QStringLiteral(QORVSC_DIR)).filePath(name);
}

bool onBtrfs(const QString &path)
{
    // QStorageInfo reports the type of the filesystem that holds the path.
    return QStorageInfo(path).fileSystemType() == "btrfs";
}

class RealHelperRefuses : public ::testing::TestWithParam<const char *>
{
};

TEST_P(RealHelperRefuses, VolumeThatIsNotBtrfsEndsAtOnceWithAClearMessage)
{
    quorin::test::TempTree tree;
    if (onBtrfs(tree.root()))
        GTEST_SKIP() << "the temporary folder is on btrfs: the snapshot case covers it";
    const QString script = privateScript(tree);
    TestEngineEndpoint engine;
    QProcess helper;
    // The tree root is the only volume.
    helper.start(helperPath(QString::fromLatin1(GetParam())),
                 {QStringLiteral("-script=") + script,
                  QStringLiteral("-runprog=") + QStringLiteral(QORCOPY_PATH), tree.root()});
    ASSERT_TRUE(helper.waitForFinished(10000));
    // Decided from the filesystem's type: no later try could snapshot it either.
    EXPECT_EQ(helper.exitCode(), 5);
    const QString message = QString::fromLocal8Bit(helper.readAllStandardError());
    // The whole stderr is one line: the program's name, the volume, the reason, and a newline.
    EXPECT_EQ(message, QString::fromLatin1(GetParam()) + QStringLiteral(": ") + tree.root() +
                           QStringLiteral(": no snapshot: not on a btrfs filesystem, which is the "
                                          "only kind this helper can snapshot; the backup reads "
                                          "the files as they are\n"));
    // No script is written on refusal.
    EXPECT_FALSE(QFileInfo::exists(script));
    EXPECT_FALSE(waitUntil([&] { return engine.readyCount() > 0; }, 200))
        << "no client was started";
}

INSTANTIATE_TEST_SUITE_P(BothNames, RealHelperRefuses, ::testing::Values("qorvscxp", "qorvscadv"));

TEST(RealHelper, RefusesABadCommandLine)
{
    quorin::test::TempTree tree;
    const QString script = privateScript(tree);
    const QString openFolder = tree.folder(QStringLiteral("open-run"));
    QFile::setPermissions(openFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther);
    const QString s = QStringLiteral("-script=") + script;
    const QString r = QStringLiteral("-runprog=") + QStringLiteral(QORCOPY_PATH);
    const QString v = tree.root();
    // Each command line lacks or spoils one thing the helper needs; the open folder lets others
    // read and search it, which the last case relies on.
    const QStringList cases[] = {
        {r, v},                                            // no script
        {s, v},                                            // no program
        {s, r},                                            // no volume
        {s, r, QStringLiteral("data")},                    // a volume that is no absolute path
        {s, r, QStringLiteral("-maxlife=0"), v},           // no lifetime
        {s, r, QStringLiteral("-shell=rm"), v},            // unknown option
        {QStringLiteral("-script=relative/script"), r, v}, // relative script
        {QStringLiteral("-script=") + QDir(openFolder).filePath(QStringLiteral("script")), r,
         v}, // not private
    };
    // Every bad line must end with exit code 1 and a message on stderr.
    for (const QStringList &arguments : cases) {
        QProcess helper;
        helper.start(helperPath(QStringLiteral("qorvscxp")), arguments);
        ASSERT_TRUE(helper.waitForFinished(10000));
        EXPECT_EQ(helper.exitCode(), 1) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(helper.readAllStandardError().isEmpty());
    }
    // None of the refused runs wrote the script.
    EXPECT_FALSE(QFileInfo::exists(script));
}

TEST(RealHelper, SnapshotOfABtrfsSubvolume)
{
    // Runs where the temporary folder is on btrfs (TMPDIR may point at such a volume).
    quorin::test::TempTree tree;
    if (!onBtrfs(tree.root()))
        GTEST_SKIP() << "the temporary folder is on "
                     << QStorageInfo(tree.root()).fileSystemType().toStdString()
                     << ", not btrfs: no real snapshot can be made here without special set-up";
    // The mount root of the tree is the volume; cleanPath drops any trailing '/'.
    const QString volume = QDir::cleanPath(QStorageInfo(tree.root()).rootPath());
    const QString file = tree.file(QStringLiteral("data/a.txt"), "before");
    const QString script = privateScript(tree);
    TestEngineEndpoint engine;
    QProcess helper;
    helper.start(helperPath(QStringLiteral("qorvscxp")),
                 {QStringLiteral("-script=") + script,
                  QStringLiteral("-runprog=") + QStringLiteral(QORCOPY_PATH), volume});
    // Waiting stops on either the client's "ready" or the helper's exit, so a refusal costs no
    // full wait.
    ASSERT_TRUE(waitUntil(
        [&] { return engine.readyCount() == 1 || helper.state() == QProcess::NotRunning; }));
    if (engine.readyCount() == 0) {
        // The kernel refuses snapshots of subvolumes the user does not own, and the helper
        // refuses volumes that hold other subvolumes.
        helper.waitForFinished(10000);
        EXPECT_EQ(helper.exitCode(), 2);
        GTEST_SKIP() << "this volume cannot be snapshotted here: "
                     << helper.readAllStandardError().toStdString();
    }
    // One volume gives one device line, tagged '1' and named after the run folder.
    const auto lines = ShadowScript::readDeviceLines(script);
    ASSERT_EQ(lines.size(), 1u);
    const QString device = lines[0].path;
    EXPECT_TRUE(ShadowScript::isRunDevice(device, QStringLiteral("run-T3st01"), QLatin1Char('1')));
    EXPECT_FALSE(QFileInfo(device).isWritable());

    // The snapshot keeps the moment it was made.
    tree.file(QStringLiteral("data/a.txt"), "after");
    // The file's path relative to the volume, put under the device, reads the file through the
    // snapshot.
    const QString throughSnapshot = QDir(device).filePath(QDir(volume).relativeFilePath(file));
    EXPECT_EQ(quorin::test::TempTree::read(throughSnapshot), QByteArray("before"));
    EXPECT_FALSE(QFile(throughSnapshot).open(QIODevice::ReadWrite)) << "the snapshot is read-only";

    engine.sendBackupDone();
    ASSERT_TRUE(helper.waitForFinished(30000));
    EXPECT_EQ(helper.exitCode(), 0) << helper.readAllStandardError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(device)) << "the snapshot is released";
}

// ClientEnds sends backupdone, Terminated stops the helper, and Lifetime gives it -maxlife=1 and
// does nothing else.
enum class End { ClientEnds, Terminated, Lifetime };

struct LifetimeCase
{
    const char *name;
    End end;
    int exitCode;
};

void PrintTo(const LifetimeCase &c, std::ostream *out)
{
    *out << c.name;
}

class HelperKeepsSnapshots : public ::testing::TestWithParam<LifetimeCase>
{
};

// The helper's own run with copies as snapshots: it writes the device lines, starts the
// client, keeps the copies while the client runs and releases them at each kind of end.
TEST_P(HelperKeepsSnapshots, ReleasesThemAtTheEnd)
{
    const LifetimeCase &c = GetParam();
    quorin::test::TempTree tree;
    const FakeHelperSetup helperSetup(tree, "copy");
    const QString &store = helperSetup.store;
    const QString volume = tree.folder(QStringLiteral("volume"));
    tree.file(QStringLiteral("volume/a.txt"), "content");
    const QString script = privateScript(tree);

    TestEngineEndpoint engine;
    QStringList arguments{QStringLiteral("-script=") + script,
                          QStringLiteral("-runprog=") + QStringLiteral(QORCOPY_PATH)};
    // The option goes before the volume, as in the refusal cases; nothing else ends this row's
    // helper.
    if (c.end == End::Lifetime)
        arguments << QStringLiteral("-maxlife=1");
    arguments << volume;
    QProcess helper;
    helper.start(QStringLiteral(FAKE_SHADOW_HELPER), arguments);
    ASSERT_TRUE(waitUntil([&] { return engine.readyCount() == 1; }));

    const auto lines = ShadowScript::readDeviceLines(script);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].symbol, QLatin1Char('1'));
    const QString device = lines[0].path;
    // The device is the run folder's name plus "-1", inside the fake helper's store.
    EXPECT_EQ(device, QDir(store).filePath(QStringLiteral("run-T3st01-1")));
    EXPECT_EQ(quorin::test::TempTree::read(QDir(device).filePath(QStringLiteral("a.txt"))),
              QByteArray("content"));
    // The helper has started the client, which now holds its endpoint.
    EXPECT_TRUE(InterProc::isRunning(IpcEndpoints::ShadowClient));

    if (c.end == End::ClientEnds)
        engine.sendBackupDone();
    else if (c.end == End::Terminated)
        helper.terminate();
    // The 20 s also cover the Lifetime row, where only -maxlife ends the helper.
    ASSERT_TRUE(helper.waitForFinished(20000));
    EXPECT_EQ(helper.exitCode(), c.exitCode) << helper.readAllStandardError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(device)) << "the snapshot is released";
    // Polled, since the client may still be closing when the helper has already exited.
    EXPECT_TRUE(waitUntil([] {
        return !InterProc::isRunning(IpcEndpoints::ShadowClient, std::chrono::milliseconds(200));
    })) << "the client has ended";
}

// Terminated and Lifetime both expect exit code 4; only the client's end gives 0.
INSTANTIATE_TEST_SUITE_P(Table, HelperKeepsSnapshots,
                         ::testing::Values(LifetimeCase{"ClientEnds", End::ClientEnds, 0},
                                           LifetimeCase{"Terminated", End::Terminated, 4},
                                           LifetimeCase{"Lifetime", End::Lifetime, 4}),
                         [](const ::testing::TestParamInfo<LifetimeCase> &info) {
                             return std::string(info.param.name);
                         });

// Told to end while it makes its snapshots (the engine gave the try up): the helper releases
// them and ends without a script and without a client, so no "ready" can reach a later try.
TEST(HelperStops, WhileItSnapshotsStartsNoClient)
{
    quorin::test::TempTree tree;
    // In "copyheld" mode the fake helper marks store/snapshotting, and the test writes store/go
    // only after terminate.
    const FakeHelperSetup helperSetup(tree, "copyheld");
    const QString &store = helperSetup.store;
    const QString volume = tree.folder(QStringLiteral("volume"));
    tree.file(QStringLiteral("volume/a.txt"), "content");
    const QString script = privateScript(tree);

    TestEngineEndpoint engine;
    QProcess helper;
    helper.start(QStringLiteral(FAKE_SHADOW_HELPER),
                 {QStringLiteral("-script=") + script,
                  QStringLiteral("-runprog=") + QStringLiteral(QORCOPY_PATH), volume});
    ASSERT_TRUE(waitUntil(
        [&] { return QFileInfo::exists(QDir(store).filePath(QStringLiteral("snapshotting"))); }));
    // Terminate comes before "go", so the stop reaches the helper while it is still inside its
    // snapshot step.
    helper.terminate();
    tree.file(QStringLiteral("store/go"), "");
    ASSERT_TRUE(helper.waitForFinished(20000));
    // 4 is the same code as for the Terminated row.
    EXPECT_EQ(helper.exitCode(), 4) << helper.readAllStandardError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(script)) << "no script for a try that was given up";
    EXPECT_FALSE(QFileInfo::exists(QDir(store).filePath(QStringLiteral("run-T3st01-1"))))
        << "the snapshot is released";
    EXPECT_FALSE(waitUntil([&] { return engine.readyCount() > 0; }, 300))
        << "no client was started";
}

} // namespace
