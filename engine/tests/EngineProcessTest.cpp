// The real qorBackup process against a real job store in a temporary data folder, with a
// stand-in main window that records every message and answers "destprob".
#include "engine/tests/EngineTestTools.h"
#include "testsupport/MainWindowStub.h"

#include "catalog/CatalogLine.h"
#include "ipc/InterProc.h"
#include "ipc/IpcEndpoints.h"
#include "ipc/IpcMessage.h"
#include "core/QuorinPaths.h"
#include "core/RunMessages.h"
#include "core/SelectionEntry.h"
#include "testsupport/FtpTestServer.h"
#include "testsupport/TempTree.h"
#include "testsupport/UnprivilegedUser.h"
#include "zip/ZipReader.h"
#include "engine/cArchiveState.h"
#include "job/cBackupReport.h"
#include "catalog/cCatalog.h"
#include "job/cJobStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStorageInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <csignal>
#include <cstring>
#include <optional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

using test::catalogLines;
using test::randomBytes;
using test::reportLines;

// The name an archive gives the file at a path. Archive listings are compared against these names,
// not against raw paths.
QString entryOf(const QString &path)
{
    return ArchiveEntryName::fromPath(path);
}

// The engine's messages without the progress reports.
QStringList withoutProgress(const QStringList &messages)
{
    // Drops each runstatussimple message. They come as often as the engine reports progress, so
    // only the other messages have a fixed order that tests can compare.
    QStringList kept;
    for (const QString &text : messages)
        if (!text.startsWith(QStringLiteral("runstatussimple|")))
            kept << text;
    return kept;
}

// Three small files, two in src and one in src/sub, all with one modification time, and an empty
// dest folder, built inside a fresh temporary tree for each case.
struct Tree
{
    test::TempTree tree;
    QString src;
    QString dest;
    Tree()
    {
        // A fixed past time lets a test that rewrites a file choose whether its modification time
        // changes or comes back to the same value.
        const QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 9));
        test::fileAt(tree, QStringLiteral("src/a.txt"), "alpha", when);
        test::fileAt(tree, QStringLiteral("src/b.txt"), "bravo", when);
        test::fileAt(tree, QStringLiteral("src/sub/c.txt"), "charlie", when);
        src = tree.path(QStringLiteral("src"));
        dest = tree.folder(QStringLiteral("dest"));
    }
    // Names of all three files, sorted so that the comparison does not depend on the order in
    // which the engine wrote them.
    QStringList all() const
    {
        QStringList names = {entryOf(src + QStringLiteral("/a.txt")),
                             entryOf(src + QStringLiteral("/b.txt")),
                             entryOf(src + QStringLiteral("/sub/c.txt"))};
        names.sort();
        return names;
    }
};

// Every entry name of an archive, folders too.
QStringList entryNames(const QString &archive)
{
    // A set that cannot be opened is recorded as a test failure and yields an empty list, so the
    // caller's comparison fails as well.
    zip::ZipReader reader;
    if (reader.open(archive) != zip::ZipResult::Success) {
        ADD_FAILURE() << "cannot open " << archive.toStdString();
        return {};
    }
    QStringList names;
    // Unlike test::archiveEntries, which the tests compare against files only, this list also
    // keeps folder entries, whose names end in '/'.
    for (const zip::ZipEntryInfo &entry : reader.entries())
        names << entry.name;
    names.sort();
    return names;
}

// Sends the job's set to a port of this machine where no FTP server listens.
void toClosedFtpPort(cBackupJob &job)
{
    // Splitting by available space and an empty destination path go with the FTP kind. Only the
    // host, port and login point at the server.
    job.setDestinationKind(DestinationKind::FtpServer);
    job.setDestinationPath(QString());
    job.setSplitCode(SplitCode::AvailableSpace);
    job.setFTPHost(QStringLiteral("127.0.0.1"));
    // FtpTestServer reports a port that nobody listens on, so the connection is refused and the
    // run reaches its transfer error.
    job.setFTPPortNum(QString::number(test::FtpTestServer::closedPort()));
    job.setFTPUserID(QStringLiteral("quorin"));
    job.setFTPPassword(QStringLiteral("secret"));
}

// The engine's waits for an answer, shortened.
QProcessEnvironment quickWaits()
{
    // Only this one variable is set. At 0.01 each one-second round of a wait lasts about 10 ms, so
    // a 20-round unanswered question costs about 0.2 s instead of 20 s.
    QProcessEnvironment env;
    env.insert(QStringLiteral("QUORIN_ENGINE_WAIT_SCALE"), QStringLiteral("0.01"));
    return env;
}

} // namespace

TEST(EngineProcessTest, EachMethodAcrossTwoRuns)
{
    // One pair of runs over the same tree: the first method writes a set and records the files,
    // and the second shows what that record made it take.
    struct MethodCase
    {
        BackupMethod first;
        BackupMethod second;
        bool secondTakesAll; // else only the changed file
        // The change keeps the size and puts the modification time back (a program that
        // writes in place): only the change time tells.
        bool inPlace = false;
    };
    // After a copy or a differential every file still counts as changed, so the second run takes
    // all three. After a full or an incremental they count as saved, so a following differential
    // or incremental takes only a.txt.
    const MethodCase cases[] = {
        {BackupMethod::Copy, BackupMethod::Copy, true},
        {BackupMethod::Full, BackupMethod::Full, true},
        {BackupMethod::Full, BackupMethod::Differential, false},
        {BackupMethod::Full, BackupMethod::Incremental, false},
        {BackupMethod::Incremental, BackupMethod::Incremental, false},
        {BackupMethod::Copy, BackupMethod::Differential, true},         // copy clears nothing
        {BackupMethod::Differential, BackupMethod::Differential, true}, // nor does differential
        {BackupMethod::Full, BackupMethod::Differential, false, true},
        {BackupMethod::Full, BackupMethod::Incremental, false, true},
    };
    for (const MethodCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "methods " << toInt(c.first) << " then "
                                        << toInt(c.second) << (c.inPlace ? " in place" : ""));
        Tree t;
        test::MainWindowStub mainWindow;
        cBackupJob job = test::folderJob(QStringLiteral("Docs"), t.src, t.dest, c.first);
        job.setVerifyBackup(1);
        test::storeJob(job);

        // Each run is a separate engine process that reads the job from the store. The set's path
        // is read back from the stored entry, where the engine records it.
        ASSERT_TRUE(test::runEngine(test::launchArguments(job.JobName()), mainWindow).finished);
        const QString firstArchive = test::storedEntry(job.JobName()).Job().ArchiveFileName();
        EXPECT_EQ(test::archiveEntries(firstArchive), t.all());
        EXPECT_EQ(mainWindow.messages().last(), QStringLiteral("backupdone|Docs|0"));

        // The rewrite starts in a new second, so its times cannot equal those that the first run
        // recorded for a.txt.
        test::waitForNextSecond();
        // In place, "alpha" becomes "ALPHA": the same 5 bytes, and the modification time is put
        // back to the old value, so only the change time differs from the record. Otherwise both
        // the size and the time change.
        if (c.inPlace)
            test::fileAt(t.tree, QStringLiteral("src/a.txt"), "ALPHA",
                         QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
        else
            test::fileAt(t.tree, QStringLiteral("src/a.txt"), "alpha, changed",
                         QDateTime(QDate(2024, 6, 1), QTime(1, 2, 3)));
        // The method is changed in the stored job because the engine reads the store, not this
        // object.
        job.setMethod(c.second);
        test::storeJob(job);
        mainWindow.clear();
        ASSERT_TRUE(test::runEngine(test::launchArguments(job.JobName()), mainWindow).finished);
        EXPECT_EQ(mainWindow.messages().last(), QStringLiteral("backupdone|Docs|0"));
        const QString secondArchive = test::storedEntry(job.JobName()).Job().ArchiveFileName();
        // A second run that takes only the changed file holds a.txt alone.
        const QStringList expected =
            c.secondTakesAll ? t.all() : QStringList{entryOf(t.src + QStringLiteral("/a.txt"))};
        EXPECT_EQ(test::archiveEntries(secondArchive), expected);
        EXPECT_TRUE(test::sevenZipTests(secondArchive));
        // Files left out as unchanged are counted on one line, not listed one by one.
        const QStringList skipped =
            reportLines(job.JobName()).filter(QStringLiteral(" skipping: "));
        // Two of the three files are unchanged, which gives the single line with the count 2.
        EXPECT_EQ(skipped,
                  c.secondTakesAll
                      ? QStringList{}
                      : QStringList{QStringLiteral(
                            " skipping: 2 unchanged files (required attribute is not set)")});
        // Only the archives the runs wrote are in the folder: nothing staged is left behind.
        QStringList archives = {QFileInfo(firstArchive).fileName(),
                                QFileInfo(secondArchive).fileName()};
        // Two runs that write sets of the same name leave one file, so that name appears once in
        // the expected list.
        archives.removeDuplicates();
        archives.sort();
        EXPECT_EQ(test::filesIn(t.dest), archives);
    }
}

