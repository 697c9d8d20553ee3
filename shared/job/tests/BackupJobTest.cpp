// The job record's derived texts and the schedule's due times.

#include "job/cBackupJob.h"
#include "job/cJobSchedule.h"
#include "job/cProgramSettings.h"

#include "core/QuorinPaths.h"
#include "testsupport/TempTree.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>

using namespace quorin;

namespace {

// Fixes the run moment at 2026-12-14 10:15:30, so every time-stamped name the tests expect holds
// 20261214101530.
cBackupJob runningJob(const QString &name, DestinationKind kind, const QString &destination)
{
    cBackupJob job;
    job.setJobName(name);
    job.setDestinationKind(kind);
    job.setDestinationPath(destination);
    job.setBackupDate(QStringLiteral("20261214"));
    job.setBackupTime(QStringLiteral("101530"));
    return job;
}

// What the engine deletes before it writes: the archive path without its extension, then "*".
bool leftoverPatternMatches(const QString &archive, const QString &otherFile)
{
    // chopped(3) drops only the three extension letters and keeps the dot: "Daily Docs.FULL.zip"
    // gives "Daily Docs.FULL.*". The wildcard pattern must match the whole name, so "Daily
    // Docs.20261201080000.FULL.zip" does not match, because digits follow "Daily Docs." instead of
    // "FULL.".
    const QString pattern = QFileInfo(archive).fileName().chopped(3) + QLatin1Char('*');
    return QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern))
        .match(otherFile)
        .hasMatch();
}

} // namespace

// Both lists always end with one empty element, even when nothing was added. SelectionText joins
// only the includes with newlines, leaves out that trailing empty element, and keeps paths with
// inner blanks as given.
TEST(FileSelection, ListsEndWithOneEmptyElementAndSelectionTextJoinsIncludes)
{
    cFileSelection empty;
    EXPECT_EQ(empty.Includes(), QStringList{QString()});
    EXPECT_EQ(empty.Excludes(), QStringList{QString()});
    EXPECT_TRUE(empty.SelectionText().isEmpty());

    cFileSelection selection;
    selection.AddInclude(QStringLiteral("/home/ann /SUBDIR"));
    selection.AddInclude(QStringLiteral("/etc/hosts"));
    selection.AddExclude(QStringLiteral("/home/ann/tmp /EXCLUDE"));
    EXPECT_EQ(selection.Includes(), (QStringList{QStringLiteral("/home/ann /SUBDIR"),
                                                 QStringLiteral("/etc/hosts"), QString()}));
    EXPECT_EQ(selection.Excludes(),
              (QStringList{QStringLiteral("/home/ann/tmp /EXCLUDE"), QString()}));
    EXPECT_EQ(selection.SelectionText(), QStringLiteral("/home/ann /SUBDIR\n/etc/hosts"));
}

// The arguments run from Monday to Sunday. Sunday alone gives 2, Monday with Friday gives 68, and
// every day gives 254.
TEST(BackupJob, WeeklyDaysMondayAndFridayIs68)
{
    cJobSchedule entry;
    entry.SetWeeklyDays(true, false, false, false, true, false, false);
    EXPECT_EQ(entry.WeeklyDays(), 68);
    entry.SetWeeklyDays(false, false, false, false, false, false, true);
    EXPECT_EQ(entry.WeeklyDays(), 2);
    entry.SetWeeklyDays(true, true, true, true, true, true, true);
    EXPECT_EQ(entry.WeeklyDays(), 254); // the value 1 is never set
}

// selfRestore is written as a plain int in the table and narrowed to std::uint8_t when set on the
// job.
struct ArchiveCase
{
    DestinationKind kind;
    BackupMethod method;
    TimeStampMode mode;
    int selfRestore;
    const char *expectedName; // file name; the folder is checked separately
};

