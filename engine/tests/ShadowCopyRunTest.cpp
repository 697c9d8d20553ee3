// Runs with a shadow copy: the snapshot helper (a scripted stand-in, or the real one) with the
// real client qorCopy, in the test process with a quick clock and as the real qorBackup.
#include "testsupport/ProcessEnd.h"
#include "engine/HelperShadowCopy.h"
#include "core/Clock.h"
#include "engine/cQuorinBackup.h"
#include "engine/tests/EngineTestAccess.h"

#include "engine/tests/EngineTestTools.h"
#include "testsupport/MainWindowStub.h"

#include "catalog/CatalogLine.h"
#include "ipc/InterProc.h"
#include "ipc/IpcEndpoints.h"
#include "ipc/IpcMessage.h"
#include "core/RunMessages.h"
#include "core/SelectionEntry.h"
#include "testsupport/TempTree.h"
#include "engine/cArchiveState.h"
#include "job/cBackupReport.h"
#include "catalog/cCatalog.h"
#include "engine/cFileList.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStorageInfo>

#include <gtest/gtest.h>

#include <csignal>

using namespace quorin;
using namespace quorin::engine;

namespace {

const QString JobName = QStringLiteral("Docs");
const QDateTime Before(QDate(2024, 5, 6), QTime(7, 8, 9));

// Sets an environment entry for the life of the object (child processes inherit it).
class EnvSetting
{
public:
    EnvSetting(const char *name, const QByteArray &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~EnvSetting()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// A program folder holding the stand-in helper under the given names and the real client.
QString programFolder(const test::TempTree &tree, const QStringList &helperNames)
{
    const QString folder = tree.folder(QStringLiteral("bin"));
    for (const QString &name : helperNames)
        EXPECT_TRUE(QFile::link(QStringLiteral(FAKE_SHADOW_HELPER), QDir(folder).filePath(name)));
    EXPECT_TRUE(QFile::link(QStringLiteral(QORCOPY_PATH),
                            QDir(folder).filePath(QStringLiteral("qorCopy"))));
    return folder;
}

QByteArray unzipped(const QString &archive, const QString &entry)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, entry});
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0) {
        ADD_FAILURE() << "unzip -p " << entry.toStdString() << " failed";
        return {};
    }
    return unzip.readAllStandardOutput();
}

QStringList catalogPaths(const QString &jobName)
{
    QStringList paths;
    const QStringList names = cCatalog().GetCatalogs(jobName);
    if (names.isEmpty())
        return paths;
    for (const QString &text :
         test::linesOf(QDir(cCatalog::CatalogFolder()).filePath(names.last())))
        if (auto line = CatalogLine::parse(text))
            paths << line->path();
    paths.sort();
    return paths;
}

QStringList reportLines(const QString &jobName)
{
    const QStringList reports = cBackupReport::GetReports(jobName);
    return reports.isEmpty() ? QStringList{}
                             : test::linesOf(cBackupReport::ReportFolder() + reports.last());
}

// Gives each file of the copy the modification time of its original, as a real snapshot has it.
void keepTimesLikeASnapshot(const QString &copy, const QString &original)
{
    QDirIterator files(copy, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        const QString source = QDir(original).filePath(QDir(copy).relativeFilePath(file));
        test::setModified(file, QFileInfo(source).lastModified());
    }
}

struct Source
{
    test::TempTree tree;
    QString src;
    QString changed; // changes right after the snapshot
    QString unchanged;
    QString dest;
    QString store;
    Source()
    {
        changed =
            test::fileAt(tree, QStringLiteral("src/a.txt"), "as it was at the snapshot", Before);
        unchanged = test::fileAt(tree, QStringLiteral("src/sub/b.txt"), "bravo", Before);
        src = tree.path(QStringLiteral("src"));
        dest = tree.folder(QStringLiteral("dest"));
        store = tree.folder(QStringLiteral("store"));
    }
    void storeJob() const
    {
        cBackupJob job = test::folderJob(JobName, src, dest, BackupMethod::Full);
        job.setShadowCopy(1);
        test::storeJob(job);
    }
    QString archive() const { return QDir(dest).filePath(JobName + QStringLiteral(".FULL.zip")); }
    // The stand-in helper "qorvscxp": it copies what it is given; the source folder stands for
    // its volume.
    std::shared_ptr<HelperShadowCopy> standInHelper() const
    {
        HelperShadowCopy::Settings settings;
        settings.programFolder = programFolder(tree, {QStringLiteral("qorvscxp")});
        settings.volumesOf = [volume = src](const QStringList &) {
            return QStringList{volume};
        };
        return std::make_shared<HelperShadowCopy>(settings);
    }
    int triesRecorded() const
    {
        QFile file(QDir(store).filePath(QStringLiteral("tries")));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toInt() : 0;
    }
};