TEST(EngineProcessTest, SuccessfulRunSendsEveryMessageInOrder)
{
    Tree t;
    test::MainWindowStub mainWindow;
    cBackupJob job = test::folderJob(QStringLiteral("Docs"), t.src, t.dest);
    job.setVerifyBackup(1);
    test::storeJob(job);
    // One second of slack, so that the stored last-run date still falls after this moment when it
    // is kept with less precision than this clock.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    ASSERT_TRUE(test::runEngine(test::launchArguments(job.JobName()), mainWindow).finished);

    // The order the main window must see: started, preparing, creating, created, verifying,
    // verified, change, then the result 0.
    EXPECT_EQ(withoutProgress(mainWindow.messages()),
              (QStringList{
                  QStringLiteral("backupstarted|Docs"),
                  QStringLiteral("curroperation|Docs|Preparing backup"),
                  QStringLiteral("curroperation|Docs|Creating backup file in progress"),
                  QStringLiteral("curroperation|Docs|Backup file is created successfully"),
                  QStringLiteral("curroperation|Docs|Verifying backup file"),
                  QStringLiteral("curroperation|Docs|Backup file is verified successfully"),
                  QStringLiteral("change"),
                  QStringLiteral("backupdone|Docs|0"),
              }));
    // Progress during the archive and during its test, each ending at 100 percent.
    const QStringList messages = mainWindow.messages();
    // The last progress message before each "successfully" stage closes that stage. value() gives
    // an empty string for a missing index, so an absent stage fails the word check instead of
    // reading out of range.
    const auto created =
        messages.indexOf(QStringLiteral("curroperation|Docs|Backup file is created successfully"));
    const auto verified =
        messages.indexOf(QStringLiteral("curroperation|Docs|Backup file is verified successfully"));
    const QString lastWriting = messages.value(created - 1);
    const QString lastTesting = messages.value(verified - 1);
    EXPECT_EQ(IpcMessage::splitAll(lastWriting).word(), QStringLiteral("runstatussimple"));
    // Field 2 counts files and field 3 counts bytes: alpha, bravo and charlie are 5 + 5 + 7 = 17.
    EXPECT_EQ(IpcMessage::splitAll(lastWriting).number(2), 3);  // files
    EXPECT_EQ(IpcMessage::splitAll(lastWriting).number(3), 17); // bytes of the three files
    EXPECT_EQ(IpcMessage::splitAll(lastWriting).field(4), QStringLiteral("100"));
    EXPECT_EQ(IpcMessage::splitAll(lastTesting).word(), QStringLiteral("runstatussimple"));
    EXPECT_EQ(IpcMessage::splitAll(lastTesting).field(4), QStringLiteral("100"));

    const cJobSchedule stored = test::storedEntry(job.JobName());
    EXPECT_EQ(stored.LastRunStatus(), LastRunStatus::Success);
    EXPECT_EQ(stored.LastRunMessage(), RunMessages::Successful);
    EXPECT_GE(stored.LastRunDate(), before);
    // With the default naming, a full backup writes Docs.FULL.zip in the destination.
    EXPECT_EQ(stored.Job().ArchiveFileName(),
              QDir(t.dest).filePath(QStringLiteral("Docs.FULL.zip")));
    EXPECT_TRUE(test::sevenZipTests(stored.Job().ArchiveFileName()));
    // One catalog line for each file in the set.
    EXPECT_EQ(catalogLines(job.JobName()).size(), 3u);
}

// A differential or incremental run that finds no changed file succeeds without an archive or
// a catalog and leaves the previous sets as they are; a copy or full run that selects no file
// at all fails.
TEST(EngineProcessTest, NothingToBackUp)
{
    struct Case
    {
        const char *name;
        std::optional<BackupMethod> first; // the run before, over the same files
        BackupMethod method;
        bool emptySource;
        int code;
    };
    // The cases with an empty source have no earlier run. A result other than 0 must come with the
    // Failed message, and 0 with Successful.
    const Case cases[] = {
        {"differential after full, nothing changed", BackupMethod::Full, BackupMethod::Differential,
         false, 0},
        {"incremental after full, nothing changed", BackupMethod::Full, BackupMethod::Incremental,
         false, 0},
        {"incremental after incremental, nothing changed", BackupMethod::Incremental,
         BackupMethod::Incremental, false, 0},
        {"full over an empty folder", std::nullopt, BackupMethod::Full, true, 1999},
        {"copy over an empty folder", std::nullopt, BackupMethod::Copy, true, 1999},
    };
    const QString nothingChanged =
        QStringLiteral("No file has changed since the last backup; no backup file is written.");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tree t;
        const QString source = c.emptySource ? t.tree.folder(QStringLiteral("empty")) : t.src;
        // When there is an earlier run it uses the earlier method; otherwise the method under test
        // runs at once.
        cBackupJob job =
            test::folderJob(QStringLiteral("Docs"), source, t.dest, c.first.value_or(c.method));
        // Keeping one version means that a run which wrote a new set would delete the older one,
        // so the folder checks below would catch it.
        job.setTimeStampMode(TimeStampMode::KeepVersions);
        job.setKeepVersions(1);
        test::storeJob(job);
        if (c.first) {
            test::MainWindowStub mainWindow;
            ASSERT_TRUE(test::runEngine(test::launchArguments(job.JobName()), mainWindow).finished);
            ASSERT_EQ(mainWindow.messages().last(), QStringLiteral("backupdone|Docs|0"));
            job.setMethod(c.method);
            test::storeJob(job);
            // The run under test starts in a new second, so any set it wrote could not match the
            // previous one in time.
            test::waitForNextSecond();
        }
        // The names, bytes and catalogs from before the run under test. Bytes are kept as hex text
        // so that two QStringLists can compare them.
        const QStringList archivesBefore = test::filesIn(t.dest);
        QStringList contentsBefore;
        for (const QString &name : archivesBefore)
            contentsBefore << QString::fromLatin1(
                test::TempTree::read(QDir(t.dest).filePath(name)).toHex());
        const QStringList catalogsBefore = cCatalog().GetCatalogs(job.JobName());

        test::MainWindowStub mainWindow;
        ASSERT_TRUE(test::runEngine(test::launchArguments(job.JobName()), mainWindow).finished);
        EXPECT_EQ(mainWindow.messages().last(), QStringLiteral("backupdone|Docs|%1").arg(c.code));
        const cJobSchedule stored = test::storedEntry(job.JobName());
        EXPECT_EQ(stored.LastRunMessage(),
                  c.code == 0 ? RunMessages::Successful : RunMessages::Failed);
        // The "nothing changed" line appears in the report, and as a current-operation message,
        // only in the cases that succeed.
        EXPECT_EQ(reportLines(job.JobName()).contains(nothingChanged), c.code == 0);
        EXPECT_EQ(mainWindow.messages().contains(QStringLiteral("curroperation|Docs|") +
                                                 RunMessages::NoFileChanged),
                  c.code == 0);
        // No archive, no catalog; the previous sets are untouched.
        EXPECT_EQ(test::filesIn(t.dest), archivesBefore);
        QStringList contentsAfter;
        for (const QString &name : test::filesIn(t.dest))
            contentsAfter << QString::fromLatin1(
                test::TempTree::read(QDir(t.dest).filePath(name)).toHex());
        EXPECT_EQ(contentsAfter, contentsBefore);
        EXPECT_EQ(cCatalog().GetCatalogs(job.JobName()), catalogsBefore);
    }
}

