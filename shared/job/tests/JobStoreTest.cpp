// The job store on a real SQLite file in a fresh data folder.

#include "testsupport/ProcessEnd.h"
#include "job/cJobStore.h"
#include "job/cProgramSettings.h"

#include "core/QuorinPaths.h"
#include "testsupport/TempTree.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <sqlite3.h>

using namespace quorin;

namespace {

// A job with every field away from its initial value, so a field that is not stored shows.
cJobSchedule everyFieldSet(const QString &name)
{
    cJobSchedule entry;
    // Monthly on day 31 with a start time and a run-once date sets every schedule field at once,
    // so a store that keeps only the fields of the current kind would fail the equality checks
    // below.
    entry.setScheduleKind(ScheduleKind::Monthly);
    entry.setDateRunAtOnce(QDate(2027, 3, 4));
    entry.setStartTime(QStringLiteral("21:45"));
    entry.SetWeeklyDays(true, false, true, false, true, false, true);
    entry.setDayOfMonth(31);
    entry.setEdited(1);
    // The milliseconds matter: EveryFieldSurvivesSaveAndLoad compares LastRunDate exactly, so
    // storage that kept only whole seconds would show there.
    entry.setLastRunDate(QDateTime(QDate(2026, 12, 1), QTime(23, 59, 58, 123)));
    entry.setLastRunStatus(LastRunStatus::Failure);
    entry.setLastRunMessage(QStringLiteral("Drive doesn't exist"));
    entry.setLastRunReason(QStringLiteral("The removable disk /media/usb is not connected."));

    cBackupJob &job = entry.Job();
    job.setJobName(name);
    // A line break, a non-ASCII dash and accented letters check that the description comes back as
    // the same text, not cut at the line or changed in encoding.
    job.setJobDescription(QStringLiteral("Two lines\nof description — ünïcödé"));
    job.setDestinationKind(DestinationKind::FtpServer);
    job.setMethod(BackupMethod::Incremental);
    cFileSelection selection;
    selection.AddInclude(QStringLiteral("/home/ann /SUBDIR /AFTER:2026-01-01"));
    // Quotes, a semicolon and an SQL comment marker inside a path: if this text were pasted into
    // an SQL statement it would break it or run as SQL, and the test expects the include back
    // unchanged.
    selection.AddInclude(QStringLiteral("/etc/it's \"quoted\"; DROP TABLE jobs; -- /MODIFIED"));
    selection.AddExclude(QStringLiteral("/home/ann/tmp /EXCLUDE"));
    job.setFileSelection(selection);
    job.setVerifyBackup(1);
    job.setSelfRestore(1);
    job.setCompressionLevel(CompressionLevel::MaximumEnhanced);
    job.setSplitCode(SplitCode::Other);
    job.setSplitOtherSize(QStringLiteral("123"));
    job.setSplitOtherMetric(SplitMetric::KB);
    job.setTimeStampMode(TimeStampMode::KeepDays);
    job.setKeepVersions(6);
    job.setKeepDays(5);
    job.setFTPHost(QStringLiteral("ftp.example.org"));
    job.setFTPPortNum(QStringLiteral("2121"));
    job.setFTPUserID(QStringLiteral("ann"));
    // The FTP and zip passwords differ from each other and from any other stored text, so
    // PasswordsAreProtectedAtRestAndReturnedInClear can search the raw database bytes for each
    // without a chance match.
    job.setFTPPassword(QStringLiteral("ftp-Pa55word-7781"));
    job.setFTPFolder(QStringLiteral("/backups/"));
    job.setRptListBackup(1);
    job.setRptListNotBackup(0);
    job.setRptError(0);
    job.setRptWarning(0);
    job.setRptSummary(0);
    job.setShadowCopy(0);
    job.setBackupDate(QStringLiteral("20261201"));
    job.setBackupTime(QStringLiteral("235958"));
    job.setEncryptionMethod(EncryptionMethod::Aes192);
    job.setPassword(QStringLiteral("zip-Secret-93417"));
    job.setCDBurnerDrive(QStringLiteral("/dev/sr0"));
    // The CD options are held as the text "0" or "1", so the round trip also checks that these
    // strings are stored as given.
    job.setUsePacketWritingSoftware(QStringLiteral("1"));
    job.setTestBeforeWritingCD(QStringLiteral("1"));
    job.setEraseCD(QStringLiteral("1"));
    job.setUseBURN(QStringLiteral("0"));
    job.setMultipleSessions(QStringLiteral("0"));
    job.setFinalizeCD(QStringLiteral("1"));
    job.setDestinationPath(QStringLiteral("/mnt/x"));
    return entry;
}

cJobSchedule simpleJob(const QString &name, const QString &description = {})
{
    // Only the name and the description are set, and everything else keeps a new entry's value; a
    // stored job made this way reads back with an include list of one empty string.
    cJobSchedule entry;
    entry.Job().setJobName(name);
    entry.Job().setJobDescription(description);
    return entry;
}

QStringList names(const std::vector<cJobSchedule> &entries)
{
    // The order of the entries is kept, so tests can compare the store's listing order directly.
    QStringList list;
    for (const auto &e : entries)
        list << e.Job().JobName();
    return list;
}

// Every byte the database keeps on disk: the main file, the write-ahead log and its index.
QByteArray rawDatabaseBytes()
{
    QByteArray all;
    const QDir folder(QuorinPaths::dataFolder());
    // The jobs.db* pattern takes the main file and any -wal and -shm files beside it; reading only
    // jobs.db would miss text still sitting in the write-ahead log.
    for (const QString &name : folder.entryList({QStringLiteral("jobs.db*")}, QDir::Files))
        all += test::TempTree::read(folder.filePath(name));
    return all;
}

} // namespace

