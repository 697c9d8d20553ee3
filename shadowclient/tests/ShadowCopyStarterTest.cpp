// The engine's side of the shadow copy against a scripted helper, the real client and a real
// endpoint: tries, the end of failed helpers, which devices are read, and the client's end.
#include "shadowclient/tests/ShadowTestTools.h"
#include "testsupport/TempTree.h"
#include "shadow/cShadowCopyStarter.h"

#include "ipc/IpcEndpoints.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStorageInfo>

#include <gtest/gtest.h>

using namespace quorin::shadow;
using namespace quorin::shadow::test;
using namespace std::chrono_literals;

namespace {

// Live means the starter reports the volume's own path as its device; Snapshot means a path in the
// fake helper's store that ends in "-" and the volume's 1-based number.
enum class Device { Live, Snapshot };

// One row: modes is handed to the fake helper, volumes is the number of folders volume1..volumeN,
// ready and tries are the expected result of start() and its count of tries.
struct StarterCase
{
    const char *name;
    QString modes;
    int volumes;
    bool ready;
    int tries;
    std::vector<Device> devices; // per volume, on success
    // A process other than the try's client says "ready" during the first try's first poll.
    bool strayReady = false;
};

void PrintTo(const StarterCase &c, std::ostream *out)
{
    *out << c.name;
}

class ShadowCopyStarterTries : public ::testing::TestWithParam<StarterCase>
{
protected:
    QString record(int tryNumber, const QString &key) const
    {
        return recordValue(
            QDir(helperSetup.store).filePath(QStringLiteral("try-%1.txt").arg(tryNumber)), key);
    }