// An engine in the test process snapshotting through the given helper.
cQuorinBackup::Services servicesWith(const std::shared_ptr<HelperShadowCopy> &helper)
{
    cQuorinBackup::Services services;
    services.shadowCopy = helper;
    services.clock = std::make_shared<SystemClock>(0.2);
    return services;
}

} // namespace

// In the test process, where the change after the snapshot and the order of every message
// are exact. With "copy" the archive is made from the snapshot; with "exit" no try succeeds
// and the run reads the live files.
TEST(ShadowCopyRunTest, ArchiveComesFromTheSnapshotUnderTheOriginalNames)
{
    struct Case
    {
        const char *mode;
        bool snapshot;
        int tries;
    };
    for (const Case &c : {Case{"copy", true, 1}, Case{"exit", false, 3}}) {
        SCOPED_TRACE(c.mode);
        Source s;
        const EnvSetting version("QUORIN_WINDOWS_VERSION", "8");
        const EnvSetting store("FAKE_SHADOW_STORE", QFile::encodeName(s.store));
        const EnvSetting modes("FAKE_SHADOW_MODES", c.mode);
        s.storeJob();

        const auto helper = s.standInHelper();
        cQuorinBackup backup(servicesWith(helper));

        QStringList sent; // "<target>: <text>"
        QStringList snapshotFolders;
        EngineTestAccess::onSent(backup, [&](const QString &target, const QString &text) {
            sent << target + QStringLiteral(": ") + text;
            if (text != IpcMessage::compose(IpcWords::CurrOperation,
                                            {JobName, RunMessages::CreatingBackupFile}))
                return;
            snapshotFolders = EngineTestAccess::devices(*helper);
            for (const QString &device : std::as_const(snapshotFolders))
                if (device != s.src)
                    keepTimesLikeASnapshot(device, s.src);
            // The file changes after the snapshot was made, before it is archived.
            test::fileAt(s.tree, QStringLiteral("src/a.txt"), "written after the snapshot",
                         Before.addSecs(60));
        });
        cJobSchedule entry = test::storedEntry(JobName);
        EXPECT_EQ(backup.Backup(entry), ResultCode::Success);

        EXPECT_EQ(EngineTestAccess::triesMade(*helper), c.tries);
        EXPECT_EQ(s.triesRecorded(), c.tries);
        // Where the volume was read: its snapshot, or (no try succeeded) nowhere but live.
        ASSERT_EQ(snapshotFolders.size(), c.snapshot ? 1 : 0);
        if (c.snapshot) {
            EXPECT_NE(snapshotFolders.value(0), s.src);
        }

        // Original names and paths whichever way the files were read.
        const QStringList originals = {s.changed, s.unchanged};
        QStringList entries;
        for (const QString &path : originals)
            entries << ArchiveEntryName::fromPath(path);
        entries.sort();
        EXPECT_EQ(test::archiveEntries(s.archive()), entries);
        EXPECT_EQ(catalogPaths(JobName), originals);
        EXPECT_EQ(unzipped(s.archive(), ArchiveEntryName::fromPath(s.changed)),
                  c.snapshot ? QByteArray("as it was at the snapshot")
                             : QByteArray("written after the snapshot"));
        EXPECT_EQ(unzipped(s.archive(), ArchiveEntryName::fromPath(s.unchanged)),
                  QByteArray("bravo"));

        // The archive attribute: cleared for what was archived, so a file changed after the
        // snapshot is still due for the next backup.
        cArchiveState state;
        EXPECT_EQ(state.isArchiveBitSet(s.changed), c.snapshot);
        EXPECT_FALSE(state.isArchiveBitSet(s.unchanged));

        // "backupdone" reaches the client as soon as the archive is written, and at once when
        // no try succeeded.
        const QString client =
            IpcEndpoints::ShadowClient + QStringLiteral(": ") + IpcWords::BackupDone;
        const auto main = [&](const QString &text) {
            return sent.indexOf(IpcEndpoints::MainWindow + QStringLiteral(": ") + text);
        };
        const qsizetype created = main(IpcMessage::compose(
            IpcWords::CurrOperation, {JobName, RunMessages::BackupFileCreated}));
        const qsizetype creating = main(IpcMessage::compose(
            IpcWords::CurrOperation, {JobName, RunMessages::CreatingBackupFile}));
        const qsizetype done =
            main(IpcMessage::compose(IpcWords::BackupDone, {JobName, QStringLiteral("0")}));
        ASSERT_GE(created, 0);
        ASSERT_GE(done, 0);
        EXPECT_EQ(sent.count(client), c.snapshot ? 1 : 2);
        EXPECT_EQ(sent.indexOf(client, created), created + 1)
            << sent.join(QLatin1Char('\n')).toStdString();
        if (!c.snapshot) {
            EXPECT_LT(sent.indexOf(client), creating);
        }

        // The snapshot is released once the client was told.
        if (c.snapshot) {
            EXPECT_FALSE(QFileInfo::exists(snapshotFolders.value(0)));
            EXPECT_TRUE(test::linesOf(QDir(s.store).filePath(QStringLiteral("try-1.txt")))
                            .contains(QStringLiteral("helper_exit=0")));
        }
    }
}

