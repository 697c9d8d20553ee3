// Stop during an unzip, during a download and while an FTP server keeps silent, and a target
// disk that fills up: the restore ends at once, what was restored stays, no file the user chose
// to replace is lost and nothing half-written is left.

#include "restore/runner/tests/RestoreTestTools.h"

#include "restore/runner/cQuorinRestore.h"

#include "core/QuorinPaths.h"
#include "testsupport/EngineRuns.h"
#include "testsupport/FtpTestServer.h"
#include "testsupport/ProcessEnd.h"
#include "testsupport/TempTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <future>
#include <utility>

using namespace quorin;
using namespace quorin::restore;

TEST(StopAndFullDisk, StopDuringAnUnzipKeepsTheFileToReplace)
{
    test::TempTree tree;
    tree.file(QStringLiteral("src/big.bin"),
              test::randomBytes(24 << 20, 5)); // streamed, not held whole
    const QString src = tree.path(QStringLiteral("src"));
    cBackupJob job =
        test::folderJob(QStringLiteral("Big"), src, tree.folder(QStringLiteral("dest")));
    job.setCompressionLevel(CompressionLevel::StoreOnly);
    const QString catalog = test::backUp(job);
    const QString target = tree.path(QStringLiteral("target"));
    const QString existing =
        QDir(test::alternateFor(target, src)).filePath(QStringLiteral("big.bin"));
    tree.file(QDir(tree.root()).relativeFilePath(existing), "mine");

    test::ScriptedRestoreEvents events;
    cQuorinRestore runner(events);
    events.onProgress = [&](qint64, double bytes) {
        if (bytes > 4 << 20)
            runner.Abort(true);
    };
    runner.InitRestore();
    EXPECT_EQ(runner.Restore(test::orderFor(job.JobName(), catalog,
                                            {RestoreDestination::Kind::Alternate, target})),
              ResultCode::Aborted);
    EXPECT_EQ(test::TempTree::read(existing), QByteArray("mine"));
    EXPECT_EQ(test::partFilesBelow(tree.root()), QStringList());
    EXPECT_LT(events.lastBytes(), double(24 << 20));
    // A stopped runner restores no later set.
    EXPECT_EQ(runner.Restore(test::orderFor(job.JobName(), catalog,
                                            {RestoreDestination::Kind::Alternate, target})),
              ResultCode::Aborted);
}

