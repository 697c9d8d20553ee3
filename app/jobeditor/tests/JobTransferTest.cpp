// cBackupUI and EditorStore, with no widget: a stored job of every kind, turned into the pages'
// values and saved again, comes back as it was; the fields a save normalises come back as they
// should; a new job starts from the initial values; a save of a job that is gone stores
// nothing, and a new job's save refuses a stored name.

#include "jobeditor/EditorStore.h"
#include "jobeditor/cBackupUI.h"

#include "job/cJobStore.h"

#include "core/QuorinPaths.h"

#include "testsupport/QtPrinters.h"
#include "testsupport/TempTree.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using namespace quorin;
using namespace quorin::jobeditor;

namespace {

// The entry is marked edited before fill runs, so fill can still override that. The job goes into
// the entry only after fill, so the entry holds the name and everything fill set on the job.
cJobSchedule entryOf(const QString &name,
                     const std::function<void(cBackupJob &, cJobSchedule &)> &fill)
{
    cJobSchedule entry;
    entry.setEdited(1);
    cBackupJob job;
    job.setJobName(name);
    fill(job, entry);
    entry.setJob(job);
    return entry;
}

// The includes and the excludes are added in list order, and the result replaces whatever
// selection the job had.
void select(cBackupJob &job, const QStringList &includes, const QStringList &excludes)
{
    cFileSelection selection;
    for (const QString &line : includes)
        selection.AddInclude(line);
    for (const QString &line : excludes)
        selection.AddExclude(line);
    job.setFileSelection(selection);
}

// One job of every kind, with every field away from its initial value where the kind allows.
std::vector<cJobSchedule> everyKindOfJob()
{
    // Each call builds six fresh entries. The first test calls this twice: once to save the
    // entries and once to look them up by name.
    return {
        entryOf(
            "Folder weekly",
            [](cBackupJob &j, cJobSchedule &e) {
                j.setJobDescription("Papers\nand letters");
                j.setDestinationPath("/media/backup/docs");
                j.setMethod(BackupMethod::Copy);
                // The include lines carry sub-folder, attribute, date and access-day switches, and
                // one line carries a lowercase /exclude. The round trip must give back each line's
                // text as it was stored.
                select(
                    j,
                    {"/home/ann/Documents/* /SUBDIR", "/home/ann/EXCLUDE/* /SUBDIR",
                     "/home/ann/*.doc /SUBDIR /MODIFIED /READONLY /AFTER:01/02/26 /BEFORE:12/31/26",
                     "/home/ann/old/* /ACCESSDAY:007", "/home/ann/x /exclude"},
                    {"/home/ann/Documents/tmp/* /EXCLUDE", "*.bak /EXCLUDE"});
                j.setVerifyBackup(1);
                j.setCompressionLevel(CompressionLevel::Normal);
                j.setSplitCode(SplitCode::Other);
                j.setSplitOtherSize("650");
                j.setSplitOtherMetric(SplitMetric::Bytes);
                // KeepVersions is the chosen mode, but KeepDays is set too, so the value of the
                // mode not chosen must also survive.
                j.setTimeStampMode(TimeStampMode::KeepVersions);
                j.setKeepVersions(5);
                j.setKeepDays(2);
                j.setEncryptionMethod(EncryptionMethod::Aes256);
                j.setPassword("a secret");
                j.setRptListBackup(1);
                j.setRptListNotBackup(0);
                j.setRptWarning(0);
                j.setShadowCopy(1);
                e.setScheduleKind(ScheduleKind::Weekly);
                e.setStartTime("21:05");
                // Monday and Friday, with Monday as the first argument, as the weekday array shows
                // elsewhere. A day of the month is also stored beside the weekly days.
                e.SetWeeklyDays(true, false, false, false, true, false, false);
                e.setDayOfMonth(12);
            }),
        entryOf("FTP monthly",
                [](cBackupJob &j, cJobSchedule &e) {
                    j.setDestinationKind(DestinationKind::FtpServer);
                    j.setFTPHost("ftp.example.net");
                    j.setFTPPortNum("2121");
                    j.setFTPUserID("ann");
                    j.setFTPPassword("ftp pass");
                    j.setFTPFolder("backups/");
                    // An FTP job split by available space, with a self-restoring ZipCrypto archive
                    // and a monthly run on day 31.
                    j.setSplitCode(SplitCode::AvailableSpace);
                    select(j, {"/srv/* /SUBDIR"}, {});
                    j.setTimeStampMode(TimeStampMode::KeepDays);
                    j.setKeepDays(2);
                    j.setEncryptionMethod(EncryptionMethod::ZipCrypto);
                    j.setPassword("zip");
                    j.setSelfRestore(1);
                    e.setScheduleKind(ScheduleKind::Monthly);
                    e.setStartTime("06:00");
                    e.setDayOfMonth(31);
                }),
        entryOf("CD once",
                [](cBackupJob &j, cJobSchedule &e) {
                    j.setDestinationKind(DestinationKind::CdDvd);
                    j.setCDBurnerDrive("/dev/sr0");
                    j.setDestinationPath("/dev/sr0");
                    j.setSplitCode(SplitCode::Cd700);
                    // Cd700 is chosen while an Other size and metric are still set. The CD flags
                    // mix "1" and "0", so a flag saved the wrong way would show in the comparison.
                    j.setSplitOtherSize("12");
                    j.setSplitOtherMetric(SplitMetric::KB);
                    j.setEraseCD("1");
                    j.setFinalizeCD("1");
                    j.setMultipleSessions("0");
                    j.setUseBURN("0");
                    j.setTestBeforeWritingCD("1");
                    j.setUsePacketWritingSoftware("1");
                    j.setMethod(BackupMethod::Incremental);
                    j.setCompressionLevel(CompressionLevel::MaximumEnhanced);
                    select(j, {"/* /SUBDIR"}, {"/proc/* /EXCLUDE", "/home/ann/a.txt /EXCLUDE"});
                    e.setScheduleKind(ScheduleKind::Once);
                    e.setDateRunAtOnce(QDate(2026, 3, 5));
                    e.setStartTime("21:05");
                }),
        entryOf("CD spanned",
                [](cBackupJob &j, cJobSchedule &) {
                    j.setDestinationKind(DestinationKind::CdDvd);
                    j.setCDBurnerDrive("/dev/sr0");
                    j.setDestinationPath("/dev/sr0");
                    j.setSplitCode(SplitCode::AvailableSpace);
                    select(j, {"/home/ann/Pictures/* /SUBDIR"}, {});
                }),
        entryOf("Removable daily",
                [](cBackupJob &j, cJobSchedule &e) {
                    j.setDestinationKind(DestinationKind::RemovableDisk);
                    j.setDestinationPath("/media/ann/STICK");
                    j.setMethod(BackupMethod::Differential);
                    j.setRptListNotBackup(0);
                    j.setRptError(0);
                    j.setRptWarning(0);
                    j.setRptSummary(0);
                    // A single file without any switch, as the only source line.
                    select(j, {"/home/ann/notes.txt"}, {});
                    e.setScheduleKind(ScheduleKind::Daily);
                    e.setStartTime("00:30");
                }),
        entryOf("Folder on demand",
                [](cBackupJob &j, cJobSchedule &e) {
                    j.setDestinationPath("/backup");
                    j.setTimeStampMode(TimeStampMode::KeepAll);
                    select(j, {"/etc/* /SUBDIR"}, {});
                    e.setDateRunAtOnce(
                        QDate(1999, 12, 31)); // kept, though an on-demand job does not use it
                }),
    };
}

cJobSchedule stored(const QString &name)
{
    // A missing name records a failure rather than stopping the test. It returns an empty entry so
    // the caller can go on comparing.
    const auto entry = cJobStore().GetSchedule(name);
    EXPECT_TRUE(entry.has_value()) << name.toStdString();
    return entry.value_or(cJobSchedule());
}

// The stored job as the pages show it, changed by `change`, saved as the editor does.
void editAndSave(const QString &name, const std::function<void(JobValues &)> &change = {})
{
    // The stored entry is laid over default JobValues, so only what Values takes from the entry
    // differs from the page defaults.
    JobValues values = cBackupUI::Values(stored(name), JobValues{});
    // An empty function means no change, and the values are saved exactly as loaded.
    if (change)
        change(values);
    EditorStore().SaveEdited(values);
}

} // namespace