// The rows expect "<job>.<METHOD>.<extension>". The run's time stamp is put before the method for
// Incremental and for every retention mode other than Off. Rows with selfRestore 1 expect ".run"
// and the others ".zip".
TEST(BackupJob, ArchiveNamesFollowMethodRetentionAndSelfRestore)
{
    test::TempTree tree;
    const QString dest = tree.folder(QStringLiteral("dest"));
    const QString media = tree.folder(QStringLiteral("media/usb"));
    // FTP and CD/DVD jobs get an empty destination, so their archive is expected in this staging
    // folder.
    const QString staging = QuorinPaths::dataPath(QStringLiteral("staging"));

    const ArchiveCase cases[] = {
        {DestinationKind::Folder, BackupMethod::Full, TimeStampMode::Off, 0, "Daily Docs.FULL.zip"},
        {DestinationKind::Folder, BackupMethod::Copy, TimeStampMode::Off, 1, "Daily Docs.COPY.run"},
        {DestinationKind::Folder, BackupMethod::Differential, TimeStampMode::Off, 0,
         "Daily Docs.DIFF.zip"},
        {DestinationKind::Folder, BackupMethod::Incremental, TimeStampMode::Off, 0,
         "Daily Docs.20261214101530.INCR.zip"},
        {DestinationKind::Folder, BackupMethod::Full, TimeStampMode::KeepAll, 0,
         "Daily Docs.20261214101530.FULL.zip"},
        {DestinationKind::Folder, BackupMethod::Copy, TimeStampMode::KeepVersions, 1,
         "Daily Docs.20261214101530.COPY.run"},
        {DestinationKind::Folder, BackupMethod::Full, TimeStampMode::KeepDays, 0,
         "Daily Docs.20261214101530.FULL.zip"},
        {DestinationKind::RemovableDisk, BackupMethod::Full, TimeStampMode::Off, 0,
         "Daily Docs.FULL.zip"},
        {DestinationKind::FtpServer, BackupMethod::Full, TimeStampMode::KeepAll, 0,
         "Daily Docs.20261214101530.FULL.zip"},
        {DestinationKind::CdDvd, BackupMethod::Copy, TimeStampMode::Off, 1, "Daily Docs.COPY.run"},
    };
    for (const ArchiveCase &c : cases) {
        // Removable disk jobs write to the media folder, folder jobs to dest, and every other kind
        // gets no destination.
        const QString destination = c.kind == DestinationKind::RemovableDisk ? media
                                    : c.kind == DestinationKind::Folder      ? dest
                                                                             : QString();
        cBackupJob job = runningJob(QStringLiteral("Daily Docs"), c.kind, destination);
        job.setMethod(c.method);
        job.setTimeStampMode(c.mode);
        job.setSelfRestore(std::uint8_t(c.selfRestore));
        // An empty destination means the archive folder is the staging folder.
        const QString expectedFolder = destination.isEmpty() ? staging : destination;
        const QString archive = job.ArchiveFileName();
        // Labels any failure in this pass with the row's expected file name.
        SCOPED_TRACE(c.expectedName);

        EXPECT_EQ(archive, QDir(expectedFolder).filePath(QString::fromUtf8(c.expectedName)));
        EXPECT_EQ(job.ArchiveFolder(), expectedFolder);
        // The remote name is the bare file name, with no folder.
        EXPECT_EQ(job.FTPRemoteFileName(), QString::fromUtf8(c.expectedName));
        EXPECT_TRUE(archive.contains(job.ArchiveMatchText()));
        // Another job in the same folder, whose name begins with this one's, is never matched.
        cBackupJob other = runningJob(QStringLiteral("Daily Docs 2"), c.kind, destination);
        other.setMethod(c.method);
        other.setTimeStampMode(c.mode);
        EXPECT_FALSE(other.ArchiveFileName().contains(job.ArchiveMatchText()));
        // Likewise "…/Daily." is not found in "…/Daily Docs.FULL.zip", because a blank follows
        // "Daily" there.
        cBackupJob shorter = runningJob(QStringLiteral("Daily"), c.kind, destination);
        EXPECT_FALSE(archive.contains(shorter.ArchiveMatchText()));
        // Clearing leftovers of an archive without a time stamp keeps the time-stamped versions.
        if (!job.UsesTimeStamp()) {
            EXPECT_FALSE(leftoverPatternMatches(
                archive, QStringLiteral("Daily Docs.20261201080000.FULL.zip")));
        }
    }
}