TEST(JobStore, EveryFieldSurvivesSaveAndLoad)
{
    test::TempTree tree;
    // The sample is saved and read back through the same store calls the editor uses, with true as
    // the second argument of both.
    const cJobSchedule saved = everyFieldSet(QStringLiteral("Everything"));
    // Make sure the sample really differs from a new entry in the fields that are easy to miss.
    ASSERT_NE(saved.Job(), cBackupJob());
    cJobStore().SaveSchedule(saved, true);

    const auto loaded = cJobStore().GetSchedule(QStringLiteral("Everything"), true);
    ASSERT_TRUE(loaded.has_value());
    // Field-by-field checks come first so a failure names the field; the two == checks after them
    // catch any field these do not name.
    EXPECT_EQ(loaded->Job().FileSelection().Includes(), saved.Job().FileSelection().Includes());
    EXPECT_EQ(loaded->Job().FileSelection().Excludes(), saved.Job().FileSelection().Excludes());
    EXPECT_EQ(loaded->Job().Password(), QStringLiteral("zip-Secret-93417"));
    EXPECT_EQ(loaded->Job().FTPPassword(), QStringLiteral("ftp-Pa55word-7781"));
    EXPECT_EQ(loaded->DateRunAtOnce(), saved.DateRunAtOnce());
    EXPECT_EQ(loaded->LastRunDate(), saved.LastRunDate());
    EXPECT_EQ(loaded->WeeklyDays(), saved.WeeklyDays());
    EXPECT_TRUE(loaded->Job() == saved.Job());
    EXPECT_TRUE(*loaded == saved);

    // A second save of the same entry replaces it: the lists are not appended to.
    cJobSchedule edited = *loaded;
    // A read-back selection carries one trailing empty entry, so {"/only", ""} and {""} here mean
    // the earlier two includes and the exclude were replaced, not kept or appended to.
    cFileSelection fewer;
    fewer.AddInclude(QStringLiteral("/only"));
    edited.Job().setFileSelection(fewer);
    cJobStore().SaveSchedule(edited, true);
    const auto again = cJobStore().GetSchedule(QStringLiteral("Everything"));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->Job().FileSelection().Includes(),
              (QStringList{QStringLiteral("/only"), QString()}));
    EXPECT_EQ(again->Job().FileSelection().Excludes(), QStringList{QString()});
}