TEST(JobTransfer, EveryFieldOfEveryKindOfJobSurvivesLoadAndSave)
{
    test::TempTree home;
    // Everything is stored before any job is reloaded, so each job is edited with all six present
    // in the store.
    for (const cJobSchedule &entry : everyKindOfJob())
        cJobStore().SaveSchedule(entry, true);
    for (const cJobSchedule &entry : everyKindOfJob()) {
        const QString name = entry.Job().JobName();
        SCOPED_TRACE(name.toStdString());
        const cJobSchedule before = stored(name);
        // ASSERT ends the whole test, not just this job: an entry that already has stored-value
        // problems cannot be compared.
        ASSERT_TRUE(before.StoredValueProblems().isEmpty());
        editAndSave(name);
        const cJobSchedule after = stored(name);
        // Selections, password and run-once date are checked on their own first, so a failure
        // names the field. The == check then covers everything else.
        EXPECT_EQ(after.Job().FileSelection().IncludeEntries(),
                  before.Job().FileSelection().IncludeEntries());
        EXPECT_EQ(after.Job().FileSelection().ExcludeEntries(),
                  before.Job().FileSelection().ExcludeEntries());
        EXPECT_EQ(after.Job().Password(), before.Job().Password());
        EXPECT_EQ(after.DateRunAtOnce(), before.DateRunAtOnce());
        EXPECT_TRUE(after == before);
    }
}

