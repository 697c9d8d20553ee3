// Reports, the error log, drive checks and the version code.

#include "job/cBackupReport.h"
#include "job/cErrorReporter.h"
#include "job/cFileUtil.h"
#include "job/cOSVersion.h"

#include "testsupport/SteppingClock.h"
#include "testsupport/TempTree.h"
#include "testsupport/UnprivilegedUser.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <unistd.h>

using namespace quorin;

namespace {

// Builds an FTP job with AES-256 and both passwords set, so the report tests can check that
// neither password reaches the report text.
cBackupJob jobNamed(const QString &name)
{
    cBackupJob job;
    job.setJobName(name);
    job.setDestinationKind(DestinationKind::FtpServer);
    job.setFTPHost(QStringLiteral("ftp.example.org"));
    job.setFTPUserID(QStringLiteral("ann"));
    job.setFTPPassword(QStringLiteral("ftp-Pa55word-7781"));
    job.setEncryptionMethod(EncryptionMethod::Aes256);
    job.setPassword(QStringLiteral("zip-Secret-93417"));
    return job;
}

// Writes one whole report as a run does, at the given moment.
QString writeReport(const QString &jobName, const QDateTime &at, const QString &stampDate = {},
                    const QString &stampTime = {})
{
    cBackupJob job = jobNamed(jobName);
    job.setBackupDate(stampDate);
    job.setBackupTime(stampTime);
    // The report takes its time from this clock, which starts at the given moment; the file name's
    // stamp and the line prefixes follow from it.
    cBackupReport report(std::make_shared<test::SteppingClock>(at));
    report.CreateReport(job);
    report.WriteReportHeader(job);
    report.WriteLine(report.LinePrefix() + QStringLiteral("** Source: /home/ann /SUBDIR **"));
    report.WriteLine(report.LinePrefix() + QStringLiteral("ERROR: Cannot write to CD/DVD."));
    report.WriteReportSummary();
    const QString file = report.ReportFile();
    report.CloseReport();
    return file;
}

} // namespace

TEST(BackupReport, ListsAJobsReportsOldestFirstAndClearsOnlyThatJob)
{
    test::TempTree tree;
    const QDateTime noon(QDate(2026, 12, 14), QTime(12, 0));
    // Written out of order; "Daily Docs" begins with "Daily".
    writeReport(QStringLiteral("Daily"), noon.addDays(1));
    // The stamp date and time equal the clock's moment, so this call and the next both come out as
    // 20261214120000. The expected list shows the second one getting a _2 suffix rather than
    // overwriting the first.
    writeReport(QStringLiteral("Daily"), noon, QStringLiteral("20261214"),
                QStringLiteral("120000"));
    writeReport(QStringLiteral("Daily"), noon); // the same second again
    writeReport(QStringLiteral("Daily Docs"), noon.addDays(-1));
    writeReport(QStringLiteral("Daily"), noon.addSecs(-60));
    // A stray file in the folder is nobody's report.
    QFile stray(QDir(cBackupReport::ReportFolder()).filePath(QStringLiteral("Daily.notes.txt")));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();

    // Sorted by stamp, not by write order: 115900 (noon less 60 seconds), then 120000, its _2
    // twin, and the next day. The Daily Docs report is left out though its name begins with Daily.
    EXPECT_EQ(cBackupReport::GetReports(QStringLiteral("Daily")),
              (QStringList{"Daily.20261214115900.txt", "Daily.20261214120000.txt",
                           "Daily.20261214120000_2.txt", "Daily.20261215120000.txt"}));
    EXPECT_EQ(cBackupReport::GetReports(QStringLiteral("Daily Docs")),
              QStringList{"Daily Docs.20261213120000.txt"});
    // A job name with a path part yields nothing instead of a lookup outside the folder.
    EXPECT_TRUE(cBackupReport::GetReports(QStringLiteral("Daily/..")).isEmpty());

    // Clearing is bounded like listing: only Daily's four reports go, and the Daily Docs report
    // and the stray file remain.
    cBackupReport::ClearReports(QStringLiteral("Daily"));
    EXPECT_TRUE(cBackupReport::GetReports(QStringLiteral("Daily")).isEmpty());
    EXPECT_EQ(cBackupReport::GetReports(QStringLiteral("Daily Docs")).size(), 1);
    EXPECT_TRUE(stray.exists());
}

TEST(BackupReport, ReportHoldsHeaderLinesAndSummaryButNoPassword)
{
    test::TempTree tree;
    const QString file =
        writeReport(QStringLiteral("Offsite"), QDateTime(QDate(2026, 12, 14), QTime(9, 30, 5)));
    ASSERT_TRUE(file.startsWith(cBackupReport::ReportFolder()));
    const QByteArray text = test::TempTree::read(file);
    EXPECT_TRUE(text.contains("Job: Offsite"));
    // LinePrefix puts the clock's time in front of each line, here 09:30:05 from the moment passed
    // in.
    EXPECT_TRUE(text.contains("09:30:05 ** Source: /home/ann /SUBDIR **\n"));
    // The one ERROR line written above is counted in the summary.
    EXPECT_TRUE(text.contains("Errors: 1"));
    EXPECT_FALSE(text.contains("zip-Secret-93417"));
    EXPECT_FALSE(text.contains("ftp-Pa55word-7781"));
    // The report is private to its owner, with no read bit for group or others.
    EXPECT_EQ(QFile(file).permissions() & (QFile::ReadOther | QFile::ReadGroup),
              QFile::Permissions());

    // Without RptSummary no summary is written.
    cBackupJob quiet = jobNamed(QStringLiteral("Quiet"));
    quiet.setRptSummary(0);
    cBackupReport report;
    report.CreateReport(quiet);
    report.WriteReportHeader(quiet);
    report.WriteReportSummary();
    const QString quietFile = report.ReportFile();
    report.CloseReport();
    EXPECT_FALSE(test::TempTree::read(quietFile).contains("Errors:"));

    // A name climbing out of the report folder is refused with an exception at creation.
    cBackupReport refused;
    EXPECT_THROW(refused.CreateReport(jobNamed(QStringLiteral("../escape"))),
                 std::invalid_argument);
}