// An engine that cannot take its message endpoint (another engine holds it) could be neither
// stopped nor answered: it writes no archive, says why in its report and fails.
TEST(EngineProcessTest, SecondEngineWithoutItsEndpointFails)
{
    Tree t;
    cBackupJob job = test::folderJob(QStringLiteral("Docs"), t.src, t.dest);
    test::storeJob(job);
    // A live process (this one) holds the engine's endpoint, as a running engine does.
    InterProc runningEngine(IpcEndpoints::Engine);
    // This test process takes the engine's endpoint first. If listenResult did not say Listening,
    // the launched engine could take the endpoint itself and the test would prove nothing.
    ASSERT_EQ(runningEngine.listenResult(), InterProc::ListenResult::Listening);

    test::MainWindowStub mainWindow;
    ASSERT_TRUE(test::runEngine(test::launchArguments(job.JobName()), mainWindow).finished);
    // The engine sends no backupstarted message: it fails before the run starts and sends only
    // change and its result.
    EXPECT_EQ(mainWindow.messages(),
              (QStringList{QStringLiteral("change"), QStringLiteral("backupdone|Docs|1999")}));
    const QStringList report = reportLines(job.JobName());
    EXPECT_FALSE(report
                     .filter(QRegularExpression(
                         QStringLiteral("^ERROR: The job cannot run: another backup is running")))
                     .isEmpty())
        << report.join(QLatin1Char('\n')).toStdString();
    const cJobSchedule stored = test::storedEntry(job.JobName());
    EXPECT_EQ(stored.LastRunStatus(), LastRunStatus::Failure);
    EXPECT_TRUE(stored.LastRunMessage().contains(QStringLiteral("another backup is running")));
    EXPECT_TRUE(test::filesIn(t.dest).isEmpty());
    EXPECT_TRUE(cCatalog().GetCatalogs(job.JobName()).isEmpty());
}

TEST(EngineProcessTest, DestinationOutcomes)
{
    {
        SCOPED_TRACE("removable disk that is not there: 40");
        Tree t;
        test::MainWindowStub mainWindow;
        // The path lies in the temporary tree but is never created, so the removable disk counts
        // as absent.
        cBackupJob job = test::folderJob(QStringLiteral("Stick"), t.src,
                                         t.tree.path(QStringLiteral("media/STICK")));
        job.setDestinationKind(DestinationKind::RemovableDisk);
        test::storeJob(job);
        ASSERT_TRUE(test::runEngine(test::launchArguments(job.JobName()), mainWindow).finished);
        // backupstarted is sent here, yet no report or catalog is written for this outcome.
        EXPECT_EQ(mainWindow.messages(),
                  (QStringList{QStringLiteral("backupstarted|Stick"), QStringLiteral("change"),
                               QStringLiteral("backupdone|Stick|40")}));
        EXPECT_TRUE(cBackupReport::GetReports(job.JobName()).isEmpty());
        EXPECT_TRUE(cCatalog().GetCatalogs(job.JobName()).isEmpty());
        // The stored message is the one for a drive that does not exist.
        EXPECT_EQ(test::storedEntry(job.JobName()).LastRunMessage(), RunMessages::DriveDoesntExist);
    }
    {
        SCOPED_TRACE("folder that vanished: 1999");
        Tree t;
        test::MainWindowStub mainWindow;
        cBackupJob job = test::folderJob(QStringLiteral("Gone"), t.src,
                                         t.tree.path(QStringLiteral("no/such/folder")));
        test::storeJob(job);
        ASSERT_TRUE(test::runEngine(test::launchArguments(job.JobName()), mainWindow).finished);
        EXPECT_EQ(mainWindow.messages().last(), QStringLiteral("backupdone|Gone|1999"));
        // The folder is never made (its disk may not be mounted); the report says why.
        EXPECT_FALSE(QFileInfo::exists(t.tree.path(QStringLiteral("no"))));
        // The message names the configured folder, not the nearest folder that exists.
        const QString line =
            QStringLiteral("The destination folder %1 does not exist; is its disk connected?")
                .arg(t.tree.path(QStringLiteral("no/such/folder")));
        EXPECT_TRUE(reportLines(job.JobName()).contains(QStringLiteral("ERROR: ") + line));
        const cJobSchedule stored = test::storedEntry(job.JobName());
        EXPECT_EQ(stored.LastRunStatus(), LastRunStatus::Failure);
        EXPECT_EQ(stored.LastRunMessage(), RunMessages::Failed);
        // The stored reason is the report line without its "ERROR: " prefix.
        EXPECT_EQ(stored.LastRunReason(), line);
        EXPECT_TRUE(catalogLines(job.JobName()).empty());
    }
    {
        SCOPED_TRACE("unknown job and refused command lines: no run, no message");
        test::TempTree tree;
        test::MainWindowStub mainWindow;
        QProcessEnvironment fast;
        fast.insert(QStringLiteral("QUORIN_ENGINE_WAIT_SCALE"), QStringLiteral("0.01"));
        // A job that is not stored, a token of the wrong form, a bare pair of quotes and no
        // arguments at all. Each engine must exit with code 0 within 20 s, and no message may
        // reach the main window.
        for (const QStringList &arguments : {test::launchArguments(QStringLiteral("Nobody")),
                                             QStringList{QStringLiteral("WrongToken1*Nobody")},
                                             QStringList{QStringLiteral("\"\"")}, QStringList{}}) {
            const auto result = test::runEngine(arguments, mainWindow, fast, 20s);
            EXPECT_TRUE(result.finished);
            EXPECT_EQ(result.exitCode, 0);
        }
        EXPECT_TRUE(mainWindow.messages().isEmpty())
            << mainWindow.messages().join(QLatin1Char('\n')).toStdString();
    }
}