TEST(JobTransfer, FieldsASaveNormalises)
{
    test::TempTree home;
    // Each case stores a job that `stored` fills in, loads and saves it through the editor with
    // `change` applied (none when empty), and passes what was saved to `expect`.
    struct Case
    {
        const char *what;
        std::function<void(cBackupJob &, cJobSchedule &)> stored;
        std::function<void(JobValues &)> change;
        std::function<void(const cJobSchedule &)> expect;
    };
    const Case cases[] = {
        {"a folder job keeps no FTP fields",
         [](cBackupJob &j, cJobSchedule &) {
             j.setDestinationPath("/b");
             j.setFTPHost("h");
             j.setFTPUserID("u");
             j.setFTPPassword("p");
         },
         {},
         [](const cJobSchedule &e) {
             EXPECT_TRUE(e.Job().FTPHost().isEmpty());
             EXPECT_TRUE(e.Job().FTPUserID().isEmpty());
             EXPECT_TRUE(e.Job().FTPPassword().isEmpty());
         }},
        {"an AES job is never self-restoring",
         [](cBackupJob &j, cJobSchedule &) {
             // AES-128 with self-restore set to 1. The saved job comes back with 0.
             j.setEncryptionMethod(EncryptionMethod::Aes128);
             j.setPassword("p");
             j.setSelfRestore(1);
         },
         {},
         [](const cJobSchedule &e) {
             EXPECT_EQ(e.Job().SelfRestore(), 0);
         }},
        {"a differential job keeps no time stamps",
         [](cBackupJob &j, cJobSchedule &) {
             // Differential with KeepAll stored. The save gives TimeStampMode::Off.
             j.setMethod(BackupMethod::Differential);
             j.setTimeStampMode(TimeStampMode::KeepAll);
         },
         {},
         [](const cJobSchedule &e) {
             EXPECT_EQ(e.Job().TimeStampMode(), TimeStampMode::Off);
         }},
        {"ticking time stamps alone keeps all versions",
         [](cBackupJob &j, cJobSchedule &) { j.setKeepVersions(4); },
         [](JobValues &v) { v.method.timeStamp.mode = TimeStampMode::KeepAll; },
         [](const cJobSchedule &e) {
             EXPECT_EQ(e.Job().TimeStampMode(), TimeStampMode::KeepAll);
             EXPECT_EQ(e.Job().KeepVersions(), 4);
         }},
        {"FTP to CD/DVD clears the FTP account, the writer and CD flags are the page's",
         [](cBackupJob &j, cJobSchedule &) {
             // The FTP job stores host, password, an AvailableSpace split and EraseCD "1". After
             // the page switches to CD/DVD, the FTP fields are empty, the split stays
             // AvailableSpace, and EraseCD is "0" rather than the stored "1".
             j.setDestinationKind(DestinationKind::FtpServer);
             j.setFTPHost("h");
             j.setFTPPassword("p");
             j.setSplitCode(SplitCode::AvailableSpace);
             j.setEraseCD("1");
         },
         [](JobValues &v) {
             v.destination.kind = DestinationKind::CdDvd;
             v.destination.CDBurnerDrive = "/dev/sr0";
         },
         [](const cJobSchedule &e) {
             EXPECT_EQ(e.Job().DestinationKind(), DestinationKind::CdDvd);
             EXPECT_EQ(e.Job().FTPHost(), QString());
             EXPECT_EQ(e.Job().FTPPassword(), QString());
             EXPECT_EQ(e.Job().EraseCD(), QStringLiteral("0"));
             EXPECT_EQ(e.Job().SplitCode(), SplitCode::AvailableSpace);
         }},
        {"a weekly job made daily keeps its day mask",
         [](cBackupJob &, cJobSchedule &e) {
             // Saturday and Sunday are ticked. After the kind turns Daily, the mask still equals
             // Saturday | Sunday.
             e.setScheduleKind(ScheduleKind::Weekly);
             e.SetWeeklyDays(false, false, false, false, false, true, true);
         },
         [](JobValues &v) { v.schedule.type = ScheduleType::Daily; },
         [](const cJobSchedule &e) {
             EXPECT_EQ(e.ScheduleKind(), ScheduleKind::Daily);
             EXPECT_EQ(e.WeeklyDays(), cJobSchedule::Saturday | cJobSchedule::Sunday);
         }},
        {"a job saved from the editor is marked edited",
         [](cBackupJob &, cJobSchedule &e) { e.setEdited(0); },
         {},
         [](const cJobSchedule &e) {
             EXPECT_EQ(e.Edited(), 1);
         }},
    };
    // Jobs are named "job 1", "job 2" and so on, so each case gets its own stored entry and no
    // case overwrites another.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("job %1").arg(++n);
        cJobStore().SaveSchedule(entryOf(name, c.stored), true);
        editAndSave(name, c.change);
        c.expect(stored(name));
    }
}