TEST(ErrorReporter, AppendsOneLinePerReport)
{
    test::TempTree tree;
    cErrorReporter &reporter = cErrorReporter::instance();
    EXPECT_EQ(&reporter, &cErrorReporter::instance());
    // The embedded newline comes out as a space, so each report stays on one log line. This call
    // passes true and its line names "module"; the next passes false, leaves the last argument
    // out, and names "window".
    reporter.ReportError(true, QStringLiteral("Disk full\nsecond line"),
                         QStringLiteral("cQuorinBackup"), QStringLiteral("pBackupNow"), QString());
    reporter.ReportError(false, QStringLiteral("Bad value"), QStringLiteral("frmOption"),
                         QStringLiteral("cmdOK_Click"));
    const QList<QByteArray> lines = test::TempTree::read(cErrorReporter::LogFile()).split('\n');
    // The file ends with a newline, so splitting leaves an empty last piece.
    ASSERT_EQ(lines.size(), 3); // two lines and the end
    EXPECT_TRUE(lines[0].contains("cQuorinBackup.pBackupNow"));
    EXPECT_TRUE(lines[0].contains("Disk full second line"));
    EXPECT_TRUE(lines[0].contains("module"));
    EXPECT_TRUE(lines[1].contains("frmOption.cmdOK_Click"));
    EXPECT_TRUE(lines[1].contains("window"));
}

TEST(FileUtil, DriveStatusOfFoldersFilesAndMissingPaths)
{
    test::TempTree tree;
    const cFileUtil &util = cFileUtil::instance();
    struct Case
    {
        QString path;
        cFileUtil::DriveState expected;
    };
    // An existing folder or file reads as Ready. A missing leaf, a path under a missing folder and
    // the empty path read as Missing, and FileExists is true exactly when the state is not
    // Missing.
    const Case cases[] = {
        {tree.folder(QStringLiteral("dest")), cFileUtil::DriveState::Ready},
        {tree.file(QStringLiteral("dest/a.txt"), "x"), cFileUtil::DriveState::Ready},
        {tree.path(QStringLiteral("dest/missing")), cFileUtil::DriveState::Missing},
        {tree.path(QStringLiteral("gone/deeper")), cFileUtil::DriveState::Missing},
        {QString(), cFileUtil::DriveState::Missing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(util.DriveStatus(c.path), c.expected);
        EXPECT_EQ(util.FileExists(c.path), c.expected != cFileUtil::DriveState::Missing);
    }
    EXPECT_EQ(cFileUtil::toInt(cFileUtil::DriveState::Missing), 1);
    EXPECT_EQ(cFileUtil::toInt(cFileUtil::DriveState::NotReady), 2);
    EXPECT_EQ(cFileUtil::toInt(cFileUtil::DriveState::Ready), 3);
    EXPECT_FALSE(util.DriveLabel(tree.root()).isEmpty());
}

// Run as a user whom the folder's mode stops (as root, the test's program is started again as
// such a user).
TEST(FileUtil, UnreadableFolderIsNotReady)
{
    test::runAsUnprivilegedUser([] {
        test::TempTree tree;
        const QString locked = tree.folder(QStringLiteral("locked"));
        // With no mode bits at all, the folder exists but cannot be entered, which reads as
        // NotReady rather than Missing.
        ASSERT_TRUE(QFile::setPermissions(locked, QFile::Permissions()));
        EXPECT_EQ(cFileUtil::instance().DriveStatus(locked), cFileUtil::DriveState::NotReady);
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
}

TEST(OSVersion, EightUnlessTheEnvironmentSaysOtherwise)
{
    // The variable is saved first and put back at the end, so later tests see the environment as
    // it was; an empty value counts as unset.
    const QByteArray previous = qgetenv("QUORIN_WINDOWS_VERSION");
    qunsetenv("QUORIN_WINDOWS_VERSION");
    // With no variable the code is XP, and a new job then defaults to shadow copy 1; setting "7"
    // below turns that default to 0.
    EXPECT_EQ(cOSVersion().WindowsVersion(), WindowsVersionCode::XP);
    EXPECT_EQ(cBackupJob().ShadowCopy(), 1);
    qputenv("QUORIN_WINDOWS_VERSION", "7");
    EXPECT_EQ(cOSVersion().WindowsVersion(), WindowsVersionCode::Code7);
    EXPECT_EQ(cBackupJob().ShadowCopy(), 0);
    qputenv("QUORIN_WINDOWS_VERSION", "9");
    EXPECT_EQ(cOSVersion().WindowsVersion(), WindowsVersionCode::Server2003);
    if (previous.isEmpty())
        qunsetenv("QUORIN_WINDOWS_VERSION");
    else
        qputenv("QUORIN_WINDOWS_VERSION", previous);
}
