// The real qorBackup process with FTP and CD/DVD jobs: a real FTP server on 127.0.0.1 and
// "stdio:" image files standing in for discs, read back by xorriso. A stand-in main window
// records every message and answers "destprob".
#include "engine/tests/EngineTestTools.h"
#include "testsupport/MainWindowStub.h"

#include "testsupport/FtpTestServer.h"
#include "ipc/IpcMessage.h"
#include "core/QuorinPaths.h"
#include "core/RunMessages.h"
#include "testsupport/TempTree.h"
#include "job/cBackupReport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

using test::randomBytes;
using test::reportLines;

// Drops every message that starts with "runstatussimple|" or "cdwriteprogress|" and keeps the rest
// in their order. Tests can then compare the remaining messages as one exact ordered list,
// whatever number of progress lines a run produced.
QStringList withoutProgress(const QStringList &messages)
{
    QStringList kept;
    for (const QString &text : messages)
        if (!text.startsWith(QStringLiteral("runstatussimple|")) &&
            !text.startsWith(QStringLiteral("cdwriteprogress|")))
            kept << text;
    return kept;
}

// Runs the engine like test::runEngine, keeping what it writes to its error channel.
struct EngineRun
{
    // True only when the engine started within 10 s and exited on its own before the 120 s
    // deadline. It stays false when the start fails or the process is killed.
    bool finished = false;
    // Standard error gathered on each polling pass and once more after exit. The tests search it
    // for passwords.
    QByteArray errorOutput;
};

// Starts the engine for the stored job and polls it until it exits or 120 s pass. The mainWindow
// argument is not used here; it is only silenced. The loop keeps the Qt event loop of this test
// process turning so that its objects keep receiving events while the engine runs.
EngineRun runEngine(const QString &jobName, test::MainWindowStub &mainWindow,
                    const QProcessEnvironment &extra = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QProcessEnvironment::insert overwrites variables already present, so a key in extra wins
    // over the same key in the system environment.
    env.insert(extra);
    process.setProcessEnvironment(env);
    // Standard output is discarded; only the error channel is kept in the result.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(test::enginePath(), test::launchArguments(jobName));
    EngineRun run;
    // A failed start returns finished = false with empty errorOutput.
    if (!process.waitForStarted(10000))
        return run;
    // Each pass handles events for up to 10 ms and then waits 5 ms for exit. A single blocking
    // waitForFinished would stall event handling in this process for the whole run.
    QDeadlineTimer deadline(120s);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        process.waitForFinished(5);
        run.errorOutput += process.readAllStandardError();
    }
    // Past the deadline the engine is killed and the result is returned unfinished, keeping
    // whatever error output was read so far.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    // Picks up error output written between the last poll and the exit.
    run.errorOutput += process.readAllStandardError();
    // A further 150 ms of event handling lets events still queued at exit be handled before the
    // test inspects the stub.
    QDeadlineTimer drain(150);
    while (!drain.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    (void)mainWindow;
    run.finished = true;
    return run;
}

// Extra environment passed to every engine run in this file. It sets QUORIN_ENGINE_WAIT_SCALE to
// "0.005".
QProcessEnvironment quickWaits()
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("QUORIN_ENGINE_WAIT_SCALE"), QStringLiteral("0.005"));
    return env;
}

// Every file below a folder that holds the text's bytes (UTF-8 or UTF-16).
QStringList filesHolding(const QString &folder, const QString &text)
{
    // Searches raw bytes, so it finds the text inside any format. The UTF-16 form comes from
    // QString::utf16() and is therefore in host byte order.
    QStringList found;
    const QByteArray utf8 = text.toUtf8();
    const QByteArray utf16(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    // Hidden and system files are included and every subfolder is walked, so a copy of the text in
    // a dot-file is still found.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // Files that cannot be opened are skipped silently, not reported.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        if (bytes.contains(utf8) || bytes.contains(utf16))
            found << path;
    }
    return found;
}