TEST(JobTransfer, ValuesShowWhatTheListsCanShow)
{
    // Kept counts out of 1..7 show as the nearest end of the list; weekly days 130 are
    // Sunday and Saturday, and the days of clear bits stay as the page shows them.
    const std::pair<int, int> counts[] = {{0, 1}, {1, 1}, {3, 3}, {7, 7}, {9, 7}, {255, 7}};
    // Each count is tried as kept versions and as kept days. The uint8_t cast limits the counts to
    // 0..255, so 255 is the largest case; 9 and 255 both show as 7, and 0 shows as 1.
    for (const auto &[count, shown] : counts) {
        const cJobSchedule versions = entryOf("v", [count](cBackupJob &j, cJobSchedule &) {
            j.setTimeStampMode(TimeStampMode::KeepVersions);
            j.setKeepVersions(std::uint8_t(count));
        });
        // Values is given empty JobValues, so the result reflects only the stored entry.
        EXPECT_EQ(cBackupUI::Values(versions, {}).method.timeStamp.KeepVersions, shown) << count;
        const cJobSchedule days = entryOf("d", [count](cBackupJob &j, cJobSchedule &) {
            j.setTimeStampMode(TimeStampMode::KeepDays);
            j.setKeepDays(std::uint8_t(count));
        });
        EXPECT_EQ(cBackupUI::Values(days, {}).method.timeStamp.KeepDays, shown) << count;
    }
    const cJobSchedule weekly = entryOf("w", [](cBackupJob &, cJobSchedule &e) {
        e.setScheduleKind(ScheduleKind::Weekly);
        e.SetWeeklyDays(false, false, false, false, false, true, true);
    });
    JobValues shown;
    // The result combines Wednesday from the page with Saturday and Sunday from the stored mask,
    // giving false, false, true, false, false, true, true with Monday first.
    shown.schedule.weekdays[2] = true; // Wednesday ticked on the page
    const ScheduleValues s = cBackupUI::Values(weekly, shown).schedule;
    EXPECT_EQ(s.weekdays, (std::array<bool, 7>{false, false, true, false, false, true, true}));
    EXPECT_EQ(s.type, ScheduleType::Weekly);
    // A stored Weekly kind loads as a scheduled job, so OnDemand is false and the type is Weekly.
    EXPECT_FALSE(s.OnDemand);
}