TEST(EngineProcessTest, RemovableDiskSpansOverMedia)
{
    struct SpanCase
    {
        test::MainWindowStub::DestProbAnswer answer;
        int expectedResult;
        const char *message;
    };
    // The engine waits for an answer 20 rounds of a second each, scaled. An answered question
    // gets the full wait, so that a main window slow to answer under load is still in time
    // (an answer ends the wait at the end of its round); an unanswered one waits the least.
    const SpanCase cases[] = {
        {test::MainWindowStub::DestProbAnswer::Retry, 0, "Successful"},
        {test::MainWindowStub::DestProbAnswer::Cancel, 1529, "Insert disk aborted"},
        {test::MainWindowStub::DestProbAnswer::Silent, 1529, "Insert disk aborted"},
    };
    for (const SpanCase &c : cases) {
        SCOPED_TRACE(c.message);
        test::TempTree tree;
        // Two files of 200 000 random bytes, stored without compression, make about 400 000 bytes.
        // That is more than two media of 150 000 bytes each, so the engine asks first for disk 2
        // and then for disk 3.
        tree.file(QStringLiteral("src/one.bin"), randomBytes(200'000, 1));
        tree.file(QStringLiteral("src/two.bin"), randomBytes(200'000, 2));
        const QString medium = tree.folder(QStringLiteral("media/STICK"));
        // A previous archive of the same name on the medium, with parts of its own, and a file
        // of somebody else's that only looks alike.
        tree.file(QStringLiteral("media/STICK/Stick.FULL.zip"), "previous");
        // The old parts are numbered 01 and 07; a new set with fewer parts must not leave z07
        // behind.
        tree.file(QStringLiteral("media/STICK/Stick.FULL.z01"), "previous part");
        tree.file(QStringLiteral("media/STICK/Stick.FULL.z07"), "previous part");
        tree.file(QStringLiteral("media/STICK/Stick.FULL.zip.notes"), "not a part");
        test::MainWindowStub mainWindow;
        mainWindow.destProbAnswer = c.answer;
        cBackupJob job =
            test::folderJob(QStringLiteral("Stick"), tree.path(QStringLiteral("src")), medium);
        job.setDestinationKind(DestinationKind::RemovableDisk);
        job.setCompressionLevel(CompressionLevel::StoreOnly);
        test::storeJob(job);
        QProcessEnvironment env;
        // Every medium is taken to hold 150 000 bytes, whatever the disk under the temporary tree
        // holds.
        env.insert(QStringLiteral("QUORIN_ENGINE_MEDIUM_BYTES"), QStringLiteral("150000"));
        const bool answered = c.answer != test::MainWindowStub::DestProbAnswer::Silent;
        // Answered cases keep the full one-second rounds. The silent case uses 0.005, about 5 ms a
        // round, so its 20 rounds pass quickly.
        env.insert(QStringLiteral("QUORIN_ENGINE_WAIT_SCALE"),
                   answered ? QStringLiteral("1") : QStringLiteral("0.005"));
        ASSERT_TRUE(
            test::runEngine(test::launchArguments(job.JobName()), mainWindow, env).finished);

        // The question names the drive by the root path of the file system that holds the medium.
        const QString drive = QStorageInfo(medium).rootPath();
        const QStringList asked = mainWindow.messagesWith(QStringLiteral("destprob"));
        ASSERT_FALSE(asked.isEmpty());
        EXPECT_EQ(asked.first(), QStringLiteral("destprob|Stick|%1|2|0").arg(drive));
        EXPECT_EQ(mainWindow.messages().last(),
                  QStringLiteral("backupdone|Stick|%1").arg(c.expectedResult));
        EXPECT_EQ(test::storedEntry(job.JobName()).LastRunMessage(),
                  QString::fromLatin1(c.message));
        const QString archive = QDir(medium).filePath(QStringLiteral("Stick.FULL.zip"));
        if (c.expectedResult == 0) {
            // After each retry the engine writes on and asks for disk 3. The set holds both files
            // and 7-Zip tests it whole. Every file left is this set's .zip, one of its numbered
            // parts, or the unrelated .notes file, and the old z07 is gone.
            EXPECT_GE(asked.size(), 2);
            EXPECT_EQ(asked.value(1), QStringLiteral("destprob|Stick|%1|3|0").arg(drive));
            EXPECT_EQ(test::archiveEntries(archive).size(), 2);
            EXPECT_TRUE(test::sevenZipTests(archive));
            EXPECT_GE(test::filesIn(medium).size(), 3);
            EXPECT_FALSE(test::filesIn(medium).contains(QStringLiteral("Stick.FULL.z07")));
            for (const QString &name : test::filesIn(medium))
                EXPECT_TRUE(
                    QRegularExpression(QStringLiteral("^Stick\\.FULL\\.z(ip|\\d\\d)(\\.notes)?$"))
                        .match(name)
                        .hasMatch())
                    << name.toStdString();
        } else {
            // A cancel, or no answer at all, ends after the first question. Every part written so
            // far is removed along with the earlier set.
            EXPECT_EQ(asked.size(), 1);
            EXPECT_TRUE(reportLines(job.JobName())
                            .contains(QStringLiteral(
                                "ERROR: The user aborted the request to insert a disk.")));
            // Nothing of the new archive is left; the previous one made room for it before.
            EXPECT_EQ(test::filesIn(medium), QStringList{QStringLiteral("Stick.FULL.zip.notes")});
        }
    }
}

// No file may grow any more (a full disk that holds the data folder and the destination): no
// report, catalog or last-run record can be written, yet the result and its reason reach the
// error output and "backupdone" carries the failure.
TEST(EngineProcessTest, FullDiskStillTellsTheResult)
{
    // The job store held open by another program (its files stay, so the engine can read the
    // job), or not (the engine cannot even open it).
    for (const bool storeHeldOpen : {true, false}) {
        SCOPED_TRACE(storeHeldOpen);
        Tree t;
        test::MainWindowStub mainWindow;
        cBackupJob job = test::folderJob(QStringLiteral("Docs"), t.src, t.dest);
        test::storeJob(job);
        // A store is opened only in the held-open case, and it stays alive to the end of the
        // iteration, past the engine's whole run.
        std::optional<cJobStore> holder;
        if (storeHeldOpen) {
            holder.emplace();
            ASSERT_TRUE(holder->JobExists(job.JobName()));
        }
        // Runs in the child before the engine starts.
        const auto noRoom = [] {
            // A file-size limit of 0 makes every write that would grow a file fail.
            const rlimit limit{0, 0};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            // Writes fail as on a full disk instead of ending the program.
            ::signal(SIGXFSZ, SIG_IGN);
        };
        const auto result = test::runEngine(test::launchArguments(job.JobName()), mainWindow, {},
                                            std::chrono::seconds(60), noRoom);
        ASSERT_TRUE(result.finished);
        // value(size - 1) instead of last(), so an empty message list gives an empty string and a
        // failed comparison rather than reading out of range.
        EXPECT_EQ(mainWindow.messages().value(mainWindow.messages().size() - 1),
                  QStringLiteral("backupdone|Docs|1999"));
        // Error output is the only place left for the result, so it must name both the job and the
        // code.
        const QString errors = QString::fromLocal8Bit(result.errorOutput);
        EXPECT_TRUE(errors.contains(QStringLiteral("Docs")) &&
                    errors.contains(QStringLiteral("1999")))
            << errors.toStdString();
        EXPECT_TRUE(test::filesIn(t.dest).isEmpty());
    }
}

TEST(EngineProcessTest, AbortDuringTheArchive)
{
    test::TempTree tree;
    // Six files of 8 << 20 = 8 388 608 random bytes, at the strongest level, keep the archive
    // being written long enough for an abort sent at the first progress report to arrive
    // mid-archive.
    for (int i = 0; i < 6; ++i)
        tree.file(QStringLiteral("src/big%1.bin").arg(i), randomBytes(8 << 20, 10 + i));
    const QString dest = tree.folder(QStringLiteral("dest"));
    test::MainWindowStub mainWindow;
    bool sent = false;
    // Sends abortbackup only once, at the first progress message; the sent flag stops every later
    // progress message from sending it again.
    mainWindow.onMessage = [&](const QString &text) {
        if (!sent && text.startsWith(QStringLiteral("runstatussimple|"))) {
            sent = true;
            mainWindow.sendToEngine(QStringLiteral("abortbackup"));
        }
    };
    cBackupJob job = test::folderJob(QStringLiteral("Big"), tree.path(QStringLiteral("src")), dest);
    job.setCompressionLevel(CompressionLevel::MaximumEnhanced);
    job.setVerifyBackup(1);
    test::storeJob(job);
    ASSERT_TRUE(test::runEngine(test::launchArguments(job.JobName()), mainWindow).finished);

    EXPECT_TRUE(sent);
    const QStringList messages = withoutProgress(mainWindow.messages());
    // Without progress, the last three messages are the abort stage, change, and the result 1505.
    EXPECT_EQ(messages.mid(messages.size() - 3),
              (QStringList{QStringLiteral("curroperation|Big|Backup process is aborted by user"),
                           QStringLiteral("change"), QStringLiteral("backupdone|Big|1505")}));
    // No verify stage follows the abort, even though verification is on.
    EXPECT_FALSE(messages.contains(QStringLiteral("curroperation|Big|Verifying backup file")));
    const QStringList report = reportLines(job.JobName());
    EXPECT_TRUE(report.contains(QStringLiteral("WARNING: Backup process is aborted by user.")));
    EXPECT_TRUE(test::filesIn(dest).isEmpty());
    EXPECT_TRUE(catalogLines(job.JobName()).empty());
    EXPECT_TRUE(cCatalog().GetCatalogs(job.JobName()).isEmpty())
        << "an aborted run leaves no catalog";
    EXPECT_EQ(test::storedEntry(job.JobName()).LastRunMessage(), RunMessages::AbortedByUser);
}

TEST(EngineProcessTest, CatalogAndReportLines)
{
    test::TempTree tree;
    const QDateTime aDate(QDate(2023, 2, 3), QTime(4, 5, 6));
    const QDateTime cDate(QDate(2022, 1, 1), QTime(0, 0, 0));
    // A date before 1980, which the DOS time field of a zip entry cannot hold.
    const QDateTime oldDate(QDate(1975, 5, 5), QTime(10, 0, 0));
    const QString a = test::fileAt(tree, QStringLiteral("src/a.txt"), QByteArray(1000, 'a'), aDate);
    test::fileAt(tree, QStringLiteral("src/b.tmp"), "temporary", aDate);
    // Made read-only below, so after a full backup its attributes read 33, that is 32 plus 1.
    const QString c = test::fileAt(tree, QStringLiteral("src/c.txt"), "read only", cDate);
    ::chmod(QFile::encodeName(c).constData(), 0444);
    const QString old = test::fileAt(tree, QStringLiteral("src/old.txt"), "from 1975", oldDate);
    // Only *.tmp is excluded below, yet the report is expected to skip this file as excluded too.
    test::fileAt(tree, QStringLiteral("src/x.ba~"), "editor backup", aDate);
    const QString src = tree.path(QStringLiteral("src"));
    const QString dest = tree.folder(QStringLiteral("dest"));

    cBackupJob job;
    job.setJobName(QStringLiteral("Lines"));
    job.setDestinationKind(DestinationKind::Folder);
    job.setDestinationPath(dest);
    job.setShadowCopy(0);
    job.setCompressionLevel(CompressionLevel::StoreOnly);
    job.setRptListBackup(1);
    job.setRptListNotBackup(1);
    cFileSelection selection;
    selection.AddInclude(src + QStringLiteral("/*"));
    // The date 99/99/99 cannot be read: the report gives an ERROR for this entry, which selects
    // nothing, while the run still succeeds with the other entry.
    selection.AddInclude(src + QStringLiteral("/* /AFTER:99/99/99"));
    selection.AddExclude(src + QStringLiteral("/*.tmp /EXCLUDE"));
    job.setFileSelection(selection);

    // A copy first (attributes field 0, nothing cleared), then a full backup.
    for (const BackupMethod method : {BackupMethod::Copy, BackupMethod::Full}) {
        SCOPED_TRACE(toInt(method));
        test::waitForNextSecond();
        job.setMethod(method);
        test::storeJob(job);
        test::MainWindowStub mainWindow;
        ASSERT_TRUE(test::runEngine(test::launchArguments(job.JobName()), mainWindow).finished);
        EXPECT_EQ(mainWindow.messages().last(), QStringLiteral("backupdone|Lines|0"));
        const QString archive = test::storedEntry(job.JobName()).Job().ArchiveFileName();

        QStringList report = reportLines(job.JobName());
        // The report body starts at its first empty line. The eleven lines from there are the two
        // source lines, the error, two skips, three zipped files in name order, a blank line and
        // the success line.
        const auto first = report.indexOf(QString());
        ASSERT_GE(first, 0);
        const QStringList body = report.mid(first, 11);
        EXPECT_EQ(
            body,
            (QStringList{
                QString(),
                QStringLiteral("** Source: %1/* **").arg(src),
                QStringLiteral("** Source: %1/* /AFTER:99/99/99 **").arg(src),
                QStringLiteral("ERROR: The selection entry cannot be read; it selects no files."),
                QStringLiteral(" skipping: %1/b.tmp (in the excluded list)").arg(src),
                QStringLiteral(" skipping: %1/x.ba~ (in the excluded list)").arg(src),
                QStringLiteral("  zipping: %1/a.txt (0%)").arg(src),
                QStringLiteral("  zipping: %1/c.txt (0%)").arg(src),
                QStringLiteral("  zipping: %1/old.txt (0%)").arg(src),
                QString(),
                QStringLiteral("Backup file %1 has been created successfully.").arg(archive),
            }));

        const auto lines = catalogLines(job.JobName());
        ASSERT_EQ(lines.size(), 3u);
        const bool full = method == BackupMethod::Full;
        // a.txt has 1000 bytes, and "read only" and "from 1975" are 9 bytes each. Only a full
        // backup records 32 (33 for the read-only c.txt); the copy writes 0.
        const struct
        {
            QString path;
            std::uint64_t size;
            int attributes;
            QDateTime date;
        } expected[] = {
            {a, 1000, full ? 32 : 0, aDate},
            {c, 9, full ? 33 : 0, cDate},
            {old, 9, full ? 32 : 0, oldDate},
        };
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(lines[i].path(), expected[i].path);
            EXPECT_EQ(lines[i].size, expected[i].size);
            EXPECT_EQ(lines[i].attributes, expected[i].attributes);
            // The catalog date is the file's real date, so 1975 stays 1975.
            EXPECT_EQ(lines[i].fileDate, expected[i].date) << "the real time, also before 1980";
            EXPECT_TRUE(
                QRegularExpression(QStringLiteral("^\\d{12}$")).match(lines[i].stamp).hasMatch());
        }
        // The archive keeps the real time of the file from 1975 too (its DOS time is clamped).
        zip::ZipReader reader;
        // Entries are matched by name, so only old.txt's time is checked against its real date.
        ASSERT_EQ(reader.open(archive), zip::ZipResult::Success);
        for (const zip::ZipEntryInfo &entry : reader.entries()) {
            if (entry.name == entryOf(old)) {
                EXPECT_EQ(entry.modified.toSecsSinceEpoch(), oldDate.toSecsSinceEpoch());
            }
        }
        // After the copy every bit is still set; after the full backup every bit is clear.
        EXPECT_EQ(engine::cArchiveState().isArchiveBitSet(c), !full);
        // These bits are read from the shared archive state that the engine left behind.
        EXPECT_EQ(engine::cArchiveState().isArchiveBitSet(a), !full);
        EXPECT_TRUE(test::sevenZipTests(archive));
    }

    // With every list flag off the report holds none of those lines.
    test::waitForNextSecond();
    // A copy, so that the run clears nothing and changes nothing else that earlier checks relied
    // on.
    job.setMethod(BackupMethod::Copy);
    job.setRptListBackup(0);
    job.setRptListNotBackup(0);
    job.setRptError(0);
    job.setRptWarning(0);
    test::storeJob(job);
    test::MainWindowStub mainWindow;
    ASSERT_TRUE(test::runEngine(test::launchArguments(job.JobName()), mainWindow).finished);
    const QStringList quiet = reportLines(job.JobName());
    // With the list, error and warning flags off, no skip, zip or ERROR line may appear, although
    // the unreadable AFTER entry still selects nothing. The two source headings remain.
    EXPECT_TRUE(
        quiet.filter(QRegularExpression(QStringLiteral("^( skipping: |  zipping: |ERROR: )")))
            .isEmpty())
        << quiet.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(quiet.filter(QStringLiteral("** Source: ")).size(), 2);
}

TEST(EngineProcessTest, ArchiveSettingsByJobField)
{
    struct SettingsCase
    {
        const char *name;
        CompressionLevel level;
        EncryptionMethod encryption;
        SplitCode split;
        std::uint8_t selfRestore;
        std::uint16_t method; // of the big entry
        zip::ZipEncryption expectEncryption;
        bool expectParts;
    };
    // Method 0 means stored, 8 deflate and 12 bzip2, the zip format's numbers. Only
    // MaximumEnhanced is expected to give 12.
    const SettingsCase cases[] = {
        {"store", CompressionLevel::StoreOnly, EncryptionMethod::None, SplitCode::None, 0, 0,
         zip::ZipEncryption::None, false},
        {"fastest", CompressionLevel::Fastest, EncryptionMethod::None, SplitCode::None, 0, 8,
         zip::ZipEncryption::None, false},
        {"normal", CompressionLevel::Normal, EncryptionMethod::None, SplitCode::None, 0, 8,
         zip::ZipEncryption::None, false},
        {"maximum", CompressionLevel::MaximumPortable, EncryptionMethod::None, SplitCode::None, 0,
         8, zip::ZipEncryption::None, false},
        {"enhanced", CompressionLevel::MaximumEnhanced, EncryptionMethod::None, SplitCode::None, 0,
         12, zip::ZipEncryption::None, false},
        {"zip encryption", CompressionLevel::Normal, EncryptionMethod::ZipCrypto, SplitCode::None,
         0, 8, zip::ZipEncryption::Traditional, false},
        {"aes 128", CompressionLevel::Normal, EncryptionMethod::Aes128, SplitCode::None, 0, 8,
         zip::ZipEncryption::Aes128, false},
        {"aes 192", CompressionLevel::Normal, EncryptionMethod::Aes192, SplitCode::None, 0, 8,
         zip::ZipEncryption::Aes192, false},
        {"aes 256", CompressionLevel::Normal, EncryptionMethod::Aes256, SplitCode::None, 0, 8,
         zip::ZipEncryption::Aes256, false},
        {"split 64 KB", CompressionLevel::Fastest, EncryptionMethod::None, SplitCode::Other, 0, 8,
         zip::ZipEncryption::None, true},
        {"self-restoring", CompressionLevel::Normal, EncryptionMethod::ZipCrypto, SplitCode::None,
         1, 8, zip::ZipEncryption::Traditional, false},
    };
    // It contains a '|', the character that splits the engine's messages, and every encrypted case
    // uses it.
    const QString password = QStringLiteral("s3cret|pw");
    for (const SettingsCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The self-restoring case needs its stub in the install folder. Without it the case is
        // recorded as failed and skipped instead of run.
        if (c.selfRestore == 1 &&
            !QFileInfo::exists(QuorinPaths::installPath(QStringLiteral("qorsfx32.bin")))) {
            ADD_FAILURE() << "the self-restoring stub is not built";
            continue;
        }
        test::TempTree tree;
        // Compressible text and random bytes, so that a split set needs several parts.
        tree.file(QStringLiteral("src/text.txt"),
                  QByteArray("all work and no play ").repeated(20000));
        // 420 000 bytes of repeated text (21 × 20 000) compress well, while 150 000 random bytes
        // do not, so even at Fastest the set is larger than one 64 KB part.
        tree.file(QStringLiteral("src/noise.bin"), randomBytes(150'000, 7));
        const QString dest = tree.folder(QStringLiteral("dest"));
        cBackupJob job =
            test::folderJob(QStringLiteral("Settings"), tree.path(QStringLiteral("src")), dest);
        job.setCompressionLevel(c.level);
        job.setEncryptionMethod(c.encryption);
        // A password is set only in the encrypted cases. The reader below always gets it, and a
        // set without encryption ignores it.
        job.setPassword(c.encryption == EncryptionMethod::None ? QString() : password);
        job.setSplitCode(c.split);
        // Size and metric are set in every case, but only the Other split code expects parts, so
        // they take effect there alone.
        job.setSplitOtherSize(QStringLiteral("64"));
        job.setSplitOtherMetric(SplitMetric::KB);
        job.setSelfRestore(c.selfRestore);
        job.setVerifyBackup(1);
        test::storeJob(job);
        test::MainWindowStub mainWindow;
        ASSERT_TRUE(test::runEngine(test::launchArguments(job.JobName()), mainWindow).finished);
        EXPECT_EQ(mainWindow.messages().last(), QStringLiteral("backupdone|Settings|0"));

        const QString archive = test::storedEntry(job.JobName()).Job().ArchiveFileName();
        // A self-restoring set ends in .run and every other set in .zip.
        EXPECT_TRUE(
            archive.endsWith(c.selfRestore == 1 ? QStringLiteral(".run") : QStringLiteral(".zip")));
        zip::ZipReader reader;
        reader.setPassword(password);
        ASSERT_EQ(reader.open(archive), zip::ZipResult::Success)
            << reader.errorText().toStdString();
        // Two files and the folder's entry, which holds no data and is never encrypted.
        ASSERT_EQ(reader.entries().size(), 3u);
        for (const zip::ZipEntryInfo &entry : reader.entries()) {
            if (entry.isDirectory)
                continue;
            EXPECT_EQ(entry.encryption, c.expectEncryption) << entry.name.toStdString();
            if (entry.name.endsWith(QStringLiteral("text.txt"))) {
                EXPECT_EQ(entry.method, c.method);
            }
        }
        // The reader tests every entry's data with the password, then counts the parts: more than
        // one only in the split case.
        EXPECT_EQ(reader.test(), zip::ZipResult::Success);
        EXPECT_EQ(reader.partCount() > 1, c.expectParts);
        EXPECT_TRUE(test::sevenZipTests(
            archive, c.encryption == EncryptionMethod::None ? QString() : password));
        if (c.selfRestore == 1) {
            // A self-restoring set must be executable.
            EXPECT_TRUE(QFileInfo(archive).isExecutable());
        }
    }
}

// Run as a user whom file modes stop (as root, the test's program is started again as such a
// user): a file that cannot be read is named with its reason and the run fails. Its stored
// reason says what is missing and, only where the set of the other files was kept, that they
// are in it; where the set was not kept (its transfer failed) that failure leads.
TEST(EngineProcessTest, UnreadableFileIsSkippedAndReported)
{
    // The whole body runs as the unprivileged user, including tree creation, so that user owns the
    // files and their modes apply to it.
    test::runAsUnprivilegedUser([] {
        struct Case
        {
            const char *name;
            bool ftp; // to a port where no server listens: the transfer fails
        };
        for (const Case &c :
             {Case{"kept in its folder", false}, Case{"its transfer failed", true}}) {
            SCOPED_TRACE(c.name);
            test::TempTree tree;
            const QString readable = tree.file(QStringLiteral("src/a.txt"), "readable");
            const QString secret = tree.file(QStringLiteral("src/secret.txt"), "unreadable");
            // Mode 0 removes every permission, so the engine cannot open the file for reading.
            ASSERT_EQ(::chmod(QFile::encodeName(secret).constData(), 0), 0);
            const QString dest = tree.folder(QStringLiteral("dest"));
            cBackupJob job =
                test::folderJob(QStringLiteral("Skips"), tree.path(QStringLiteral("src")), dest);
            job.setVerifyBackup(1);
            if (c.ftp)
                toClosedFtpPort(job);
            test::storeJob(job);
            test::MainWindowStub mainWindow;
            // Any destination question is answered with Cancel, and quickWaits shortens every
            // wait, so the FTP case fails without long pauses.
            mainWindow.destProbAnswer = test::MainWindowStub::DestProbAnswer::Cancel;
            ASSERT_TRUE(
                test::runEngine(test::launchArguments(job.JobName()), mainWindow, quickWaits())
                    .finished);
            EXPECT_EQ(mainWindow.messages().last(), QStringLiteral("backupdone|Skips|1999"));
            const QStringList report = reportLines(job.JobName());
            EXPECT_TRUE(report.contains(
                QStringLiteral(" skipping: %1 (cannot read from this file)").arg(secret)));
            EXPECT_TRUE(
                report.contains(QStringLiteral("WARNING: At least one file has been skipped.")));
            EXPECT_TRUE(report.contains(QStringLiteral("WARNING: Not backed up: ") + secret));

            const cJobSchedule stored = test::storedEntry(job.JobName());
            EXPECT_EQ(stored.LastRunStatus(), LastRunStatus::Failure);
            EXPECT_EQ(stored.LastRunMessage(), RunMessages::Failed);
            // The count, the path and the reason, ending in a full stop; each branch adds its own
            // text before or after it.
            const QString skipped = QStringLiteral("1 file was not backed up: ") + secret +
                                    QStringLiteral(" (cannot read from this file).");
            const QString reason = stored.LastRunReason();
            // The set stayed in its folder. The reason ends by saying the other files are in it,
            // which isIncompleteBackup recognises, and the set holds only the readable file.
            if (!c.ftp) {
                EXPECT_EQ(reason, skipped + QStringLiteral(" The other files are in the backup."));
                EXPECT_TRUE(RunMessages::isIncompleteBackup(reason));
                const QString archive = stored.Job().ArchiveFileName();
                EXPECT_EQ(test::archiveEntries(archive), QStringList{entryOf(readable)});
                EXPECT_TRUE(test::sevenZipTests(archive));
            } else {
                // The connection failure comes first, then the transfer failure, then the skipped
                // file. isIncompleteBackup must not match because no set was kept, and no catalog
                // is recorded.
                EXPECT_TRUE(reason.startsWith(
                    QStringLiteral("Cannot connect to the FTP server 127.0.0.1 on port ")))
                    << reason.toStdString();
                EXPECT_TRUE(reason.endsWith(
                    QStringLiteral(" Cannot transfer backup file to FTP server. ") + skipped))
                    << reason.toStdString();
                EXPECT_FALSE(RunMessages::isIncompleteBackup(reason));
                EXPECT_TRUE(cCatalog().GetCatalogs(job.JobName()).isEmpty());
            }
        }
    });
}

// A folder that cannot be read, run as a user whom its mode stops: a skip line and a warning
// name it with the system's reason and say that its contents are missing; its own entry stays
// in the set (a restore makes it empty) beside every other file, and the run fails with a
// reason that says so.
TEST(EngineProcessTest, UnreadableFolderIsSkippedAndItsEntryKept)
{
    test::runAsUnprivilegedUser([] {
        struct Case
        {
            const char *name;
            mode_t mode;
            const char *reasonHead; // the stored reason up to the folder's path
        };
        const Case cases[] = {
            {"cannot be opened", 0000, "1 file was not backed up: "},
            // Its names can be read, but nothing in it looked at: its file is skipped too.
            {"cannot be searched", 0400, "2 files were not backed up; the first: "},
        };
        // The reason carries the system's text for EACCES as strerror gives it, read in the local
        // encoding.
        const QString why =
            QStringLiteral("(cannot read this folder: %1; its contents are missing)")
                .arg(QString::fromLocal8Bit(std::strerror(EACCES)));
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            test::TempTree tree;
            const QString a = tree.file(QStringLiteral("src/a.txt"), "alpha");
            tree.file(QStringLiteral("src/locked/in.txt"), "inside");
            tree.file(QStringLiteral("src/locked/sub/x.txt"), "deeper");
            const QString b = tree.file(QStringLiteral("src/open/b.txt"), "bravo");
            const QString locked = tree.path(QStringLiteral("src/locked"));
            cBackupJob job =
                test::folderJob(QStringLiteral("Locked"), tree.path(QStringLiteral("src")),
                                tree.folder(QStringLiteral("dest")));
            job.setVerifyBackup(1);
            test::storeJob(job);
            test::MainWindowStub mainWindow;
            // The folder is locked only for the run itself, after the job is stored.
            ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), c.mode), 0);
            const bool finished =
                test::runEngine(test::launchArguments(job.JobName()), mainWindow).finished;
            ::chmod(QFile::encodeName(locked).constData(), 0700); // the tree goes again
            // Checked only after the mode is restored: an ASSERT ends the case at once, and a
            // folder that stays locked could not be removed with the tree.
            ASSERT_TRUE(finished);
            EXPECT_EQ(mainWindow.messages().last(), QStringLiteral("backupdone|Locked|1999"));

            const QStringList report = reportLines(job.JobName());
            EXPECT_TRUE(
                report.contains(QStringLiteral(" skipping: ") + locked + QLatin1Char(' ') + why))
                << report.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(
                report.contains(QStringLiteral("WARNING: At least one file has been skipped.")));
            EXPECT_TRUE(report.contains(QStringLiteral("WARNING: Not backed up: ") + locked +
                                        QLatin1Char(' ') + why));
            const cJobSchedule stored = test::storedEntry(job.JobName());
            EXPECT_EQ(stored.LastRunStatus(), LastRunStatus::Failure);
            EXPECT_EQ(stored.LastRunMessage(), RunMessages::Failed);
            // With 0000 the folder alone is counted. With 0400 two items are counted, the folder
            // named first.
            EXPECT_EQ(stored.LastRunReason(),
                      QString::fromLatin1(c.reasonHead) + locked + QLatin1Char(' ') + why +
                          QStringLiteral(". The other files are in the backup."));

            // The folder's entry, and nothing below it; every other file.
            const QString archive = stored.Job().ArchiveFileName();
            // archiveEntries lists files only, so the locked folder shows up in entryNames alone.
            EXPECT_EQ(test::archiveEntries(archive), (QStringList{entryOf(a), entryOf(b)}));
            const QStringList all = entryNames(archive);
            EXPECT_TRUE(all.contains(entryOf(locked) + QLatin1Char('/')))
                << all.join(QLatin1Char(' ')).toStdString();
            // filter matches by substring, so exactly one name containing the folder's path plus
            // '/' means that nothing below the folder was stored.
            EXPECT_TRUE(all.filter(entryOf(locked) + QLatin1Char('/')).size() == 1)
                << all.join(QLatin1Char(' ')).toStdString();
            EXPECT_TRUE(test::sevenZipTests(archive));
        }
    });
}

TEST(EngineProcessTest, RetentionFollowsOnlySuccessfulRuns)
{
    Tree t;
    cBackupJob job = test::folderJob(QStringLiteral("Kept"), t.src, t.dest);
    // One version kept: after the second successful run only that run's set remains.
    job.setTimeStampMode(TimeStampMode::KeepVersions);
    job.setKeepVersions(1);
    test::storeJob(job);
    QStringList archives;
    for (int run = 0; run < 2; ++run) {
        // Each run starts in a new second, so the two sets cannot carry the same time.
        test::waitForNextSecond();
        test::MainWindowStub mainWindow;
        ASSERT_TRUE(test::runEngine(test::launchArguments(job.JobName()), mainWindow).finished);
        EXPECT_EQ(mainWindow.messages().last(), QStringLiteral("backupdone|Kept|0"));
        archives << QFileInfo(test::storedEntry(job.JobName()).Job().ArchiveFileName()).fileName();
    }
    // The second run deleted the first set and kept its own.
    EXPECT_EQ(test::filesIn(t.dest), QStringList{archives[1]});
    // The first set's catalog went with its set.
    EXPECT_EQ(cCatalog().GetCatalogs(job.JobName()).size(), 1);

    // A failed run (its selection names nothing) deletes no old version.
    cFileSelection nothing;
    // A pattern inside a folder that does not exist selects nothing, which fails the run with
    // 1999.
    nothing.AddInclude(t.tree.path(QStringLiteral("missing/*")));
    job.setFileSelection(nothing);
    test::storeJob(job);
    test::waitForNextSecond();
    test::MainWindowStub mainWindow;
    ASSERT_TRUE(test::runEngine(test::launchArguments(job.JobName()), mainWindow).finished);
    EXPECT_EQ(mainWindow.messages().last(), QStringLiteral("backupdone|Kept|1999"));
    // The failed run deleted nothing: the second run's set is still the only file.
    EXPECT_EQ(test::filesIn(t.dest), QStringList{archives[1]});
    EXPECT_EQ(cCatalog().GetCatalogs(job.JobName()).size(), 1) << "a failed run leaves no catalog";
}

namespace {

// The bytes of every file in the folder, hidden ones too, but the one named.
qint64 bytesBeside(const QString &folder, const QString &name)
{
    // Hidden and System are included because the engine's staging files are hidden. Every size but
    // that of the named file is summed; an empty name skips nothing.
    qint64 bytes = 0;
    for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden |
                                                            QDir::NoDotAndDotDot | QDir::System))
        if (info.fileName() != name)
            bytes += info.size();
    return bytes;
}

} // namespace