// A source tree of two files: "alpha" in src/a.txt and 300,000 random bytes in src/sub/b.bin. Any
// archive of it should therefore list 2 entries.
struct FtpJob
{
    test::TempTree tree;
    QString src;
    FtpJob()
    {
        tree.file(QStringLiteral("src/a.txt"), "alpha");
        tree.file(QStringLiteral("src/sub/b.bin"), randomBytes(300'000, 7));
        src = tree.path(QStringLiteral("src"));
    }
    // Builds the FTP job "Offsite" over src with verification turned on. That is why the expected
    // messages include a verification step before the transfer.
    cBackupJob job(const test::FtpTestServer &server, const QString &folder) const
    {
        cBackupJob job = test::ftpJob(QStringLiteral("Offsite"), src, server, folder);
        job.setVerifyBackup(1);
        return job;
    }
    // The staging folder under the data folder. The tests expect it empty after a successful
    // transfer and holding exactly the archive after a failed one.
    QString staging() const { return QuorinPaths::dataSubFolder(QStringLiteral("staging")); }
};

} // namespace

TEST(TransferProcessTest, FtpUploadSendsEveryMessageInOrderAndLeavesNoLocalCopy)
{
    // A password holding "|" too: the catalog stores only its protected form.
    for (const QString &password : {QStringLiteral("Pw-7#q%@:/x"), QStringLiteral("Pw|7#q|")}) {
        // Both loop iterations share the same assertions, so the trace names the password that
        // failed.
        SCOPED_TRACE(password.toStdString());
        FtpJob f;
        // The second password holds "|", the field separator of the messages checked below.
        test::FtpTestServer server(test::FtpTestServer::Behaviour::Normal, QStringLiteral("quorin"),
                                   password);
        // The remote folder must exist before the run. The job names it with a trailing "/".
        server.folder(QStringLiteral("backups"));
        test::MainWindowStub mainWindow;
        const cBackupJob job = f.job(server, QStringLiteral("backups/"));
        // The job is stored before the engine starts, because the engine is given only the job
        // name.
        test::storeJob(job);
        const EngineRun run = runEngine(job.JobName(), mainWindow, quickWaits());
        ASSERT_TRUE(run.finished);

        // The expected order puts "ftpstarted" after the verification result, so the upload
        // follows verification. "backupdone" with 0 comes last.
        EXPECT_EQ(withoutProgress(mainWindow.messages()),
                  (QStringList{
                      QStringLiteral("backupstarted|Offsite"),
                      QStringLiteral("curroperation|Offsite|Preparing backup"),
                      QStringLiteral("curroperation|Offsite|Creating backup file in progress"),
                      QStringLiteral("curroperation|Offsite|Backup file is created successfully"),
                      QStringLiteral("curroperation|Offsite|Verifying backup file"),
                      QStringLiteral("curroperation|Offsite|Backup file is verified successfully"),
                      QStringLiteral("ftpstarted|Offsite"),
                      QStringLiteral("ftpsuccess|Offsite"),
                      QStringLiteral("change"),
                      QStringLiteral("backupdone|Offsite|0"),
                  }));
        // Read back after the run so that the archive and remote names are the ones this run
        // produced.
        const cJobSchedule stored = test::storedEntry(job.JobName());
        const QString archive = stored.Job().ArchiveFileName();
        EXPECT_EQ(stored.LastRunMessage(), RunMessages::Successful);
        const QStringList lines = reportLines(job.JobName());
        // indexOf gives -1 for a missing line. If the transfer line is missing, -1 is not greater
        // than anything, so the check fails. If it is present, it must come after the verification
        // line.
        const auto transferred = lines.indexOf(
            QStringLiteral("Backup file %1 has been transferred to FTP server successfully.")
                .arg(archive));
        EXPECT_GT(
            transferred,
            lines.indexOf(
                QStringLiteral("Backup file %1 has been verified successfully.").arg(archive)));
        // The server holds the archive, whole; the local copy is gone.
        const QString uploaded =
            server.path(QStringLiteral("backups/") + stored.Job().FTPRemoteFileName());
        // Two entries: a.txt and b.bin from FtpJob.
        EXPECT_EQ(test::archiveEntries(uploaded).size(), 2);
        EXPECT_TRUE(test::sevenZipTests(uploaded));
        // After a successful transfer, the staging folder holds no archive.
        EXPECT_TRUE(test::filesIn(f.staging()).isEmpty());
        // The password is nowhere: not in a message, the report, the error log or any file of
        // the data folder (the job store keeps it protected), nor in what the engine printed.
        EXPECT_TRUE(filesHolding(QuorinPaths::dataFolder(), server.password()).isEmpty());
        EXPECT_FALSE(mainWindow.messages().join(QLatin1Char('\n')).contains(server.password()));
        EXPECT_FALSE(run.errorOutput.contains(server.password().toUtf8()));
    }
}

TEST(TransferProcessTest, FtpFailuresKeepTheLocalArchive)
{
    // Used both as the job's password in the first case and as a secret searched for in every case
    // afterwards.
    const QString wrongPassword = QStringLiteral("Wr0ng#Pa55%word");
    struct Case
    {
        const char *name;
        test::FtpTestServer::Behaviour behaviour;
        bool wrongPassword;
        bool closedPort;
        const char *folder;
        test::MainWindowStub::DestProbAnswer answer;
        // Every "ftp…" message, plus each "destprob" message cut to its first six fields, in
        // arrival order.
        QStringList words; // the transfer's messages
        QStringList reportHas;
        // Null when the case expects no "destprob" message and so no client reason.
        const char *reasonStart; // the start of the "ERROR:" line with the client's reason
    };
    using Answer = test::MainWindowStub::DestProbAnswer;
    // The seventh field, the reason, is checked on its own below.
    const QString notReady = QStringLiteral("destprob|Offsite||0|-1|True");
    const QString started = QStringLiteral("ftpstarted|Offsite");
    const QString failed = QStringLiteral("ftpfailed|Offsite");
    const QString cannotTransfer =
        QStringLiteral("ERROR: Cannot transfer backup file to FTP server.");
    // The first two cases fail before any transfer starts, so only a "destprob" message appears.
    // The last three reach the transfer and show ftpstarted followed by ftpfailed.
    const Case cases[] = {
        {"wrong password, cancelled",
         test::FtpTestServer::Behaviour::Normal,
         true,
         false,
         "backups/",
         Answer::Cancel,
         {notReady},
         {cannotTransfer},
         "ERROR: The FTP server 127.0.0.1 refused the login of user"},
        {"closed port, no answer",
         test::FtpTestServer::Behaviour::Normal,
         false,
         true,
         "backups/",
         Answer::Silent,
         {notReady},
         {cannotTransfer},
         "ERROR: Cannot connect to the FTP server 127.0.0.1 on port"},
        {"missing remote folder",
         test::FtpTestServer::Behaviour::Normal,
         false,
         false,
         "nowhere/",
         Answer::Cancel,
         {started, failed},
         {QStringLiteral("ERROR: Transferring backup file to FTP server failed."), cannotTransfer},
         nullptr},
        {"server keeps less than was sent",
         test::FtpTestServer::Behaviour::TruncateUploads,
         false,
         false,
         "backups/",
         Answer::Cancel,
         {started, failed},
         {QStringLiteral("ERROR: Transferring backup file to FTP server failed."), cannotTransfer},
         nullptr},
        {"folder name with a control character",
         test::FtpTestServer::Behaviour::Normal,
         false,
         false,
         "back\001ups/",
         Answer::Cancel,
         {started, failed},
         {QStringLiteral("ERROR: Transferring backup file to FTP server failed."), cannotTransfer},
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FtpJob f;
        test::FtpTestServer server(c.behaviour);
        server.folder(QStringLiteral("backups"));
        test::MainWindowStub mainWindow;
        mainWindow.destProbAnswer = c.answer;
        // The folder text is read as Latin-1. The "\001" in the fifth case is a control byte
        // inside the folder name.
        cBackupJob job = f.job(server, QString::fromLatin1(c.folder));
        if (c.wrongPassword)
            job.setFTPPassword(wrongPassword);
        if (c.closedPort)
            job.setFTPPortNum(QString::number(test::FtpTestServer::closedPort()));
        test::storeJob(job);
        const EngineRun run = runEngine(job.JobName(), mainWindow, quickWaits());
        ASSERT_TRUE(run.finished);

        QStringList words;
        QStringList reasons;
        for (const QString &m : mainWindow.messages()) {
            if (m.startsWith(QStringLiteral("ftp")))
                words << m;
            if (m.startsWith(QStringLiteral("destprob"))) {
                const QStringList fields = m.split(QLatin1Char('|'));
                // A reason holding "|" would split into more than 7 fields and stop the test. For
                // example, "destprob|Offsite||0|-1|True|The FTP…" splits into exactly 7.
                ASSERT_EQ(fields.size(), 7) << m.toStdString();
                // Fields 0 to 5 are compared with c.words; field 6 holds the reason.
                words << fields.mid(0, 6).join(QLatin1Char('|'));
                reasons << fields[6];
            }
        }
        EXPECT_EQ(words, c.words);
        const cJobSchedule storedEntry = test::storedEntry(job.JobName());
        for (const QString &reason : reasons) {
            // The client's reason (refused login, no answer), never the password.
            ASSERT_TRUE(c.reasonStart);
            // mid(7) drops the 7 characters of "ERROR: ", since the message carries the reason
            // without that prefix.
            EXPECT_TRUE(reason.startsWith(QString::fromLatin1(c.reasonStart).mid(7)))
                << reason.toStdString();
            EXPECT_FALSE(reason.contains(wrongPassword));
            // The run's last-run record keeps it beside "Failed".
            EXPECT_TRUE(storedEntry.LastRunReason().startsWith(reason))
                << storedEntry.LastRunReason().toStdString();
        }
        // Every failure case must end with this same final message.
        EXPECT_EQ(mainWindow.messages().last(), QStringLiteral("backupdone|Offsite|1999"));
        const cJobSchedule stored = test::storedEntry(job.JobName());
        EXPECT_EQ(stored.LastRunMessage(), RunMessages::Failed);
        const QString archive = stored.Job().ArchiveFileName();
        const QStringList lines = reportLines(job.JobName());
        for (const QString &line : c.reportHas)
            EXPECT_TRUE(lines.contains(line)) << line.toStdString() << "\n"
                                              << lines.join(QLatin1Char('\n')).toStdString();
        // Unlike the message, the report must hold the reason line with the full "ERROR: " prefix.
        if (c.reasonStart) {
            const QString start = QString::fromLatin1(c.reasonStart);
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                    [&](const QString &line) { return line.startsWith(start); }))
                << start.toStdString() << "\n"
                << lines.join(QLatin1Char('\n')).toStdString();
        }
        EXPECT_TRUE(lines.contains(
            QStringLiteral("Backup file %1 is kept in the local folder.").arg(archive)));
        // No report line may hold both "successfully." and "FTP", so no success is reported for
        // the failed transfer.
        EXPECT_EQ(
            lines.filter(QStringLiteral("successfully.")).filter(QStringLiteral("FTP")).size(), 0);
        // The server keeps nothing of the failed upload; the local archive stays, whole.
        EXPECT_TRUE(test::filesIn(server.root() + QStringLiteral("/backups")).isEmpty());
        // Exactly one file stays in staging: the archive, under its own file name.
        EXPECT_EQ(test::filesIn(f.staging()), QStringList{QFileInfo(archive).fileName()});
        EXPECT_TRUE(test::sevenZipTests(archive));
        // Both the server's password and the wrong one are searched for, since either may have
        // reached the engine.
        for (const QString &secret : {server.password(), wrongPassword}) {
            EXPECT_TRUE(filesHolding(QuorinPaths::dataFolder(), secret).isEmpty());
            EXPECT_FALSE(mainWindow.messages().join(QLatin1Char('\n')).contains(secret));
            EXPECT_FALSE(run.errorOutput.contains(secret.toUtf8()));
        }
    }
}