TEST(JobStore, UnknownNameGivesNoEntry)
{
    test::TempTree tree;
    cJobStore store;
    store.SaveSchedule(simpleJob(QStringLiteral("Known")), true);
    EXPECT_FALSE(store.GetSchedule(QStringLiteral("Unknown"), true).has_value());
    EXPECT_FALSE(store.GetSchedule(QStringLiteral("known"), true).has_value()); // names are exact
    // A name shaped like an SQL injection must match no row, so it gives no entry rather than the
    // Known job.
    EXPECT_FALSE(store.GetSchedule(QStringLiteral("Known' OR '1'='1"), true).has_value());
    EXPECT_TRUE(store.JobExists(QStringLiteral("Known")));
    EXPECT_FALSE(store.JobExists(QStringLiteral("Unknown")));
    // Deleting a name that is not stored is no error and leaves the other jobs as they were.
    EXPECT_NO_THROW(store.DeleteJob(QStringLiteral("Unknown")));
    EXPECT_TRUE(store.JobExists(QStringLiteral("Known")));
}

TEST(JobStore, DisableAndEnableSurviveEditorSaves)
{
    test::TempTree tree;
    cJobStore().SaveSchedule(simpleJob(QStringLiteral("Nightly")), true);
    EXPECT_EQ(cJobStore().GetSchedule(QStringLiteral("Nightly"))->Disabled(), 0);

    // Disabled is changed only through DisableJobSchedule and EnableJobSchedule, each acting on
    // the stored job by name.
    cJobStore().DisableJobSchedule(QStringLiteral("Nightly"));
    auto entry = cJobStore().GetSchedule(QStringLiteral("Nightly"));
    EXPECT_NE(entry->Disabled(), 0);
    // The editor never writes Disabled: a save of an entry loaded before the switch keeps it off.
    cJobSchedule stale = simpleJob(QStringLiteral("Nightly"), QStringLiteral("edited"));
    cJobStore().SaveSchedule(stale, true);
    EXPECT_NE(cJobStore().GetSchedule(QStringLiteral("Nightly"))->Disabled(), 0);

    cJobStore().EnableJobSchedule(QStringLiteral("Nightly"));
    EXPECT_EQ(cJobStore().GetSchedule(QStringLiteral("Nightly"))->Disabled(), 0);

    // Unlike DeleteJob, switching a job that does not exist throws JobStoreError.
    EXPECT_THROW(cJobStore().DisableJobSchedule(QStringLiteral("Missing")), JobStoreError);
    EXPECT_THROW(cJobStore().EnableJobSchedule(QStringLiteral("Missing")), JobStoreError);
}

TEST(JobStore, CopyThenDeleteRenamesWithEverything)
{
    test::TempTree tree;
    // Copy, then delete is the rename path; the old job is disabled first so the test can see that
    // the flag moves with the copy.
    cJobStore().SaveSchedule(everyFieldSet(QStringLiteral("Old name")), true);
    cJobStore().DisableJobSchedule(QStringLiteral("Old name"));
    const auto original = cJobStore().GetSchedule(QStringLiteral("Old name"));
    ASSERT_TRUE(original.has_value());

    cJobStore().CopyJob(QStringLiteral("Old name"), QStringLiteral("New name"));
    cJobStore().DeleteJob(QStringLiteral("Old name"));

    EXPECT_FALSE(cJobStore().JobExists(QStringLiteral("Old name")));
    const auto renamed = cJobStore().GetSchedule(QStringLiteral("New name"));
    ASSERT_TRUE(renamed.has_value());
    // The expected copy is the original with the new name and an empty last-run record; all other
    // fields, the disabled flag and the password must match.
    cJobSchedule expected = *original;
    expected.Job().setJobName(QStringLiteral("New name"));
    // The copy has not run: it carries no last-run record.
    expected.setLastRunDate({});
    expected.setLastRunStatus(LastRunStatus::None);
    expected.setLastRunMessage({});
    expected.setLastRunReason({});
    // This guards the check: if the original had no run record, clearing it above would prove
    // nothing.
    ASSERT_EQ(original->LastRunStatus(), LastRunStatus::Failure);
    EXPECT_TRUE(*renamed == expected);
    EXPECT_NE(renamed->Disabled(), 0);
    EXPECT_EQ(renamed->Job().Password(), QStringLiteral("zip-Secret-93417"));
    // Three entries: the two includes of everyFieldSet plus the trailing empty one.
    EXPECT_EQ(renamed->Job().FileSelection().Includes().size(), 3);
    // Nothing of the old job is left behind to come back under its name.
    cJobStore().SaveSchedule(simpleJob(QStringLiteral("Old name")), true);
    // A new job under the old name reads back with only the empty selection, so no include rows of
    // the deleted job stayed under that name.
    EXPECT_EQ(cJobStore().GetSchedule(QStringLiteral("Old name"))->Job().FileSelection().Includes(),
              QStringList{QString()});

    // Copying onto an existing name throws, and so does copying from a missing job; neither leaves
    // a job behind, so the store still holds just "New name" and "Old name".
    EXPECT_THROW(cJobStore().CopyJob(QStringLiteral("New name"), QStringLiteral("Old name")),
                 JobStoreError);
    EXPECT_THROW(cJobStore().CopyJob(QStringLiteral("No such job"), QStringLiteral("Other")),
                 JobStoreError);
    EXPECT_FALSE(cJobStore().JobExists(QStringLiteral("Other")));
    EXPECT_EQ(cJobStore().GetSchedules().size(), 2u);
}