// The stamp has the same width as its format, so text order equals time order. One second earlier
// (10:15:29) sorts before it. The next day at 00:15:30 sorts after it, even though its hour is
// smaller.
TEST(BackupJob, TimeStampIsTheRunMomentInTheFormatAndSortsAsText)
{
    cBackupJob job = runningJob(QStringLiteral("A"), DestinationKind::Folder, QStringLiteral("/x"));
    // A local date and time, the same moment runningJob stored as date and time texts.
    const QDateTime run(QDate(2026, 12, 14), QTime(10, 15, 30));
    EXPECT_EQ(job.TimeStamp(), run.toString(cBackupJob::TimeStampFormat()));
    EXPECT_EQ(job.TimeStamp().size(), cBackupJob::TimeStampFormat().size());
    const QString earlier = run.addSecs(-1).toString(cBackupJob::TimeStampFormat());
    const QString laterDay =
        run.addDays(1).addSecs(-3600 * 10).toString(cBackupJob::TimeStampFormat());
    EXPECT_LT(earlier, job.TimeStamp());
    EXPECT_LT(job.TimeStamp(), laterDay);
}

TEST(BackupJob, StagingFolderIsTheTemporaryLocationWhenSet)
{
    test::TempTree tree;
    cProgramSettings settings;
    // Loading first means the Save below writes back the stored values of the other options, not
    // the defaults.
    settings.Load();
    settings.setTempLocation(tree.folder(QStringLiteral("big/tmp")));
    settings.Save();
    // An FTP job has no destination folder, so its archive goes to the temporary location that was
    // just saved.
    const cBackupJob job =
        runningJob(QStringLiteral("Offsite"), DestinationKind::FtpServer, QString());
    EXPECT_EQ(job.ArchiveFolder(), tree.path(QStringLiteral("big/tmp")));
    EXPECT_EQ(job.ArchiveFileName(), tree.path(QStringLiteral("big/tmp/Offsite.FULL.zip")));
    // The CD folder name is the job name alone.
    EXPECT_EQ(job.CDFolderName(), QStringLiteral("Offsite"));
}

TEST(BackupJob, TextsFromTheCallersSettingsNeverOpenTheStore)
{
    test::TempTree tree;
    // A store that cannot be opened: the forms that load the settings fail, the others do not.
    ASSERT_TRUE(QDir().mkpath(QuorinPaths::dataPath(QStringLiteral("jobs.db"))));
    // Never loaded: only TempLocation is set, and the forms below that take the settings use this
    // object as it is.
    cProgramSettings settings;
    settings.setTempLocation(tree.path(QStringLiteral("spool")));
    const cBackupJob ftp =
        runningJob(QStringLiteral("Offsite"), DestinationKind::FtpServer, QString());
    EXPECT_EQ(ftp.ArchiveFolder(settings), tree.path(QStringLiteral("spool")));
    EXPECT_EQ(ftp.ArchiveFileName(settings), tree.path(QStringLiteral("spool/Offsite.FULL.zip")));
    // The match text is the staging folder and job name followed by a dot.
    EXPECT_EQ(ftp.ArchiveMatchText(settings), tree.path(QStringLiteral("spool/Offsite.")));
    EXPECT_EQ(ftp.FTPRemoteFileName(settings), QStringLiteral("Offsite.FULL.zip"));
    // The forms without settings load them from the store, which cannot be opened here, so they
    // throw.
    EXPECT_THROW(ftp.ArchiveFolder(), std::exception);
    EXPECT_THROW(ftp.FTPRemoteFileName(), std::exception);
    // A folder job's texts do not depend on the settings at all.
    const cBackupJob folder =
        runningJob(QStringLiteral("Docs"), DestinationKind::Folder, tree.path(QStringLiteral("d")));
    // The temporary location is ignored for a folder job, because its archive always goes to its
    // destination.
    EXPECT_EQ(folder.ArchiveFileName(settings), tree.path(QStringLiteral("d/Docs.FULL.zip")));
}