TEST(TransferProcessTest, FtpFolderNamesAreSentAsTheyAre)
{
    const struct
    {
        // Text as stored in the job, including the trailing separator. The third case uses
        // backslashes.
        const char *jobFolder; // as the job stores it
        // Created on the server before the run. The upload lands here only if spaces, "#", "&",
        // "%" and the separators reach the server as the job names them.
        const char *onServer;  // the folder the server holds
    } cases[] = {
        {"My Backups/", "My Backups"},
        {"#1 & more/", "#1 & more"},
        {"50% off\\deep 100%\\", "50% off/deep 100%"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.jobFolder);
        FtpJob f;
        test::FtpTestServer server;
        server.folder(QString::fromUtf8(c.onServer));
        test::MainWindowStub mainWindow;
        const cBackupJob job = f.job(server, QString::fromUtf8(c.jobFolder));
        test::storeJob(job);
        ASSERT_TRUE(runEngine(job.JobName(), mainWindow, quickWaits()).finished);
        EXPECT_EQ(mainWindow.messages().last(), QStringLiteral("backupdone|Offsite|0"));
        const QString name = test::storedEntry(job.JobName()).Job().FTPRemoteFileName();
        // The folder must hold exactly one file, the one named by the job's remote file name.
        EXPECT_EQ(test::filesIn(server.path(QString::fromUtf8(c.onServer))), QStringList{name});
    }
}