TEST(JobStore, ListIsInJobListOrder)
{
    test::TempTree tree;
    // The names are saved out of order, in mixed case.
    for (const char *name : {"beta", "Gamma", "alpha", "B2", "Alpha", "b1"})
        cJobStore().SaveSchedule(simpleJob(QString::fromUtf8(name)), true);
    // The listing ignores case first, and ties go upper case before lower: "Alpha" precedes
    // "alpha", and "b1" precedes "B2" because '1' sorts before '2'.
    EXPECT_EQ(names(cJobStore().GetSchedules()),
              (QStringList{"Alpha", "alpha", "b1", "B2", "beta", "Gamma"}));
}

TEST(JobStore, RefusesUnsafeNamesInEveryOperationThatTakesANewName)
{
    test::TempTree tree;
    cJobStore().SaveSchedule(simpleJob(QStringLiteral("Good")), true);
    // Each name breaks one rule: empty, a leading or trailing space, a slash, backslash or parent
    // step, a pipe, star, question mark or dot, a tab or newline, or 101 characters, one more than
    // the 100 accepted at the end of this test.
    const QString refused[] = {
        QString(),
        QStringLiteral(" leading"),
        QStringLiteral("trailing "),
        QStringLiteral("a/b"),
        QStringLiteral("../up"),
        QStringLiteral("a\\b"),
        QStringLiteral("a|b"),
        QStringLiteral("a*b"),
        QStringLiteral("a?b"),
        QStringLiteral("a.b"),
        QStringLiteral("tab\there"),
        QStringLiteral("new\nline"),
        QString(101, QLatin1Char('x')),
    };
    // Each name goes through all three calls that take a new name: the editor save, the engine
    // save and the copy target.
    for (const QString &name : refused) {
        SCOPED_TRACE(name.toStdString());
        try {
            cJobStore().SaveSchedule(simpleJob(name), true);
            ADD_FAILURE() << "editor save accepted the name";
        } catch (const InvalidJobName &e) {
            // The editor save is caught by hand so the message can be checked as well as the
            // exception type.
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("job name")));
        }
        EXPECT_THROW(cJobStore().SaveSchedule(simpleJob(name), false), InvalidJobName);
        EXPECT_THROW(cJobStore().CopyJob(QStringLiteral("Good"), name), InvalidJobName);
        EXPECT_FALSE(cJobStore().JobExists(name));
    }
    // Only Good is listed, so no refused call wrote a row even in part.
    EXPECT_EQ(names(cJobStore().GetSchedules()), QStringList{QStringLiteral("Good")});
    EXPECT_NO_THROW(cJobStore().SaveSchedule(simpleJob(QString(100, QLatin1Char('x'))), true));
}