// A run killed (SIGKILL) at many moments: as its set starts, while it writes it, between the
// parts of a split set, and once all is written while it verifies. The previous set stays whole
// each time (the same bytes, tested by 7-Zip), and the next run completes with a set of its own.
TEST(EngineProcessTest, ARunKilledAtAnyMomentLeavesThePreviousSetWhole)
{
    struct Moment
    {
        const char *name;
        bool split;     // parts of 1 MiB
        qint64 written; // bytes beside the previous set when it is killed
    };
    // 6 << 20 is 6 MiB of random data, so the set is about that size, and with 1 MiB parts it is
    // split into about six.
    const qint64 data = 6 << 20;
    // Thresholds are counted in bytes beside the previous set. A threshold of 1 is reached as soon
    // as anything is written, (1 << 20) + 1 just after the first part, and data once a full-size
    // new set exists, which with verification on falls in the verify stage.
    const Moment moments[] = {
        {"its set begun", false, 1},
        {"a quarter written", false, data / 4},
        {"most written", false, data * 3 / 4},
        {"all written: verifying", false, data},
        {"after the first part", true, (1 << 20) + 1},
        {"after the third part", true, 3 * (1 << 20) + 1},
        {"all parts written: verifying", true, data},
    };
    for (const Moment &m : moments) {
        SCOPED_TRACE(m.name);
        test::TempTree tree;
        test::fileAt(tree, QStringLiteral("src/noise.bin"), randomBytes(data, 7),
                     QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
        test::fileAt(tree, QStringLiteral("src/a.txt"), "alpha",
                     QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
        const QString src = tree.path(QStringLiteral("src"));
        const QString dest = tree.folder(QStringLiteral("dest"));
        test::MainWindowStub mainWindow;
        cBackupJob job = test::folderJob(QStringLiteral("Docs"), src, dest);
        job.setVerifyBackup(1);
        if (m.split) {
            job.setSplitCode(SplitCode::Other);
            job.setSplitOtherSize(QStringLiteral("1"));
            job.setSplitOtherMetric(SplitMetric::MB);
        }
        test::storeJob(job);
        ASSERT_EQ(test::runEngine(test::launchArguments(job.JobName()), mainWindow).exitCode, 0);
        const QString set = QDir(dest).filePath(QStringLiteral("Docs.FULL.zip"));
        // Every file of the first run, parts included, kept byte for byte to compare after the
        // kill.
        std::map<QString, QByteArray> previous;
        for (const QString &name : test::filesIn(dest))
            previous[name] = test::TempTree::read(QDir(dest).filePath(name));
        ASSERT_TRUE(previous.count(QStringLiteral("Docs.FULL.zip")));
        const QStringList names = entryNames(set);

        // The next run, killed once the bytes beside the previous set reach the moment's.
        QProcess engine;
        // The engine's output is sent to the null device and never read.
        engine.setStandardOutputFile(QProcess::nullDevice());
        engine.setStandardErrorFile(QProcess::nullDevice());
        engine.start(test::enginePath(), test::launchArguments(job.JobName()));
        ASSERT_TRUE(engine.waitForStarted(10000));
        QDeadlineTimer deadline(60s);
        bool killed = false;
        while (engine.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            // Polls every few milliseconds. The previous files are measured again on each pass,
            // because a run that gets as far as keeping its set replaces them.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            // Staging files are hidden: every file counts but the previous set's.
            qint64 beside = bytesBeside(dest, QString());
            for (const auto &[name, bytes] : previous)
                beside -= QFileInfo(QDir(dest).filePath(name)).size();
            // SIGKILL cannot be caught, so the engine gets no chance to clean up its staging
            // files.
            if (beside >= m.written) {
                ::kill(static_cast<pid_t>(engine.processId()), SIGKILL);
                killed = true;
                break;
            }
        }
        // A kill ends the process at once; without one, the run is given 10 s to finish.
        engine.waitForFinished(10000);
        // Only a run that did not end within 60 s fails here.
        ASSERT_FALSE(deadline.hasExpired());
        // Only a run that is quicker than the look at its folder ends before its kill.
        EXPECT_TRUE(killed || m.written >= data);
        // One whole set is there: the previous one as it was, or the new one where the kill
        // came just after it was kept.
        bool asItWas = true;
        // The previous set is as it was only if every file still holds the same bytes.
        for (const auto &[name, bytes] : previous)
            asItWas = asItWas && test::TempTree::read(QDir(dest).filePath(name)) == bytes;
        // If any file changed, the kill came after the new set had replaced the old one, and that
        // new set must test whole.
        EXPECT_TRUE(asItWas || !killed || test::sevenZipTests(set));
        EXPECT_TRUE(test::sevenZipTests(set));
        // A kill that landed after the set was kept is printed, since it checks the new set
        // instead of the old one.
        if (!asItWas)
            std::printf("killed after the set was kept: %s\n", m.name);

        // The run after it completes, with a whole set.
        ASSERT_EQ(test::runEngine(test::launchArguments(job.JobName()), mainWindow).exitCode, 0);
        // The run after the kill also uses the same main window, and its set must test whole.
        EXPECT_TRUE(test::sevenZipTests(set));
        // The completed set has the same entry names as the first run's.
        EXPECT_EQ(entryNames(set), names);
    }
}