namespace {

// The files of the disc's last session, as xorriso reads them.
QStringList discFiles(const QString &image)
{
    QProcess xorriso;
    // -no_rc skips startup files, and -find / -type f lists the files of the session xorriso loads
    // from the image.
    xorriso.start(QStringLiteral("xorriso"),
                  {QStringLiteral("-no_rc"), QStringLiteral("-indev"),
                   QStringLiteral("stdio:") + image, QStringLiteral("-find"), QStringLiteral("/"),
                   QStringLiteral("-type"), QStringLiteral("f")});
    // A timeout after 30 s or a nonzero exit is recorded as a test failure and yields an empty
    // list.
    if (!xorriso.waitForFinished(30000) || xorriso.exitCode() != 0) {
        ADD_FAILURE() << "xorriso cannot read " << image.toStdString();
        return {};
    }
    QStringList files;
    for (QString line : QString::fromLocal8Bit(xorriso.readAllStandardOutput())
                            .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        line = line.trimmed();
        // xorriso may print a name inside single quotes. Those outer quotes are removed so names
        // compare as plain paths.
        if (line.startsWith(QLatin1Char('\'')) && line.endsWith(QLatin1Char('\'')))
            line = line.mid(1, line.size() - 2);
        files << line;
    }
    // Sorted so that comparisons do not depend on xorriso's listing order.
    files.sort();
    return files;
}

// A job over the tree's "src" folder burning to the image file (a "stdio:" pseudo-drive).
cBackupJob discJob(const QString &name, const test::TempTree &tree, const QString &image)
{
    // A folder job over src with an empty destination, turned into a CD/DVD job whose drive is the
    // image file.
    cBackupJob job = test::folderJob(name, tree.path(QStringLiteral("src")), QString());
    job.setDestinationKind(DestinationKind::CdDvd);
    job.setDestinationPath(QString());
    job.setCDBurnerDrive(QStringLiteral("stdio:") + image);
    return job;
}

// One file of the disc, extracted by xorriso into a local path.
bool extractFromDisc(const QString &image, const QString &discPath, const QString &localPath)
{
    // Removing the target first means the existence check below can only pass for a freshly
    // extracted file.
    QFile::remove(localPath);
    QProcess xorriso;
    // "-osirrox on" allows xorriso to copy files from the image to the local file system.
    xorriso.start(QStringLiteral("xorriso"),
                  {QStringLiteral("-no_rc"), QStringLiteral("-osirrox"), QStringLiteral("on"),
                   QStringLiteral("-indev"), QStringLiteral("stdio:") + image,
                   QStringLiteral("-extract"), discPath, localPath});
    return xorriso.waitForFinished(30000) && xorriso.exitCode() == 0 &&
           QFileInfo::exists(localPath);
}

} // namespace