TEST(JobStore, EngineSaveKeepsAnEditMadeDuringTheRun)
{
    test::TempTree tree;
    cJobSchedule first = simpleJob(QStringLiteral("Docs"), QStringLiteral("before"));
    first.Job().setDestinationPath(QStringLiteral("/before"));
    first.Job().FileSelection().AddInclude(QStringLiteral("/old /SUBDIR"));
    cJobStore().SaveSchedule(first, true);

    // The engine loads the entry at the start of its run ...
    auto running = cJobStore().GetSchedule(QStringLiteral("Docs"), true);
    // BackupDate and BackupTime are set on the engine's copy only and must still be there after
    // the engine save at the end.
    running->Job().setBackupDate(QStringLiteral("20261214"));
    running->Job().setBackupTime(QStringLiteral("101530"));

    // ... the user edits and saves the job meanwhile ...
    auto editing = cJobStore().GetSchedule(QStringLiteral("Docs"), true);
    editing->Job().setJobDescription(QStringLiteral("after"));
    editing->Job().setDestinationPath(QStringLiteral("/after"));
    cFileSelection newSelection;
    newSelection.AddInclude(QStringLiteral("/new /SUBDIR"));
    editing->Job().setFileSelection(newSelection);
    editing->setScheduleKind(ScheduleKind::Daily);
    // The editor saves while the engine's copy, loaded earlier, still holds the old description,
    // path, selection and schedule kind.
    cJobStore().SaveSchedule(*editing, true);

    // ... and the run ends.
    running->setLastRunDate(QDateTime(QDate(2026, 12, 14), QTime(10, 20)));
    running->setLastRunStatus(LastRunStatus::Success);
    running->setLastRunMessage(QStringLiteral("Successful"));
    // The engine save (false) lands on a row the editor has since changed; the checks below show
    // it keeps the editor's fields and writes only the run record and the backup date and time.
    cJobStore().SaveSchedule(*running, false);

    const auto stored = cJobStore().GetSchedule(QStringLiteral("Docs"), true);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->Job().JobDescription(), QStringLiteral("after"));
    EXPECT_EQ(stored->Job().DestinationPath(), QStringLiteral("/after"));
    EXPECT_EQ(stored->Job().FileSelection().Includes(),
              (QStringList{QStringLiteral("/new /SUBDIR"), QString()}));
    EXPECT_EQ(stored->ScheduleKind(), ScheduleKind::Daily);
    EXPECT_EQ(stored->LastRunStatus(), LastRunStatus::Success);
    EXPECT_EQ(stored->LastRunMessage(), QStringLiteral("Successful"));
    EXPECT_EQ(stored->LastRunDate(), QDateTime(QDate(2026, 12, 14), QTime(10, 20)));
    EXPECT_EQ(stored->Job().BackupDate(), QStringLiteral("20261214"));
    EXPECT_EQ(stored->Job().BackupTime(), QStringLiteral("101530"));

    // An editor's copy loaded before the run ended does not wipe the run's record when saved.
    editing->Job().setJobDescription(QStringLiteral("later"));
    cJobStore().SaveSchedule(*editing, true);
    const auto afterEdit = cJobStore().GetSchedule(QStringLiteral("Docs"), true);
    EXPECT_EQ(afterEdit->Job().JobDescription(), QStringLiteral("later"));
    // The editor's copy was loaded before the run ended, with an empty message, yet its save keeps
    // the engine's "Successful" while writing the new description.
    EXPECT_EQ(afterEdit->LastRunMessage(), QStringLiteral("Successful"));

    // A job deleted during its run is not brought back by the run's save.
    cJobStore().DeleteJob(QStringLiteral("Docs"));
    // Saving the running copy after the delete must not create the row again.
    cJobStore().SaveSchedule(*running, false);
    EXPECT_FALSE(cJobStore().JobExists(QStringLiteral("Docs")));
}