// The real engine process: the helper's name by version code, the program folder from the
// install folder, the fall-back, and the helper's messages in the report.
TEST(ShadowCopyRunTest, EngineProcessPicksTheHelperAndFallsBack)
{
    struct Case
    {
        const char *version;
        const char *helperName; // nullptr: the real helpers of the build
        int tries;              // helpers the stand-in counted
        int clientDone;         // "backupdone" texts the client's endpoint received
    };
    const Case cases[] = {
        {"8", "qorvscxp", 3, 2},
        {"9", "qorvscadv", 3, 2},
        {"7", "qorvscxp", 0, 1},
        {"8", nullptr, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + (c.helperName ? c.helperName : "real helper"));
        Source s;
        if (!c.helperName && QStorageInfo(s.src).fileSystemType() == "btrfs")
            continue; // the real helper would make a snapshot here
        s.storeJob();
        QProcessEnvironment env;
        env.insert(QStringLiteral("QUORIN_WINDOWS_VERSION"), QString::fromLatin1(c.version));
        env.insert(QStringLiteral("QUORIN_ENGINE_WAIT_SCALE"), QStringLiteral("0.05"));
        env.insert(QStringLiteral("FAKE_SHADOW_STORE"), s.store);
        env.insert(QStringLiteral("FAKE_SHADOW_MODES"), QStringLiteral("exit"));
        env.insert(QStringLiteral("QUORIN_INSTALL_DIR"),
                   c.helperName ? programFolder(s.tree, {QString::fromLatin1(c.helperName)})
                                : QStringLiteral(QORVSC_DIR));

        // The test holds the client's endpoint and counts what the engine tells it.
        InterProc client(IpcEndpoints::ShadowClient);
        int clientDone = 0;
        QObject::connect(&client, &InterProc::MessageReceived,
                         [&](const QString &sender, const QString &text) {
                             if (sender == IpcEndpoints::Engine && text == IpcWords::BackupDone)
                                 ++clientDone;
                         });
        test::MainWindowStub mainWindow;
        ASSERT_TRUE(test::runEngine(test::launchArguments(JobName), mainWindow, env).finished);

        EXPECT_EQ(
            mainWindow.messagesWith(IpcWords::BackupDone),
            QStringList{IpcMessage::compose(IpcWords::BackupDone, {JobName, QStringLiteral("0")})});
        EXPECT_EQ(s.triesRecorded(), c.tries);
        EXPECT_EQ(clientDone, c.clientDone);
        EXPECT_EQ(unzipped(s.archive(), ArchiveEntryName::fromPath(s.changed)),
                  QByteArray("as it was at the snapshot"));
        if (!c.helperName) {
            // The real helper says once why it made no snapshot; the report keeps it as a
            // warning.
            const QStringList warnings =
                reportLines(JobName).filter(QStringLiteral("WARNING: Shadow copy: "));
            ASSERT_EQ(warnings.size(), 1)
                << reportLines(JobName).join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(warnings[0].contains(QStringLiteral("not on a btrfs filesystem")));
        }
    }
}