TEST(TransferProcessTest, DiscJobsOnAnImageFile)
{
    test::TempTree tree;
    tree.file(QStringLiteral("src/a.txt"), "alpha");
    // With a.txt, this gives the 2 entries checked after each extraction.
    tree.file(QStringLiteral("src/b.bin"), randomBytes(200'000, 3));
    const QString image = tree.path(QStringLiteral("discs/disc.iso"));
    // Only the folder is created. The image file itself does not exist before the first step.
    tree.folder(QStringLiteral("discs"));
    cBackupJob job = discJob(QStringLiteral("Disc Job"), tree, image);
    job.setTimeStampMode(TimeStampMode::KeepAll); // each run's archive has its own name
    job.setVerifyBackup(1);
    const QString staging = QuorinPaths::dataSubFolder(QStringLiteral("staging"));

    struct Step
    {
        const char *name;
        const char *testFirst, *multi, *erase;
        // Counts back from the newest archive. For example, after step 2, with two archives and a
        // count of 2, both names are expected. After step 3, with three archives and a count of 1,
        // only the third is expected.
        int filesOnDisc; // archives in the job's folder of the last session
    };
    // All steps burn to the same image in turn, so each step's expectations depend on what the
    // earlier steps left on it.
    const Step steps[] = {
        {"test burn, then the burn into the folder", "1", "1", "0", 1},
        {"second session keeps the first one's files", "0", "1", "0", 2},
        {"without multisession only the new session shows", "0", "0", "0", 1},
        {"erase first: the disc holds only the new archive", "0", "1", "1", 1},
    };
    QStringList archives;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        // Keeps two runs from starting within the same second.
        test::waitForNextSecond();
        job.setTestBeforeWritingCD(QString::fromLatin1(s.testFirst));
        job.setMultipleSessions(QString::fromLatin1(s.multi));
        job.setEraseCD(QString::fromLatin1(s.erase));
        test::storeJob(job);
        test::MainWindowStub mainWindow;
        ASSERT_TRUE(runEngine(job.JobName(), mainWindow, quickWaits()).finished);
        const cJobSchedule stored = test::storedEntry(job.JobName());
        const QString archive = stored.Job().ArchiveFileName();
        archives << QFileInfo(archive).fileName();

        // mid(5) below skips the first five messages, so the comparison starts at the verification
        // result.
        QStringList expected = {
            QStringLiteral("curroperation|Disc Job|Backup file is verified successfully")};
        // Erase messages come before the write messages only when the step erases.
        if (QLatin1String(s.erase) == QLatin1String("1"))
            expected << QStringLiteral("erasestarted|Disc Job")
                     << QStringLiteral("erasedone|Disc Job|N");
        expected << QStringLiteral("cdwritestarted|Disc Job")
                 << QStringLiteral("cdwritedone|Disc Job|N") << QStringLiteral("change")
                 << QStringLiteral("backupdone|Disc Job|0");
        EXPECT_EQ(withoutProgress(mainWindow.messages()).mid(5), expected);
        const QStringList progress = mainWindow.messagesWith(QStringLiteral("cdwriteprogress"));
        ASSERT_FALSE(progress.isEmpty());
        // Testing-stage progress must appear exactly when the step asks for a test burn, and the
        // last progress line must belong to the writing stage.
        EXPECT_EQ(progress.filter(QStringLiteral(" (Testing Stage)")).isEmpty(),
                  QLatin1String(s.testFirst) != QLatin1String("1"));
        EXPECT_TRUE(progress.last().endsWith(QStringLiteral(" (Writing Stage)")));
        EXPECT_TRUE(
            reportLines(job.JobName())
                .contains(QStringLiteral("Backup file %1 has been burned to CD/DVD successfully.")
                              .arg(archive)));
        EXPECT_TRUE(test::filesIn(staging).isEmpty())
            << "the local copy goes once it is on the disc";

        QStringList onDisc;
        // The names sit under a folder named after the job, "/Disc Job/".
        for (int i = int(archives.size()) - s.filesOnDisc; i < archives.size(); ++i)
            onDisc << QStringLiteral("/Disc Job/") + archives[i];
        EXPECT_EQ(discFiles(image), onDisc);
        // What the disc holds is the archive, whole.
        const QString copy = tree.path(QStringLiteral("copy.zip"));
        ASSERT_TRUE(extractFromDisc(image, onDisc.last(), copy));
        EXPECT_TRUE(test::sevenZipTests(copy));
        EXPECT_EQ(test::archiveEntries(copy).size(), 2);
    }
}

// A split archive burned part by part onto one disc: every part shows on the disc (with the
// earlier sessions' files only when the job keeps them) and the parts read back make the
// archive whole.
TEST(TransferProcessTest, SplitArchiveOnOneDiscShowsEveryPart)
{
    // Each pass uses a fresh tree and image, so the two settings share nothing.
    for (const char *multi : {"0", "1"}) {
        SCOPED_TRACE(multi);
        test::TempTree tree;
        tree.file(QStringLiteral("src/b.bin"), randomBytes(200'000, 5));
        const QString image = tree.path(QStringLiteral("discs/disc.iso"));
        tree.folder(QStringLiteral("discs"));
        cBackupJob job = discJob(QStringLiteral("Split"), tree, image);
        job.setTimeStampMode(TimeStampMode::KeepAll);
        // Storing without compression keeps the archive near the 200,000 random bytes. In 64 KB
        // parts that gives three full parts, .z01 to .z03, and a last part under the archive's own
        // name.
        job.setCompressionLevel(CompressionLevel::StoreOnly);
        job.setMultipleSessions(QString::fromLatin1(multi));
        // An earlier run's single archive on the disc.
        test::storeJob(job);
        {
            test::MainWindowStub first;
            ASSERT_TRUE(runEngine(job.JobName(), first, quickWaits()).finished);
        }
        const QString earlier =
            QStringLiteral("/Split/") +
            QFileInfo(test::storedEntry(job.JobName()).Job().ArchiveFileName()).fileName();

        // Keeps the split run from starting within the same second as the first run.
        test::waitForNextSecond();
        job.setSplitCode(SplitCode::Other);
        job.setSplitOtherSize(QStringLiteral("64"));
        job.setSplitOtherMetric(SplitMetric::KB);
        test::storeJob(job);
        test::MainWindowStub mainWindow;
        ASSERT_TRUE(runEngine(job.JobName(), mainWindow, quickWaits()).finished);
        // value(size - 1) yields an empty string on an empty list, where last() would not be safe
        // to call.
        EXPECT_EQ(mainWindow.messages().value(mainWindow.messages().size() - 1),
                  QStringLiteral("backupdone|Split|0"));

        const QString archive = test::storedEntry(job.JobName()).Job().ArchiveFileName();
        const QString base = QFileInfo(archive).completeBaseName();
        QStringList parts;
        // arg(i, 2, 10, '0') pads the number to two digits: z01, z02, z03.
        for (int i = 1; i <= 3; ++i)
            parts << QStringLiteral("/Split/%1.z%2").arg(base).arg(i, 2, 10, QLatin1Char('0'));
        parts << QStringLiteral("/Split/") + QFileInfo(archive).fileName();
        QStringList expected = parts;
        // The earlier archive is expected on the disc only when the job keeps multiple sessions.
        if (QLatin1String(multi) == QLatin1String("1"))
            expected << earlier;
        expected.sort();
        EXPECT_EQ(discFiles(image), expected);
        // Every part is extracted into one folder under its disc name, so the parts sit side by
        // side when the archive is tested.
        const QString copies = tree.folder(QStringLiteral("copies"));
        for (const QString &part : parts)
            ASSERT_TRUE(
                extractFromDisc(image, part, QDir(copies).filePath(QFileInfo(part).fileName())));
        EXPECT_TRUE(test::sevenZipTests(QDir(copies).filePath(QFileInfo(archive).fileName())));
    }
}

TEST(TransferProcessTest, DiscThatCannotBeUsedKeepsTheLocalArchive)
{
    test::TempTree tree;
    tree.file(QStringLiteral("src/a.txt"), "alpha");
    // A folder where the image file should be: never written to.
    tree.folder(QStringLiteral("discs/folder.iso"));
    cBackupJob job =
        discJob(QStringLiteral("Disc Job"), tree, tree.path(QStringLiteral("discs/folder.iso")));
    test::storeJob(job);
    test::MainWindowStub mainWindow;
    // The stub gives no answer to "destprob", and the run still has to finish.
    mainWindow.destProbAnswer = test::MainWindowStub::DestProbAnswer::Silent;
    ASSERT_TRUE(runEngine(job.JobName(), mainWindow, quickWaits()).finished);
    // Exactly one "destprob" message, whose drive field and reason both name the full "stdio:"
    // path.
    EXPECT_EQ(mainWindow.messagesWith(QStringLiteral("destprob")),
              QStringList{QStringLiteral("destprob|Disc Job|stdio:%1|0|-1|True|The CD/DVD writer "
                                         "stdio:%1 is not present.")
                              .arg(tree.path(QStringLiteral("discs/folder.iso")))});
    // The run fails before any write begins.
    EXPECT_TRUE(mainWindow.messagesWith(QStringLiteral("cdwritestarted")).isEmpty());
    EXPECT_EQ(mainWindow.messages().last(), QStringLiteral("backupdone|Disc Job|1999"));
    const QString archive = test::storedEntry(job.JobName()).Job().ArchiveFileName();
    const QStringList lines = reportLines(job.JobName());
    EXPECT_TRUE(lines.contains(QStringLiteral("ERROR: Cannot write to CD/DVD.")));
    EXPECT_TRUE(
        lines.contains(QStringLiteral("Backup file %1 is kept in the local folder.").arg(archive)));
    // The archive kept locally must still pass the 7-Zip test.
    EXPECT_TRUE(test::sevenZipTests(archive));
}