TEST(JobStore, PasswordsAreProtectedAtRestAndReturnedInClear)
{
    test::TempTree tree;
    const QString zipPassword = QStringLiteral("zip-Secret-93417");
    const QString ftpPassword = QStringLiteral("ftp-Pa55word-7781");
    cJobStore().SaveSchedule(everyFieldSet(QStringLiteral("Secret")), true);
    // A copy and an engine save also write rows, so the raw scan below covers what those calls
    // leave on disk as well.
    cJobStore().CopyJob(QStringLiteral("Secret"), QStringLiteral("Secret copy"));
    {
        auto entry = cJobStore().GetSchedule(QStringLiteral("Secret"));
        entry->setLastRunMessage(QStringLiteral("Successful"));
        cJobStore().SaveSchedule(*entry, false);
    }
    const QByteArray raw = rawDatabaseBytes();
    ASSERT_FALSE(raw.isEmpty());
    EXPECT_TRUE(raw.contains("ftp.example.org")); // the check does see stored text
    for (const QString &secret : {zipPassword, ftpPassword}) {
        EXPECT_FALSE(raw.contains(secret.toUtf8()));
        // Neither the plain text nor its Base64 form may appear, since Base64 alone would still be
        // readable.
        EXPECT_FALSE(raw.contains(secret.toUtf8().toBase64()));
    }
    for (const QString &name : {QStringLiteral("Secret"), QStringLiteral("Secret copy")}) {
        const auto loaded = cJobStore().GetSchedule(name);
        ASSERT_TRUE(loaded.has_value());
        EXPECT_EQ(loaded->Job().Password(), zipPassword);
        EXPECT_EQ(loaded->Job().FTPPassword(), ftpPassword);
    }
    // Without the user's key the jobs stay listed, each password empty and flagged, and no new
    // key is made in the lost one's place.
    cBackupJob plain;
    plain.setJobName(QStringLiteral("Plain"));
    cJobSchedule plainEntry;
    plainEntry.setJob(plain);
    cJobStore().SaveSchedule(plainEntry, true);
    // With secret.key removed, Secret's passwords can no longer be read; Plain, saved just before,
    // has none to read.
    QFile::remove(QuorinPaths::dataPath(QStringLiteral("secret.key")));
    const auto lost = cJobStore().GetSchedule(QStringLiteral("Secret"));
    ASSERT_TRUE(lost.has_value());
    EXPECT_TRUE(lost->Job().PasswordUnreadable());
    EXPECT_TRUE(lost->Job().FTPPasswordUnreadable());
    EXPECT_TRUE(lost->Job().Password().isEmpty());
    // The reason given for the empty password mentions that the key is missing.
    EXPECT_TRUE(lost->Job().UnreadablePasswordReason().contains(QStringLiteral("missing")));
    // All three jobs are still listed, in the store's usual order, even though two of them hold
    // passwords that cannot be read.
    EXPECT_EQ(names(cJobStore().GetSchedules()),
              (QStringList{QStringLiteral("Plain"), QStringLiteral("Secret"),
                           QStringLiteral("Secret copy")}));
    // Reading without the key must not write a new key file.
    EXPECT_FALSE(QFile::exists(QuorinPaths::dataPath(QStringLiteral("secret.key"))));
}

TEST(JobStore, SchemaIsVersionedAndANewerOneIsLeftAlone)
{
    test::TempTree tree;
    {
        // Opening the store once creates the database and records its schema version; the block
        // closes it before the raw handle opens the file.
        cJobStore store;
    }
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(cJobStore::DefaultDatabasePath()).constData(), &raw),
              SQLITE_OK);
    sqlite3_stmt *query = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "PRAGMA user_version", -1, &query, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(query), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(query, 0), cJobStore::SchemaVersion);
    sqlite3_finalize(query);
    // 99 is above the store's SchemaVersion, so the next open must refuse the file with an error
    // that calls it newer.
    ASSERT_EQ(sqlite3_exec(raw, "PRAGMA user_version = 99", nullptr, nullptr, nullptr), SQLITE_OK);
    // The raw handle is closed before the store tries again, so the store's open is the only one
    // left on the file.
    sqlite3_close(raw);
    try {
        cJobStore store;
        ADD_FAILURE() << "a store written by a newer program was opened";
    } catch (const JobStoreError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("newer")));
    }
}