    // Members are built in declaration order: tree before helperSetup, which uses it, and store
    // refers into helperSetup.
    quorin::test::TempTree tree;
    FakeHelperSetup helperSetup{tree, GetParam().modes.toUtf8()};
    const QString &store = helperSetup.store;
};

TEST_P(ShadowCopyStarterTries, TriesDevicesAndTheClientsEnd)
{
    const StarterCase &c = GetParam();
    TestEngineEndpoint engine;
    ASSERT_TRUE(engine.listening());
    QuickWait wait;
    // Each pause the starter asks for reaches this hook with a running number; on the first one,
    // this test process posts a "ready" under the client's endpoint name, so it is not the try's
    // own client that says it.
    wait.onWait = [&](int number, std::chrono::milliseconds) {
        if (c.strayReady && number == 1)
            sendAs(quorin::IpcEndpoints::ShadowClient, quorin::IpcEndpoints::Engine,
                   QStringLiteral("ready"));
    };

    cShadowCopyStarter::Settings settings;
    settings.helperPath = QStringLiteral(FAKE_SHADOW_HELPER);
    settings.clientPath = QStringLiteral(QORCOPY_PATH);
    for (int i = 1; i <= c.volumes; ++i)
        settings.volumes << tree.folder(QStringLiteral("volume%1").arg(i));
    settings.runParent = tree.path(QStringLiteral("home/shadow"));
    settings.pollsPerTry = 100; // 100 polls of 30 ms real time each
    settings.stopGrace = 3000ms;

    cShadowCopyStarter starter(settings, engine, wait);
    const bool ready = starter.start();
    // On failure the helper's collected messages are printed to show why.
    EXPECT_EQ(ready, c.ready) << starter.helperMessages().toStdString();
    EXPECT_EQ(starter.triesMade(), c.tries);
    // On success the 2 s pauses lie only between tries, N-1 for N tries; for the failed rows the
    // count equals the tries, e.g. 3 for ExitsBeforeReady.
    EXPECT_EQ(wait.countOf(2000ms), c.ready ? c.tries - 1 : c.tries) << "2 s between tries";
    EXPECT_GT(wait.countOf(100ms), 0) << "polls of 100 ms";

    // The command line of every try; no try saw the helper or client of an earlier one alive,
    // nor the script an earlier one wrote.
    const QString script = starter.scriptPath();
    EXPECT_EQ(QFileInfo(script).fileName(), QStringLiteral("script"));
    EXPECT_EQ(QFileInfo(QFileInfo(script).path()).permissions() & 0077, 0);
    // Every try's helper must get the run's script path, then the client program, then the volumes
    // in order; the record stores them joined with '|'.
    const QStringList expectedArgs =
        QStringList{QStringLiteral("-script=") + script,
                    QStringLiteral("-runprog=") + QStringLiteral(QORCOPY_PATH)} +
        settings.volumes;
    for (int t = 1; t <= c.tries; ++t) {
        EXPECT_EQ(record(t, QStringLiteral("args")), expectedArgs.join(QLatin1Char('|')))
            << "try " << t;
        EXPECT_EQ(record(t, QStringLiteral("previous_alive")), QStringLiteral("0")) << "try " << t;
        EXPECT_EQ(record(t, QStringLiteral("script_existed")), QStringLiteral("0")) << "try " << t;
    }
    // A try past the expected count leaves no record, so its pid reads empty.
    EXPECT_EQ(record(c.tries + 1, QStringLiteral("pid")), QString()) << "no further try";

    if (ready) {
        // On success there is one device per volume, at the same index as in settings.volumes.
        ASSERT_EQ(starter.drives(), settings.volumes);
        ASSERT_EQ(starter.devices().size(), settings.volumes.size());
        for (int i = 0; i < c.volumes; ++i) {
            if (c.devices.at(i) == Device::Live) {
                EXPECT_EQ(starter.devices()[i], settings.volumes[i])
                    << "volume " << i + 1 << " is read live";
            } else {
                // A snapshot device lies inside the fake helper's store and ends in "-" plus the
                // volume's 1-based number, e.g. "-2" for the second volume.
                EXPECT_TRUE(starter.devices()[i].startsWith(store + QLatin1Char('/')));
                EXPECT_TRUE(
                    starter.devices()[i].endsWith(QLatin1Char('-') + QString::number(i + 1)));
            }
        }
    }

    // The engine's "backupdone": the client ends, and with it the helper.
    engine.sendBackupDone();
    // The last try's client must end on backupdone within these 10 s, and with it the helper.
    starter.finish(10000ms);
    for (int t = 1; t <= c.tries; ++t) {
        // Helpers of failed tries must be gone too, not only that of the last try.
        EXPECT_FALSE(processAlive(record(t, QStringLiteral("pid")).toLongLong()))
            << "helper of try " << t;
        // A client may still be closing after finish returns, so its end is polled for up to 5 s.
        EXPECT_TRUE(waitUntil(
            [&] { return !processAlive(record(t, QStringLiteral("client_pid")).toLongLong()); },
            5000))
            << "client of try " << t;
    }
    if (ready) {
        // Only the last try's client of a successful run is required to exit with 0; other
        // clients' exit codes are not checked.
        EXPECT_EQ(record(c.tries, QStringLiteral("client_exit")), QStringLiteral("0"))
            << "the client ended on backupdone";
    }
}

// The device rows show how script lines meet volumes: no lines or foreign paths leave volumes
// live, a line for one volume leaves the other live, extra lines are ignored, and a script kept by
// a failed try is not read.
INSTANTIATE_TEST_SUITE_P(
    Table, ShadowCopyStarterTries,
    ::testing::Values(
        StarterCase{"ReadyAndStays",
                    QStringLiteral("stay"),
                    2,
                    true,
                    1,
                    {Device::Snapshot, Device::Snapshot}},
        StarterCase{"ExitsBeforeReady", QStringLiteral("exit"), 1, false, 3, {}},
        StarterCase{"ExitsThenStays", QStringLiteral("exit,stay"), 1, true, 2, {Device::Snapshot}},
        StarterCase{
            "NeverReadyThenStays", QStringLiteral("never,stay"), 1, true, 2, {Device::Snapshot}},
        StarterCase{"ReadyAfterItsHelperEnded",
                    QStringLiteral("readyexit,readyexit,stay"),
                    1,
                    true,
                    3,
                    {Device::Snapshot}},
        StarterCase{
            "LateReadyOfAnEndedTry", QStringLiteral("late:8000,never,never"), 1, false, 3, {}},
        StarterCase{
            "WritesNoDevices", QStringLiteral("stay:0"), 2, true, 1, {Device::Live, Device::Live}},
        StarterCase{"WritesOneOfTwo",
                    QStringLiteral("stay:1"),
                    2,
                    true,
                    1,
                    {Device::Snapshot, Device::Live}},
        StarterCase{"SkipsTheFirstVolume",
                    QStringLiteral("stay:skip1"),
                    3,
                    true,
                    1,
                    {Device::Live, Device::Snapshot, Device::Snapshot}},
        StarterCase{
            "MoreLinesThanVolumes", QStringLiteral("stay:3"), 1, true, 1, {Device::Snapshot}},
        StarterCase{"ForeignDevices",
                    QStringLiteral("stay:foreign"),
                    2,
                    true,
                    1,
                    {Device::Live, Device::Live}},
        StarterCase{"FailsThenScriptOfFailedTryIsNotRead",
                    QStringLiteral("readyexit,stay:keep"),
                    1,
                    true,
                    2,
                    {Device::Live}},
        // A "ready" that is not from the try's own client: the try goes on waiting for its client.
        StarterCase{"StrayReadyIsNotTheClients",
                    QStringLiteral("never,stay"),
                    1,
                    true,
                    2,
                    {Device::Snapshot},
                    true},
        StarterCase{"StrayReadyAndNoClient", QStringLiteral("never"), 1, false, 3, {}, true}),
    [](const ::testing::TestParamInfo<StarterCase> &info) { return std::string(info.param.name); });

TEST(ShadowCopyStarterStart, MissingHelperFallsBackAtOnce)
{
    quorin::test::TempTree tree;
    TestEngineEndpoint engine;
    QuickWait wait;
    cShadowCopyStarter::Settings settings;
    // A path in the tree where no file exists, so the helper cannot start.
    settings.helperPath = tree.path(QStringLiteral("no-such-helper"));
    settings.clientPath = QStringLiteral(QORCOPY_PATH);
    // No runParent is set, so the starter's default is used; the last check shows where it lands.
    settings.volumes = {tree.root()};
    cShadowCopyStarter starter(settings, engine, wait);
    EXPECT_FALSE(starter.start());
    // Three tries are still counted though none started, yet no poll and no pause between tries
    // are asked for.
    EXPECT_EQ(starter.triesMade(), 3);
    EXPECT_EQ(wait.countOf(100ms), 0);
    EXPECT_EQ(wait.countOf(2000ms), 0) << "a helper that cannot start costs no pause";
    // The failed start is still reported in the helper messages.
    EXPECT_FALSE(starter.helperMessages().isEmpty());
    // The run's private folder sits in the data folder's "shadow/".
    EXPECT_TRUE(starter.scriptPath().startsWith(tree.path(QStringLiteral("home/shadow/run-"))));
}

// The real helper on a volume whose filesystem cannot hold snapshots: one try, no pause, and
// the reason once.
TEST(ShadowCopyStarterStart, FilesystemWithoutSnapshotsEndsTheTriesAtOnce)
{
    quorin::test::TempTree tree;
    // A btrfs temporary folder could be snapshotted, and the refusal this test needs would not
    // happen.
    if (QStorageInfo(tree.root()).fileSystemType() == "btrfs")
        GTEST_SKIP() << "the temporary folder is on btrfs";
    TestEngineEndpoint engine;
    QuickWait wait;
    cShadowCopyStarter::Settings settings;
    // The real helper, not the fake one, so the refusal comes from the real filesystem check.
    settings.helperPath = QDir(QStringLiteral(QORVSC_DIR)).filePath(QStringLiteral("qorvscxp"));
    settings.clientPath = QStringLiteral(QORCOPY_PATH);
    settings.volumes = {tree.folder(QStringLiteral("one")), tree.folder(QStringLiteral("two"))};
    settings.runParent = tree.path(QStringLiteral("home/shadow"));
    cShadowCopyStarter starter(settings, engine, wait);
    EXPECT_FALSE(starter.start());
    EXPECT_EQ(starter.triesMade(), 1);
    EXPECT_EQ(wait.countOf(2000ms), 0) << "no pause for a try that cannot come";
    // SkipEmptyParts drops the empty piece after the last newline, so a single line means the
    // reason came once, naming both volumes joined by ", ".
    const QStringList lines = starter.helperMessages().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines,
              QStringList{QStringLiteral("qorvscxp: ") +
                          settings.volumes.join(QStringLiteral(", ")) +
                          QStringLiteral(": no snapshot: not on a btrfs filesystem, which is the "
                                         "only kind this helper can snapshot; the backup reads "
                                         "the files as they are")});
}

} // namespace