// SIGTERM (the scheduler's way to end a running job), SIGINT and SIGHUP (an ended session)
// abort the run exactly as "abortbackup" does: result 1505 with report, catalog, last-run
// record, "change" and "backupdone".
TEST(ShadowCopyRunTest, TerminationSignalAbortsTheRun)
{
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        test::TempTree tree;
        for (int i = 0; i < 4; ++i) {
            QByteArray bytes(8 << 20, Qt::Uninitialized);
            QRandomGenerator(20 + i).fillRange(reinterpret_cast<quint32 *>(bytes.data()),
                                               bytes.size() / 4);
            tree.file(QStringLiteral("src/big%1.bin").arg(i), bytes);
        }
        const QString dest = tree.folder(QStringLiteral("dest"));
        cBackupJob job =
            test::folderJob(QStringLiteral("Big"), tree.path(QStringLiteral("src")), dest);
        job.setCompressionLevel(CompressionLevel::MaximumEnhanced);
        job.setVerifyBackup(1);
        test::storeJob(job);

        test::MainWindowStub mainWindow;
        QProcess engine;
        engine.setStandardOutputFile(QProcess::nullDevice());
        engine.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        bool signalled = false;
        mainWindow.onMessage = [&](const QString &text) {
            if (!signalled && text.startsWith(QStringLiteral("runstatussimple|"))) {
                signalled = true;
                ::kill(static_cast<pid_t>(engine.processId()), signalNumber);
            }
        };
        // The engine inherits no ignored signal from the test.
        engine.setChildProcessModifier([] { ::signal(SIGHUP, SIG_DFL); });
        engine.start(test::enginePath(), test::launchArguments(job.JobName()));
        ASSERT_TRUE(engine.waitForStarted(10000));
        EXPECT_TRUE(mainWindow.waitFor(IpcWords::BackupDone, std::chrono::seconds(60)));
        ASSERT_TRUE(quorin::test::ended(engine, 30000));

        EXPECT_TRUE(signalled);
        EXPECT_EQ(engine.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(engine.exitCode(), 0);
        QStringList messages;
        for (const QString &text : mainWindow.messages())
            if (!text.startsWith(QStringLiteral("runstatussimple|")))
                messages << text;
        EXPECT_EQ(
            messages.mid(messages.size() - 3),
            (QStringList{QStringLiteral("curroperation|Big|Backup process is aborted by user"),
                         QStringLiteral("change"), QStringLiteral("backupdone|Big|1505")}));
        EXPECT_TRUE(reportLines(job.JobName())
                        .filter(QStringLiteral("WARNING: Backup process is aborted by user."))
                        .size() == 1);
        EXPECT_TRUE(test::filesIn(dest).isEmpty());
        EXPECT_TRUE(cCatalog().GetCatalogs(job.JobName()).isEmpty())
            << "an aborted run leaves no catalog";
        EXPECT_EQ(test::storedEntry(job.JobName()).LastRunMessage(), RunMessages::AbortedByUser);
    }
}