TEST(JobStore, TwoProgramsWritingAtOnceLoseNothing)
{
    test::TempTree tree;
    // The key file exists before the peers start, as it does once the main program has run.
    cJobStore().SaveSchedule(everyFieldSet(QStringLiteral("Seed")), true);
    // Forty jobs from each peer plus the seed job give the 81 entries expected below.
    constexpr int count = 40;
    QProcess first;
    QProcess second;
    // Both peers are started before either is waited on, so their save loops overlap on the same
    // database.
    for (auto [process, prefix] : {std::pair{&first, "First"}, std::pair{&second, "Second"}})
        process->start(QStringLiteral(JOB_STORE_PEER),
                       {QString::fromLatin1(prefix), QString::number(count)});
    for (QProcess *process : {&first, &second}) {
        // Each peer gets 60 seconds; on a nonzero exit code its stderr is shown with the failure.
        ASSERT_TRUE(quorin::test::ended(*process, 60000));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
    }
    const auto entries = cJobStore().GetSchedules();
    EXPECT_EQ(entries.size(), std::size_t(2 * count + 1));
    for (const char *prefix : {"First", "Second"}) {
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("%1 %2").arg(QString::fromLatin1(prefix)).arg(i);
            const auto entry = cJobStore().GetSchedule(name);
            ASSERT_TRUE(entry.has_value()) << name.toStdString();
            // Each job's run record comes from the peer's second save (false), so an update lost
            // between the two programs would show as a wrong or empty message.
            EXPECT_EQ(entry->LastRunMessage(), QStringLiteral("run %1").arg(i));
            EXPECT_EQ(entry->LastRunStatus(), LastRunStatus::Success);
            EXPECT_EQ(entry->Job().Password(), QStringLiteral("peer secret"));
            // Two entries: the peer's one include plus the trailing empty one.
            EXPECT_EQ(entry->Job().FileSelection().Includes().size(), 2);
        }
    }
}

TEST(ProgramSettings, DefaultsThenEveryOptionRoundTrips)
{
    test::TempTree tree;
    // TempTree gives a fresh data folder, so Load finds nothing stored and every option has its
    // default.
    cProgramSettings fresh;
    fresh.Load();
    EXPECT_EQ(fresh.LogViewerExec(), QStringLiteral("xdg-open"));
    EXPECT_FALSE(fresh.LaunchWinStartup());
    EXPECT_TRUE(fresh.ShowSplashScreen());
    EXPECT_TRUE(fresh.ShowQuitMessage());
    EXPECT_FALSE(fresh.UseGrid());
    EXPECT_TRUE(fresh.ShowWelcome());
    EXPECT_EQ(fresh.ThreadPriority(), 3);
    EXPECT_TRUE(fresh.TempLocation().isEmpty());
    EXPECT_TRUE(fresh.VerifyBackup());
    EXPECT_FALSE(fresh.AlwaysOverwrite());
    EXPECT_TRUE(fresh.EnableAutoExclude());

    cProgramSettings changed;
    changed.Load();
    changed.setLogViewerExec(QStringLiteral("/usr/bin/less"));
    changed.setLaunchWinStartup(true);
    changed.setShowSplashScreen(false);
    changed.setShowQuitMessage(false);
    changed.setUseGrid(true);
    changed.setShowWelcome(false);
    changed.setThreadPriority(5);
    changed.setTempLocation(QStringLiteral("/var/tmp/q"));
    changed.setVerifyBackup(false);
    changed.setAlwaysOverwrite(true);
    changed.setEnableAutoExclude(false);
    changed.Save();

    // A third object reads the settings back from storage, so these checks cannot be seeing values
    // still held in memory by changed.
    cProgramSettings loaded;
    loaded.Load();
    EXPECT_EQ(loaded.LogViewerExec(), QStringLiteral("/usr/bin/less"));
    EXPECT_TRUE(loaded.LaunchWinStartup());
    EXPECT_FALSE(loaded.ShowSplashScreen());
    EXPECT_FALSE(loaded.ShowQuitMessage());
    EXPECT_TRUE(loaded.UseGrid());
    EXPECT_FALSE(loaded.ShowWelcome());
    EXPECT_EQ(loaded.ThreadPriority(), 5);
    EXPECT_EQ(loaded.TempLocation(), QStringLiteral("/var/tmp/q"));
    EXPECT_FALSE(loaded.VerifyBackup());
    EXPECT_TRUE(loaded.AlwaysOverwrite());
    EXPECT_FALSE(loaded.EnableAutoExclude());

    // An empty temporary location is stored as empty (auto-select), not as "unset".
    loaded.setTempLocation(QString());
    loaded.Save();
    // A new object rereads after the save so the empty value is checked as stored, not as set in
    // memory.
    cProgramSettings reread;
    reread.Load();
    EXPECT_TRUE(reread.TempLocation().isEmpty());
}