namespace {

// Writes an archive as the run does through a snapshot: every file of each volume is read
// through its device, and its entry is named after its original path.
QStringList archiveThroughSnapshots(const ShadowPathMap &map, const QStringList &volumes,
                                    const QString &archive)
{
    // ziptool gets the archive path after "--" and then one add_file command per file.
    QStringList arguments{QStringLiteral("-n"), QStringLiteral("--"), archive};
    QStringList originals;
    for (const QString &volume : volumes) {
        // Walking starts at the volume's read path, so every file found lies under its device, and
        // toOriginalPath maps it back, e.g. a file under the first device to docs/sub/b.txt.
        QDirIterator files(map.toReadPath(volume), QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString readPath = files.next();
            const QString original = map.toOriginalPath(readPath);
            originals << original;
            // The entry is named by the original path without its leading '/', its bytes come from
            // the read path, and 0 with -1 take the whole file from its start.
            arguments << QStringLiteral("add_file") << original.mid(1) << readPath
                      << QStringLiteral("0") << QStringLiteral("-1");
        }
    }
    QProcess ziptool;
    ziptool.start(QStringLiteral("ziptool"), arguments);
    // A timeout or failure yields an empty list, which then fails the test's comparison.
    if (!ziptool.waitForFinished(30000) || ziptool.exitCode() != 0)
        return {};
    return originals;
}

QByteArray unzipEntry(const QString &archive, const QString &entry)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, entry});
    unzip.waitForFinished(30000);
    // unzip -p writes the entry to stdout; on failure "<missing>" makes the comparison show a
    // plain difference.
    return unzip.exitCode() == 0 ? unzip.readAllStandardOutput() : QByteArray("<missing>");
}

} // namespace