TEST(JobTransfer, ANewJobFromTheInitialValuesAndANameTakenMeanwhile)
{
    test::TempTree home;
    // JobValues starts from the initial values. Only the name, destination kind, CD flags and one
    // source line are set.
    JobValues values;
    values.name.JobName = "new";
    values.destination.kind = DestinationKind::CdDvd;
    // Four CD flags are given and any others keep their defaults. The checks below read the saved
    // erase, finalize, BURN and multiple-session flags.
    values.destination.cd = {false, false, true, true};
    values.source.lines = QStringList{"/home/ann/* /SUBDIR"};
    EditorStore().SaveNew(values);
    const cJobSchedule saved = stored("new");
    EXPECT_EQ(saved.Job().EraseCD(), QStringLiteral("0"));
    EXPECT_EQ(saved.Job().FinalizeCD(), QStringLiteral("0"));
    EXPECT_EQ(saved.Job().UseBURN(), QStringLiteral("1"));
    EXPECT_EQ(saved.Job().MultipleSessions(), QStringLiteral("1"));
    // No time-stamp mode was chosen, so the saved mode is the initial one, Off.
    EXPECT_EQ(saved.Job().TimeStampMode(), TimeStampMode::Off);
    EXPECT_EQ(saved.Job().FileSelection().IncludeEntries(), QStringList{"/home/ann/* /SUBDIR"});

    // The store itself refuses a new job under a stored name, and keeps the stored one.
    values.name.JobDescription = "the second";
    EXPECT_THROW(EditorStore().SaveNew(values), JobStoreError);
    EXPECT_TRUE(stored("new").Job().JobDescription().isEmpty());
}

TEST(JobTransfer, SavingAJobThatIsGoneStoresNothing)
{
    test::TempTree home;
    JobValues values;
    values.name.JobName = "vanished";
    values.source.lines = QStringList{"/x/* /SUBDIR"};
    // The catch checks the message as well as the error type. ADD_FAILURE reports the case where
    // no error was thrown.
    try {
        EditorStore().SaveEdited(values);
        ADD_FAILURE() << "a save of a job that is not stored succeeded";
    } catch (const JobStoreError &error) {
        EXPECT_TRUE(QString::fromStdString(error.what())
                        .contains(QStringLiteral("\"vanished\" is no longer stored")));
    }
    // Besides the error, no entry may appear under that name.
    EXPECT_FALSE(cJobStore().JobExists("vanished"));
}

TEST(JobTransfer, AnUnreadablePasswordStaysStoredWhileItsBoxIsLeftEmpty)
{
    test::TempTree home;
    cJobStore().SaveSchedule(entryOf("locked",
                                     [](cBackupJob &j, cJobSchedule &) {
                                         j.setEncryptionMethod(EncryptionMethod::Aes256);
                                         j.setPassword("kept");
                                         j.setDestinationPath("/b");
                                     }),
                             true);
    // The key file is moved aside so the stored password can no longer be read, then renamed back
    // later. The ASSERTs stop the test if a rename fails.
    const QString key = QuorinPaths::dataPath(QStringLiteral("secret.key"));
    const QString aside = key + QStringLiteral(".aside");
    ASSERT_TRUE(QFile::rename(key, aside));
    ASSERT_TRUE(stored("locked").Job().PasswordUnreadable());
    // The edit changes only VerifyBackup. The saved VerifyBackup of 1 shows that the rest of the
    // job was still stored.
    editAndSave("locked", [](JobValues &v) { v.method.VerifyBackup = true; });
    EXPECT_EQ(stored("locked").Job().VerifyBackup(), 1);

    ASSERT_TRUE(QFile::rename(aside, key));
    // With the key back, the password reads as "kept" again, so the save left the stored password
    // in place.
    EXPECT_EQ(stored("locked").Job().Password(), QStringLiteral("kept"));
}