// " /MODIFIED" on files read through a snapshot asks the original's record: a file archived
// since (as the snapshot shows it) is not listed, one never archived or changed since is.
TEST(ShadowCopyRunTest, ModifiedSwitchAsksTheOriginalsRecord)
{
    test::TempTree tree;
    const QString archived = test::fileAt(tree, QStringLiteral("src/archived.txt"), "same", Before);
    test::fileAt(tree, QStringLiteral("src/never.txt"), "new", Before);
    const QString changed = test::fileAt(tree, QStringLiteral("src/changed.txt"), "old", Before);
    cArchiveState store;
    store.clear({{archived, *FileStamp::of(archived)}, {changed, *FileStamp::of(changed)}});
    test::fileAt(tree, QStringLiteral("src/changed.txt"), "changed before the snapshot",
                 Before.addSecs(5));
    // The snapshot: the same files with the same times, in a folder of its own.
    for (const QString &name : {QStringLiteral("archived.txt"), QStringLiteral("never.txt"),
                                QStringLiteral("changed.txt")}) {
        const QString original = tree.path(QStringLiteral("src/") + name);
        ASSERT_TRUE(
            QFile::copy(original, QDir(tree.folder(QStringLiteral("snap"))).filePath(name)));
        test::setModified(tree.path(QStringLiteral("snap/") + name),
                          QFileInfo(original).lastModified());
    }
    const QString src = tree.path(QStringLiteral("src"));
    const QString snap = tree.path(QStringLiteral("snap"));

    cFileList list(store);
    ASSERT_TRUE(list.Init(src + QStringLiteral("/* /MODIFIED"), true, {src}, {snap}));
    EXPECT_EQ(list.FileList(),
              (QStringList{snap + QStringLiteral("/"), snap + QStringLiteral("/changed.txt"),
                           snap + QStringLiteral("/never.txt")}));
}

// A job read through a snapshot leaves out what its exclusions name by the original paths: an
// exact file, a folder, a folder pattern and a bare name pattern.
TEST(ShadowCopyRunTest, ExclusionsNameTheOriginalPaths)
{
    Source s;
    const EnvSetting version("QUORIN_WINDOWS_VERSION", "8");
    const EnvSetting store("FAKE_SHADOW_STORE", QFile::encodeName(s.store));
    const EnvSetting modes("FAKE_SHADOW_MODES", "copy");
    const QString kept = test::fileAt(s.tree, QStringLiteral("src/keep.txt"), "k", Before);
    const QString keptLog = test::fileAt(s.tree, QStringLiteral("src/logs/a.txt"), "l", Before);
    for (const char *name : {"src/skip.txt", "src/cache/x.txt", "src/logs/a.log", "src/b.tmp"})
        test::fileAt(s.tree, QString::fromLatin1(name), "excluded", Before);
    cBackupJob job = test::folderJob(JobName, s.src, s.dest, BackupMethod::Full);
    job.setShadowCopy(1);
    cFileSelection selection = job.FileSelection();
    for (const QString &exclusion :
         {s.src + QStringLiteral("/skip.txt"), s.src + QStringLiteral("/cache"),
          s.src + QStringLiteral("/lo*/*.log"), QStringLiteral("*.tmp")})
        selection.AddExclude(exclusion);
    job.setFileSelection(selection);
    test::storeJob(job);

    const auto helper = s.standInHelper();
    cQuorinBackup backup(servicesWith(helper));
    QStringList snapshotFolders;
    EngineTestAccess::onSent(backup, [&](const QString &, const QString &text) {
        if (text == IpcMessage::compose(IpcWords::CurrOperation,
                                        {JobName, RunMessages::CreatingBackupFile}))
            snapshotFolders = EngineTestAccess::devices(*helper);
    });
    cJobSchedule entry = test::storedEntry(JobName);
    EXPECT_EQ(backup.Backup(entry), ResultCode::Success);
    ASSERT_EQ(snapshotFolders.size(), 1);
    EXPECT_NE(snapshotFolders.value(0), s.src) << "read through the snapshot";

    QStringList entries;
    for (const QString &path : {s.changed, kept, keptLog, s.unchanged})
        entries << ArchiveEntryName::fromPath(path);
    entries.sort();
    EXPECT_EQ(test::archiveEntries(s.archive()), entries);
}