// The helper's "snapshot" is a copy of each volume folder; after the snapshot the files
// change, yet the archive holds the snapshot's content under the original names.
TEST(ShadowCopyStarterStart, ArchiveHoldsTheSnapshotUnderOriginalNames)
{
    quorin::test::TempTree tree;
    const FakeHelperSetup helperSetup(tree, "copy");
    const QString &store = helperSetup.store;
    const QString docs = tree.folder(QStringLiteral("data/docs"));
    const QString more = tree.folder(QStringLiteral("data/more"));
    tree.file(QStringLiteral("data/docs/a.txt"), "before");
    tree.file(QStringLiteral("data/docs/sub/b.txt"), "bee");
    tree.file(QStringLiteral("data/more/c.txt"), "cee");

    TestEngineEndpoint engine;
    QuickWait wait;
    cShadowCopyStarter::Settings settings;
    settings.helperPath = QStringLiteral(FAKE_SHADOW_HELPER);
    settings.clientPath = QStringLiteral(QORCOPY_PATH);
    settings.volumes = {docs, more};
    auto starter = std::make_unique<cShadowCopyStarter>(settings, engine, wait);
    ASSERT_TRUE(starter->start()) << starter->helperMessages().toStdString();
    ASSERT_EQ(starter->devices().size(), 2);
    const QStringList devices = starter->devices();
    // The devices differ from the volumes, so the reads below go through the copies.
    EXPECT_NE(devices[0], docs);
    EXPECT_NE(devices[1], more);

    // The live files change after the snapshot.
    tree.file(QStringLiteral("data/docs/a.txt"), "after, and longer");
    tree.file(QStringLiteral("data/docs/new.txt"), "new");
    QFile::remove(tree.path(QStringLiteral("data/more/c.txt")));

    const QString archive = tree.path(QStringLiteral("out.zip"));
    QStringList originals = archiveThroughSnapshots(starter->pathMap(), settings.volumes, archive);
    originals.sort();
    // new.txt was written after the snapshot and is absent; c.txt was deleted live yet is still
    // archived.
    EXPECT_EQ(originals,
              (QStringList{docs + QStringLiteral("/a.txt"), docs + QStringLiteral("/sub/b.txt"),
                           more + QStringLiteral("/c.txt")}));
    // a.txt holds "before", the snapshot's content, not the later live text.
    EXPECT_EQ(unzipEntry(archive, docs.mid(1) + QStringLiteral("/a.txt")), QByteArray("before"));
    EXPECT_EQ(unzipEntry(archive, docs.mid(1) + QStringLiteral("/sub/b.txt")), QByteArray("bee"));
    EXPECT_EQ(unzipEntry(archive, more.mid(1) + QStringLiteral("/c.txt")), QByteArray("cee"));

    // "backupdone" as soon as the archive is written: client and helper end, the snapshots go.
    engine.sendBackupDone();
    starter->finish(10000ms);
    const QString record = QDir(store).filePath(QStringLiteral("try-1.txt"));
    // The helper ended on its own with 0 once the client ended.
    EXPECT_EQ(recordValue(record, QStringLiteral("helper_exit")), QStringLiteral("0"));
    EXPECT_FALSE(QFileInfo::exists(devices[0]));
    EXPECT_FALSE(QFileInfo::exists(devices[1]));
    const QString runFolder = QFileInfo(starter->scriptPath()).path();
    // The run folder is checked only after the starter is destroyed; reset runs its destructor.
    starter.reset();
    EXPECT_FALSE(QFileInfo::exists(runFolder)) << "the run's private folder is removed";
}