// Encrypted needs both an encryption method other than None and a non-empty password. Either one
// alone is not enough.
TEST(BackupJob, EncryptedNeedsAMethodAndAPassword)
{
    cBackupJob job;
    EXPECT_FALSE(job.Encrypted());
    job.setEncryptionMethod(EncryptionMethod::Aes256);
    EXPECT_FALSE(job.Encrypted());
    job.setPassword(QStringLiteral("pw"));
    EXPECT_TRUE(job.Encrypted());
    job.setEncryptionMethod(EncryptionMethod::None);
    EXPECT_FALSE(job.Encrypted());
}

struct SplitCase
{
    SplitCode code;
    const char *size;
    SplitMetric metric;
    std::int64_t bytes;
};

// Fixed codes give fixed byte counts, and None and AvailableSpace give 0. Other multiplies its own
// size by its metric: "2048" in KB gives 2,097,152 and "5" in MB gives 5,242,880. A size that is
// empty, zero, not a whole number or below 65,536 bytes gives 65,536; "100" bytes is one such
// size. A product past the int64 range, or a text too long for int64, gives the largest int64.
TEST(BackupJob, SplitBytesByCodeAndOwnSize)
{
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    const SplitCase cases[] = {
        {SplitCode::None, "", SplitMetric::MB, 0},
        {SplitCode::Size1_2MB, "", SplitMetric::MB, 1'213'952},
        {SplitCode::Size1_44MB, "", SplitMetric::MB, 1'457'664},
        {SplitCode::Size2_88MB, "", SplitMetric::MB, 2'939'904},
        {SplitCode::Size3MB, "", SplitMetric::MB, 3'145'728},
        {SplitCode::Size4MB, "", SplitMetric::MB, 4'194'304},
        {SplitCode::Size5MB, "", SplitMetric::MB, 5'242'880},
        {SplitCode::Zip100, "", SplitMetric::MB, 100'000'000},
        {SplitCode::Zip250, "", SplitMetric::MB, 250'000'000},
        {SplitCode::Cd640, "", SplitMetric::MB, 671'088'640},
        {SplitCode::Cd700, "", SplitMetric::MB, 734'003'200},
        {SplitCode::AvailableSpace, "", SplitMetric::MB, 0},
        {SplitCode::Other, "70000", SplitMetric::Bytes, 70'000},
        {SplitCode::Other, "100", SplitMetric::Bytes, 65'536},
        {SplitCode::Other, "2048", SplitMetric::KB, 2'097'152},
        {SplitCode::Other, "5", SplitMetric::MB, 5'242'880},
        {SplitCode::Other, "0", SplitMetric::MB, 65'536},
        {SplitCode::Other, "", SplitMetric::MB, 65'536},
        {SplitCode::Other, "12x", SplitMetric::MB, 65'536},
        {SplitCode::Other, "10000000000000", SplitMetric::MB, max},
        {SplitCode::Other, "99999999999999999999999", SplitMetric::Bytes, max},
    };
    for (const SplitCase &c : cases) {
        // The code and metric are printed as numbers through toInt, so the output names the
        // failing row.
        SCOPED_TRACE(testing::Message()
                     << toInt(c.code) << " " << c.size << " " << toInt(c.metric));
        cBackupJob job;
        job.setSplitCode(c.code);
        job.setSplitOtherSize(QString::fromUtf8(c.size));
        job.setSplitOtherMetric(c.metric);
        EXPECT_EQ(job.SplitBytes(), c.bytes);
    }
}

struct DueCase
{
    const char *what;
    ScheduleKind kind;
    const char *startTime;
    // Uses the same values as WeeklyDays(). The day constants below are masked out of it to build
    // the arguments.
    std::uint8_t weeklyDays;
    // 1 in the rows that are not monthly, where it plays no part.
    std::uint8_t dayOfMonth;
    QDate once;
    QDateTime now;
    // True: a due time equal to now does not count, so a 10:00 daily job checked at 10:00 next
    // runs tomorrow.
    bool strictlyAfter;
    // Also sets what hasNext must be: valid means true, invalid means false.
    QDateTime expected; // invalid: no next run
};

TEST(JobSchedule, NextRunDate)
{
    // A 30-day month lets the monthly 31st rows show a due day beyond the month's length.
    const QDate wed(2026, 4, 15); // a Wednesday in a 30-day month
    // The now of most rows, a local time with no zone.
    const QDateTime tenAm(wed, QTime(10, 0));
    // Used by the daylight-saving rows. The assert stops the test when the system has no data for
    // this zone, instead of letting those rows fail on a wrong zone.
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    // Daily runs today if the start time is still ahead, otherwise tomorrow. Weekly takes the next
    // chosen day, counting today when the time is still ahead. Monthly clamps the day to the
    // month's length: the 31st gives April 30 and February 28 in 2026, and once April 30 has
    // passed, May 31. On demand, an unreadable time ("25:70"), weekly with no day, and Once with a
    // past or missing date all give no next run. A time in the skipped spring hour gives 03:00,
    // and the repeated autumn hour gives 02:30 once.
    const DueCase cases[] = {
        {"on demand", ScheduleKind::OnDemand, "10:00", 0, 1, {}, tenAm, true, {}},
        {"daily, start later today",
         ScheduleKind::Daily,
         "11:30",
         0,
         1,
         {},
         tenAm,
         true,
         QDateTime(wed, QTime(11, 30))},
        {"daily, start passed",
         ScheduleKind::Daily,
         "09:00",
         0,
         1,
         {},
         tenAm,
         true,
         QDateTime(wed.addDays(1), QTime(9, 0))},
        {"daily, now, strictly after",
         ScheduleKind::Daily,
         "10:00",
         0,
         1,
         {},
         tenAm,
         true,
         QDateTime(wed.addDays(1), QTime(10, 0))},
        {"daily, now counts", ScheduleKind::Daily, "10:00", 0, 1, {}, tenAm, false, tenAm},
        {"daily, unreadable time", ScheduleKind::Daily, "25:70", 0, 1, {}, tenAm, true, {}},
        {"weekly Mon+Fri from Wed",
         ScheduleKind::Weekly,
         "08:00",
         68,
         1,
         {},
         tenAm,
         true,
         QDateTime(QDate(2026, 4, 17), QTime(8, 0))},
        {"weekly Wed, passed today",
         ScheduleKind::Weekly,
         "09:00",
         16,
         1,
         {},
         tenAm,
         true,
         QDateTime(QDate(2026, 4, 22), QTime(9, 0))},
        {"weekly Wed, later today",
         ScheduleKind::Weekly,
         "22:00",
         16,
         1,
         {},
         tenAm,
         true,
         QDateTime(wed, QTime(22, 0))},
        {"weekly Sunday",
         ScheduleKind::Weekly,
         "07:05",
         2,
         1,
         {},
         tenAm,
         true,
         QDateTime(QDate(2026, 4, 19), QTime(7, 5))},
        {"weekly, no day", ScheduleKind::Weekly, "09:00", 0, 1, {}, tenAm, true, {}},
        {"monthly 20th",
         ScheduleKind::Monthly,
         "09:00",
         0,
         20,
         {},
         tenAm,
         true,
         QDateTime(QDate(2026, 4, 20), QTime(9, 0))},
        {"monthly 10th, passed",
         ScheduleKind::Monthly,
         "09:00",
         0,
         10,
         {},
         tenAm,
         true,
         QDateTime(QDate(2026, 5, 10), QTime(9, 0))},
        {"monthly 31st in April",
         ScheduleKind::Monthly,
         "09:00",
         0,
         31,
         {},
         tenAm,
         true,
         QDateTime(QDate(2026, 4, 30), QTime(9, 0))},
        {"monthly 31st in February",
         ScheduleKind::Monthly,
         "09:00",
         0,
         31,
         {},
         QDateTime(QDate(2026, 2, 3), QTime(8, 0)),
         true,
         QDateTime(QDate(2026, 2, 28), QTime(9, 0))},
        {"monthly 31st after April's last day",
         ScheduleKind::Monthly,
         "09:00",
         0,
         31,
         {},
         QDateTime(QDate(2026, 4, 30), QTime(12, 0)),
         true,
         QDateTime(QDate(2026, 5, 31), QTime(9, 0))},
        {"monthly 15th, year end",
         ScheduleKind::Monthly,
         "09:00",
         0,
         15,
         {},
         QDateTime(QDate(2026, 12, 20), QTime(8, 0)),
         true,
         QDateTime(QDate(2027, 1, 15), QTime(9, 0))},
        {"once, future", ScheduleKind::Once, "18:45", 0, 1, QDate(2026, 5, 1), tenAm, true,
         QDateTime(QDate(2026, 5, 1), QTime(18, 45))},
        {"once, later today", ScheduleKind::Once, "18:45", 0, 1, wed, tenAm, true,
         QDateTime(wed, QTime(18, 45))},
        {"once, past", ScheduleKind::Once, "09:59", 0, 1, wed, tenAm, true, {}},
        {"once, no date", ScheduleKind::Once, "09:00", 0, 1, {}, tenAm, true, {}},
        // 2027-03-28: Berlin's clocks jump from 02:00 to 03:00; 2027-10-31: 03:00 goes back to
        // 02:00.
        {"daily, time in the skipped hour runs when it ends",
         ScheduleKind::Daily,
         "02:30",
         0,
         1,
         {},
         QDateTime(QDate(2027, 3, 28), QTime(1, 0), berlin),
         true,
         QDateTime(QDate(2027, 3, 28), QTime(3, 0), berlin)},
        {"daily, the day after the skipped hour",
         ScheduleKind::Daily,
         "02:30",
         0,
         1,
         {},
         QDateTime(QDate(2027, 3, 28), QTime(4, 0), berlin),
         true,
         QDateTime(QDate(2027, 3, 29), QTime(2, 30), berlin)},
        {"weekly Sunday in the skipped hour",
         ScheduleKind::Weekly,
         "02:15",
         2,
         1,
         {},
         QDateTime(QDate(2027, 3, 26), QTime(12, 0), berlin),
         true,
         QDateTime(QDate(2027, 3, 28), QTime(3, 0), berlin)},
        {"once in the skipped hour", ScheduleKind::Once, "02:59", 0, 1, QDate(2027, 3, 28),
         QDateTime(QDate(2027, 3, 27), QTime(12, 0), berlin), true,
         QDateTime(QDate(2027, 3, 28), QTime(3, 0), berlin)},
        {"daily, repeated autumn hour",
         ScheduleKind::Daily,
         "02:30",
         0,
         1,
         {},
         QDateTime(QDate(2027, 10, 31), QTime(1, 0), berlin),
         true,
         QDateTime(QDate(2027, 10, 31), QTime(2, 30), berlin)},
    };
    for (const DueCase &c : cases) {
        SCOPED_TRACE(c.what);
        cJobSchedule entry;
        entry.setScheduleKind(c.kind);
        entry.setStartTime(QString::fromUtf8(c.startTime));
        // Each day argument is the row's mask with one day constant, and a non-zero result
        // converts to true.
        entry.SetWeeklyDays(
            c.weeklyDays & cJobSchedule::Monday, c.weeklyDays & cJobSchedule::Tuesday,
            c.weeklyDays & cJobSchedule::Wednesday, c.weeklyDays & cJobSchedule::Thursday,
            c.weeklyDays & cJobSchedule::Friday, c.weeklyDays & cJobSchedule::Saturday,
            c.weeklyDays & cJobSchedule::Sunday);
        // Proves the row's day value round-trips through the day constants and SetWeeklyDays
        // before any due time is checked.
        ASSERT_EQ(entry.WeeklyDays(), c.weeklyDays);
        entry.setDayOfMonth(c.dayOfMonth);
        // Rows without a date leave the entry's run-once date unset, which is what the "no date"
        // row needs.
        if (c.once.isValid())
            entry.setDateRunAtOnce(c.once);
        // Starting from the wrong value proves that GetNextRunDate writes hasNext on every path.
        bool hasNext = !c.expected.isValid(); // start with the wrong answer
        const QDateTime next = entry.GetNextRunDate(c.strictlyAfter, hasNext, c.now);
        EXPECT_EQ(hasNext, c.expected.isValid());
        // Prints the returned moment in ISO form when it differs from the expected one.
        EXPECT_EQ(next, c.expected) << next.toString(Qt::ISODate).toStdString();
    }
}