TEST(StopAndFullDisk, StopDuringADownload)
{
    test::TempTree tree;
    tree.file(QStringLiteral("src/a.bin"), test::randomBytes(600'000, 6));
    test::FtpTestServer server(test::FtpTestServer::Behaviour::StallDownloads);
    const cBackupJob job =
        test::ftpJob(QStringLiteral("Offsite"), tree.path(QStringLiteral("src")), server);
    const QString catalog = test::backUp(job);

    test::ScriptedRestoreEvents events;
    std::promise<void> receiving;
    bool told = false;
    events.onTransfer = [&](qint64 done) {
        if (done >= 65536 && !std::exchange(told, true))
            receiving.set_value();
    };
    cQuorinRestore runner(events);
    auto restored = std::async(std::launch::async, [&] {
        runner.InitRestore();
        return runner.Restore(
            test::orderFor(job.JobName(), catalog,
                           {RestoreDestination::Kind::Alternate, tree.path(QStringLiteral("t"))}));
    });
    // The server has sent its first bytes and stands still: the download is under way.
    ASSERT_EQ(receiving.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    runner.Abort(true);
    ASSERT_EQ(restored.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "the stall limit is 60 s";
    EXPECT_EQ(restored.get(), ResultCode::Aborted);
    EXPECT_EQ(QDir(QuorinPaths::dataSubFolder(QStringLiteral("backup")))
                  .entryList(QDir::Files | QDir::Hidden),
              QStringList())
        << "no partial copy";
}

// A server that takes the connection and then never answers (it never greets, or it falls
// silent after the login). Stop ends the waiting request at once and the run is aborted, long
// before the server's time limits of a minute; without Stop those limits end it, and the user
// is told why.
TEST(StopAndFullDisk, FtpServerThatDoesNotAnswer)
{
    using Behaviour = test::FtpTestServer::Behaviour;
    using namespace std::chrono_literals;
    const struct
    {
        const char *what;
        Behaviour behaviour;
        bool stop;
    } cases[] = {
        {"never greets, Stop", Behaviour::Silent, true},
        {"silent after the login, Stop", Behaviour::MuteAfterLogin, true},
        {"never greets", Behaviour::Silent, false},
        {"silent after the login", Behaviour::MuteAfterLogin, false},
    };
    const QString copies = QuorinPaths::dataSubFolder(QStringLiteral("backup"));
    int row = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        test::TempTree tree;
        test::FtpTestServer server(c.behaviour);
        const cBackupJob job = test::ftpJob(QStringLiteral("Mute %1").arg(++row),
                                            tree.path(QStringLiteral("src")), server);
        test::storeJob(job); // its password is kept protected with the key the store makes
        const QString catalog = test::listingCatalog(job, {tree.path(QStringLiteral("src/a.txt"))});
        test::ScriptedRestoreEvents events;
        const std::chrono::milliseconds limit = c.stop ? 60s : 1s;
        cQuorinRestore runner(events, test::ftpClientsWithLimits(limit, limit));
        auto restored = std::async(std::launch::async, [&] {
            runner.InitRestore();
            return runner.Restore(test::orderFor(
                job.JobName(), catalog,
                {RestoreDestination::Kind::Alternate, tree.path(QStringLiteral("t"))}));
        });
        if (c.stop) {
            ASSERT_TRUE(server.waitForConnections(1)) << "the restore never reached the server";
            runner.Abort(true);
            ASSERT_EQ(restored.wait_for(20s), std::future_status::ready)
                << "the server's time limits are 60 s";
            EXPECT_EQ(restored.get(), ResultCode::Aborted);
            EXPECT_EQ(runner.LastReason(), QString());
        } else {
            ASSERT_EQ(restored.wait_for(50s), std::future_status::ready);
            EXPECT_EQ(restored.get(), ResultCode::ArchiveNotFound);
            EXPECT_EQ(runner.LastReason(),
                      QStringLiteral("The FTP server 127.0.0.1 did not answer in time."));
        }
        EXPECT_EQ(events.asked(),
                  QStringList{QStringLiteral("operation:Downloading backup file from FTP server")});
        EXPECT_EQ(QDir(copies).entryList(QDir::Files | QDir::Hidden), QStringList())
            << "no partial copy";
    }
}

// Runs in a mount namespace of its own over a tmpfs of 1 MiB (unshare), where the test restores
// into it; the outer test prepares the set and starts it.
TEST(StopAndFullDisk, FullDiskStopsAtOnceAndSaysSo)
{
    const QString smallDisk = qEnvironmentVariable("QUORIN_TEST_SMALL_DISK");
    const QString jobName = QStringLiteral("Full");
    if (!smallDisk.isEmpty()) {
        std::printf("small disk ready\n");
        const QString target = QDir(smallDisk).filePath(QStringLiteral("t"));
        const QString src = qEnvironmentVariable("QUORIN_TEST_SOURCE");
        const QString restored = test::alternateFor(target, src);
        QDir().mkpath(restored);
        QFile mine(QDir(restored).filePath(QStringLiteral("b.bin")));
        ASSERT_TRUE(mine.open(QIODevice::WriteOnly) && mine.write("mine") == 4);
        mine.close();
        test::ScriptedRestoreEvents events;
        cQuorinRestore runner(events);
        runner.InitRestore();
        EXPECT_EQ(
            runner.Restore(test::orderFor(jobName, qEnvironmentVariable("QUORIN_TEST_CATALOG"),
                                          {RestoreDestination::Kind::Alternate, target})),
            ResultCode::Failed);
        EXPECT_TRUE(runner.DiskFull());
        EXPECT_TRUE(runner.LastError().contains(QStringLiteral("disk is full")))
            << runner.LastError().toStdString();
        // The files are written on a few threads at once: which of them found room first
        // varies. Each file there is whole, the one to replace is either whole or still the
        // user's, and not everything fitted.
        const auto files = test::filesBelow(restored);
        const auto sources = test::filesBelow(src);
        for (auto it = files.begin(); it != files.end(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            EXPECT_TRUE(it.value() == sources.value(it.key()) ||
                        (it.key() == QLatin1String("b.bin") && it.value() == "mine"))
                << "a file of " << it.value().size() << " bytes";
        }
        EXPECT_TRUE(files.contains(QStringLiteral("b.bin")));
        EXPECT_LT(files.size() - (files.value(QStringLiteral("b.bin")) == "mine" ? 1 : 0), 3)
            << "not everything fitted";
        EXPECT_EQ(test::partFilesBelow(smallDisk), QStringList());
        return;
    }

    test::TempTree tree;
    tree.file(QStringLiteral("src/a.bin"), test::randomBytes(300'000, 1));
    tree.file(QStringLiteral("src/b.bin"), test::randomBytes(900'000, 2));
    tree.file(QStringLiteral("src/c.bin"), test::randomBytes(900'000, 3));
    cBackupJob job = test::folderJob(jobName, tree.path(QStringLiteral("src")),
                                     tree.folder(QStringLiteral("dest")));
    job.setCompressionLevel(CompressionLevel::StoreOnly);
    const QString catalog = test::backUp(job);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORIN_TEST_SMALL_DISK"), tree.folder(QStringLiteral("small")));
    env.insert(QStringLiteral("QUORIN_TEST_CATALOG"), catalog);
    env.insert(QStringLiteral("QUORIN_TEST_SOURCE"), tree.path(QStringLiteral("src")));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("unshare"),
                {QStringLiteral("-Urm"), QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("mount -t tmpfs -o size=1m tmpfs \"$0\" && exec \"$@\""),
                 env.value(QStringLiteral("QUORIN_TEST_SMALL_DISK")),
                 QCoreApplication::applicationFilePath(),
                 QStringLiteral("--gtest_filter=StopAndFullDisk.FullDiskStopsAtOnceAndSaysSo")});
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(test::ended(child, 120000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    if (!output.contains(QStringLiteral("small disk ready")))
        GTEST_SKIP() << "no mount namespace for a small disk here: " << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
}
