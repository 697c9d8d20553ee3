// What the job store makes of what it holds: passwords the key cannot read, a key file that is
// gone or is no file, run-once dates across time zones, values out of range.

#include "job/cJobStore.h"

#include "core/QuorinPaths.h"
#include "core/SecretBox.h"
#include "testsupport/ProcessEnd.h"
#include "testsupport/TempTree.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <sqlite3.h>
#include <sys/stat.h>

using namespace quorin;

namespace {

QString keyFile()
{
    return QuorinPaths::dataPath(QStringLiteral("secret.key"));
}

// Runs SQL on the store's file as a person editing it by hand would.
void editStore(const QString &sql)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(cJobStore::DefaultDatabasePath()).constData(), &db),
              SQLITE_OK);
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "") << " in " << sql.toStdString();
    sqlite3_free(error);
    sqlite3_close(db);
}

// The first column of the first row of a query on the store's file.
QString storedText(const QString &sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(cJobStore::DefaultDatabasePath()).constData(), &db);
    sqlite3_stmt *query = nullptr;
    sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &query, nullptr);
    QString text;
    if (sqlite3_step(query) == SQLITE_ROW)
        text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(query, 0)));
    sqlite3_finalize(query);
    sqlite3_close(db);
    return text;
}

void save(const QString &name, const QString &password = {}, const QString &ftpPassword = {})
{
    cJobSchedule entry;
    entry.Job().setJobName(name);
    if (!password.isEmpty()) {
        entry.Job().setEncryptionMethod(EncryptionMethod::Aes256);
        entry.Job().setPassword(password);
    }
    entry.Job().setFTPPassword(ftpPassword);
    cJobStore().SaveSchedule(entry, true);
}

cJobSchedule stored(const QString &name)
{
    auto entry = cJobStore().GetSchedule(name);
    if (!entry)
        ADD_FAILURE() << "no job " << name.toStdString();
    return entry.value_or(cJobSchedule());
}

struct PeerResult
{
    bool ended = false;
    int exitCode = -1;
    QString output;
};

// The store used from another process, which ends within the time or counts as hung.
PeerResult runPeer(const QStringList &arguments, const QString &timeZone = {})
{
    QProcess peer;
    if (!timeZone.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TZ"), timeZone);
        peer.setProcessEnvironment(env);
    }
    peer.start(QStringLiteral(JOB_STORE_PEER), arguments);
    PeerResult result;
    result.ended = peer.waitForStarted(10000) && test::ended(peer, 20000);
    if (!result.ended) {
        peer.kill();
        peer.waitForFinished(5000);
        return result;
    }
    result.exitCode = peer.exitCode();
    result.output = QString::fromUtf8(peer.readAllStandardOutput()).trimmed();
    return result;
}

} // namespace

TEST(StoredPasswords, UnreadableOnesStayListedAndAreRepairedByTypingThemAgain)
{
    enum class Cause { OtherKey, DamagedText, KeyIsFifo, KeyIsFolder };
    struct Case
    {
        const char *name;
        Cause cause;
        bool ftpUnreadable; // the damage reaches the FTP password too
        const char *reason; // part of the reason shown to the user
        bool repairable;    // typing the password again and saving mends it
    };
    const Case cases[] = {
        {"the key file was replaced", Cause::OtherKey, true, "does not fit", true},
        {"the stored text is damaged", Cause::DamagedText, false, "does not fit", true},
        {"the key file is a FIFO", Cause::KeyIsFifo, true, "not a regular file", false},
        {"the key file is a folder", Cause::KeyIsFolder, true, "not a regular file", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::TempTree tree;
        save(QStringLiteral("Locked"), QStringLiteral("old zip pw"), QStringLiteral("old ftp pw"));
        save(QStringLiteral("Open"));
        switch (c.cause) {
        case Cause::OtherKey:
            tree.file(QStringLiteral("home/secret.key"), QByteArray(32, 'k'));
            break;
        case Cause::DamagedText:
            editStore(
                QStringLiteral("UPDATE jobs SET password = 'qenc1:AAAA' WHERE name = 'Locked'"));
            break;
        case Cause::KeyIsFifo:
            ASSERT_TRUE(QFile::remove(keyFile()));
            ASSERT_EQ(::mkfifo(QFile::encodeName(keyFile()).constData(), 0600), 0);
            break;
        case Cause::KeyIsFolder:
            ASSERT_TRUE(QFile::remove(keyFile()));
            ASSERT_TRUE(QDir().mkdir(keyFile()));
            break;
        }

        // Another program lists every job, the locked one flagged, without waiting on the key.
        const PeerResult listed = runPeer({QStringLiteral("list")});
        ASSERT_TRUE(listed.ended) << "listing the jobs hung";
        EXPECT_EQ(listed.output, QStringLiteral("Locked\t1\nOpen\t0"));

        const cJobSchedule locked = stored(QStringLiteral("Locked"));
        EXPECT_TRUE(locked.Job().PasswordUnreadable());
        EXPECT_EQ(locked.Job().FTPPasswordUnreadable(), c.ftpUnreadable);
        EXPECT_TRUE(locked.Job().Password().isEmpty());
        EXPECT_TRUE(locked.Job().Encrypted())
            << "a job whose password is lost is never taken for an open one";
        EXPECT_TRUE(locked.Job().UnreadablePasswordReason().contains(QString::fromLatin1(c.reason)))
            << locked.Job().UnreadablePasswordReason().toStdString();
        EXPECT_FALSE(stored(QStringLiteral("Open")).Job().HasUnreadablePassword());

        // The user types the passwords again and saves.
        cJobSchedule retyped = locked;
        retyped.Job().setPassword(QStringLiteral("new zip pw"));
        retyped.Job().setFTPPassword(QStringLiteral("new ftp pw"));
        if (!c.repairable) {
            EXPECT_THROW(cJobStore().SaveSchedule(retyped, true), JobStoreError);
            EXPECT_TRUE(stored(QStringLiteral("Locked")).Job().PasswordUnreadable())
                << "nothing was written";
            continue;
        }
        cJobStore().SaveSchedule(retyped, true);
        const cJobSchedule mended = stored(QStringLiteral("Locked"));
        EXPECT_FALSE(mended.Job().HasUnreadablePassword());
        EXPECT_EQ(mended.Job().Password(), QStringLiteral("new zip pw"));
        EXPECT_EQ(mended.Job().FTPPassword(), QStringLiteral("new ftp pw"));
        EXPECT_EQ(runPeer({QStringLiteral("list")}).output, QStringLiteral("Locked\t0\nOpen\t0"));
    }
}

TEST(StoredPasswords, AMissingKeyFileIsNeverReplacedWhilePasswordsNeedIt)
{
    test::TempTree tree;
    // The first password of a store makes the key file, private to the user.
    save(QStringLiteral("Locked"), QStringLiteral("zip pw"));
    ASSERT_TRUE(QFile::exists(keyFile()));
    EXPECT_EQ(QFile::permissions(keyFile()) & 0x0077, 0);
    const QByteArray key = test::TempTree::read(keyFile());
    ASSERT_TRUE(QFile::remove(keyFile()));

    // Reading makes no key; storing a new password fails and writes nothing at all.
    EXPECT_TRUE(stored(QStringLiteral("Locked")).Job().PasswordUnreadable());
    try {
        save(QStringLiteral("Other"), QStringLiteral("other pw"));
        ADD_FAILURE() << "a password was stored under a new key";
    } catch (const KeyFileMissing &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(keyFile()));
    }
    EXPECT_FALSE(cJobStore().JobExists(QStringLiteral("Other")));
    // An edit that leaves the unreadable password alone is saved, and keeps its stored text.
    cJobSchedule edited = stored(QStringLiteral("Locked"));
    edited.Job().setJobDescription(QStringLiteral("edited while the key was away"));
    cJobStore().SaveSchedule(edited, true);
    EXPECT_FALSE(QFile::exists(keyFile()));

    // The key file comes back: everything reads again.
    tree.file(QStringLiteral("home/secret.key"), key);
    const cJobSchedule back = stored(QStringLiteral("Locked"));
    EXPECT_FALSE(back.Job().HasUnreadablePassword());
    EXPECT_EQ(back.Job().Password(), QStringLiteral("zip pw"));
    EXPECT_EQ(back.Job().JobDescription(), QStringLiteral("edited while the key was away"));

    // Lost for good: the user gives the old passwords up, and a new key can be made.
    ASSERT_TRUE(QFile::remove(keyFile()));
    EXPECT_EQ(cJobStore().ForgetUnreadablePasswords(), 1);
    save(QStringLiteral("Other"), QStringLiteral("other pw"));
    EXPECT_EQ(stored(QStringLiteral("Other")).Job().Password(), QStringLiteral("other pw"));
    const cJobSchedule givenUp = stored(QStringLiteral("Locked"));
    EXPECT_TRUE(givenUp.Job().PasswordUnreadable())
        << "the job still needs its password typed again";
    EXPECT_TRUE(givenUp.Job().UnreadablePasswordReason().contains(QStringLiteral("given up")));
    EXPECT_EQ(cJobStore().ForgetUnreadablePasswords(), 0);
}

TEST(RunOnceDate, ReadsAsTheSameDayInEveryTimeZone)
{
    struct Case
    {
        const char *savedIn;
        const char *readIn;
    };
    const Case cases[] = {
        {"Pacific/Kiritimati", "Pacific/Pago_Pago"}, // UTC+14 to UTC-11
        {"Pacific/Pago_Pago", "Pacific/Kiritimati"},
        {"America/St_Johns", "Asia/Kathmandu"}, // half and three-quarter hours
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.savedIn);
        test::TempTree tree;
        const PeerResult saved = runPeer(
            {QStringLiteral("save-once"), QStringLiteral("Once"), QStringLiteral("2027-03-04")},
            QString::fromLatin1(c.savedIn));
        ASSERT_TRUE(saved.ended);
        ASSERT_EQ(saved.exitCode, 0);
        const PeerResult read = runPeer({QStringLiteral("read-once"), QStringLiteral("Once")},
                                        QString::fromLatin1(c.readIn));
        ASSERT_TRUE(read.ended);
        EXPECT_EQ(read.output, QStringLiteral("2027-03-04"));
        EXPECT_EQ(stored(QStringLiteral("Once")).DateRunAtOnce(), QDate(2027, 3, 4));
    }
}

TEST(RunOnceDate, AMomentStoredInMillisecondsIsStillReadAsItsDay)
{
    // A store of schema 1 kept the date as a local moment, at whatever time of day it was set.
    for (const QTime time : {QTime(0, 0), QTime(12, 30), QTime(23, 59, 59, 999)}) {
        SCOPED_TRACE(time.toString().toStdString());
        test::TempTree tree;
        save(QStringLiteral("Once"));
        const qint64 ms = QDateTime(QDate(2027, 3, 4), time).toMSecsSinceEpoch();
        editStore(QStringLiteral("UPDATE jobs SET date_run_at_once = %1 WHERE name = 'Once'; "
                                 "PRAGMA user_version = 1")
                      .arg(ms));

        EXPECT_EQ(stored(QStringLiteral("Once")).DateRunAtOnce(), QDate(2027, 3, 4));
        EXPECT_EQ(storedText(QStringLiteral("SELECT date_run_at_once FROM jobs")),
                  QStringLiteral("2027-03-04"));
        EXPECT_EQ(storedText(QStringLiteral("PRAGMA user_version")),
                  QString::number(cJobStore::SchemaVersion));
        // Taken over as a date, it no longer moves with the reader's time zone.
        EXPECT_EQ(runPeer({QStringLiteral("read-once"), QStringLiteral("Once")},
                          QStringLiteral("Pacific/Kiritimati"))
                      .output,
                  QStringLiteral("2027-03-04"));
    }
}

TEST(LastRunReason, AStoreWithoutTheColumnIsTakenOverAndKeepsEveryRecord)
{
    // A store of schema 2 had no reason beside the last-run record.
    test::TempTree tree;
    save(QStringLiteral("Old"));
    editStore(QStringLiteral("UPDATE jobs SET last_run_status = -1, last_run_message = 'Failed' "
                             "WHERE name = 'Old'; ALTER TABLE jobs DROP COLUMN last_run_reason; "
                             "PRAGMA user_version = 2"));

    auto entry = cJobStore().GetSchedule(QStringLiteral("Old"));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->LastRunStatus(), LastRunStatus::Failure);
    EXPECT_EQ(entry->LastRunMessage(), QStringLiteral("Failed"));
    EXPECT_TRUE(entry->LastRunReason().isEmpty());
    EXPECT_EQ(storedText(QStringLiteral("PRAGMA user_version")),
              QString::number(cJobStore::SchemaVersion));

    // The engine's save keeps the reason from now on.
    entry->setLastRunReason(QStringLiteral("Cannot connect to the FTP server."));
    cJobStore().SaveSchedule(*entry, false);
    EXPECT_EQ(cJobStore().GetSchedule(QStringLiteral("Old"))->LastRunReason(),
              QStringLiteral("Cannot connect to the FTP server."));
    EXPECT_EQ(cJobStore().GetSchedule(QStringLiteral("Old"))->LastRunMessage(),
              QStringLiteral("Failed"));
}

TEST(StoredValues, OutOfRangeIsNamedAndNeverTaken)
{
    struct Case
    {
        const char *column;
        const char *value; // as SQL
        bool problem;
    };
    const Case cases[] = {
        {"verify_backup", "300", true}, // would read as 44: "off"
        {"verify_backup", "'yes'", true},
        {"verify_backup", "NULL", true},
        {"method", "9", true},
        {"destination_kind", "0", true},
        {"compression_level", "6", true},
        {"split_code", "12", true},
        {"split_code", "20", true}, // spanning in a folder job
        {"split_other_metric", "3", true},
        {"time_stamp_mode", "-1", true},
        {"keep_versions", "0", true},
        {"keep_days", "8", true},
        {"encryption_method", "5", true},
        {"schedule_kind", "5", true},
        {"day_of_month", "32", true},
        {"weekly_days", "1", true},
        {"use_burn", "'2'", true},
        {"date_run_at_once", "'next week'", true},
        // The edges of each range, and whole numbers written another way, are in range.
        {"verify_backup", "'1'", false},
        {"verify_backup", "1.0", false},
        {"keep_days", "7", false},
        {"keep_versions", "1", false},
        {"day_of_month", "31", false},
        {"weekly_days", "254", false},
        {"shadow_copy", "2", false},
        {"compression_level", "5", false},
        {"split_code", "11", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.column << " = " << c.value);
        test::TempTree tree;
        save(QStringLiteral("Edited"));
        save(QStringLiteral("Untouched"));
        editStore(QStringLiteral("UPDATE jobs SET %1 = %2 WHERE name = 'Edited'")
                      .arg(QString::fromLatin1(c.column), QString::fromLatin1(c.value)));

        const auto all = cJobStore().GetSchedules();
        ASSERT_EQ(all.size(), 2u) << "a job with a bad value is still listed";
        const cJobSchedule edited = stored(QStringLiteral("Edited"));
        if (!c.problem) {
            EXPECT_TRUE(edited.StoredValueProblems().isEmpty())
                << edited.StoredValueProblems().join(QLatin1Char('\n')).toStdString();
            continue;
        }
        ASSERT_EQ(edited.StoredValueProblems().size(), 1);
        EXPECT_TRUE(edited.StoredValueProblems().front().contains(QString::fromLatin1(c.column)));
        // The field holds its initial value: a new job's, not a guess made from the bad one.
        cJobSchedule fresh;
        fresh.Job().setJobName(QStringLiteral("Edited"));
        fresh.setEdited(0);
        cJobSchedule comparable = edited;
        comparable.setEdited(0);
        EXPECT_TRUE(comparable.Job() == fresh.Job());
        EXPECT_EQ(comparable.ScheduleKind(), fresh.ScheduleKind());
        EXPECT_EQ(comparable.WeeklyDays(), fresh.WeeklyDays());
        EXPECT_EQ(comparable.DayOfMonth(), fresh.DayOfMonth());
        EXPECT_TRUE(stored(QStringLiteral("Untouched")).StoredValueProblems().isEmpty());

        // Saving from the editor stores values in range again.
        cJobStore().SaveSchedule(edited, true);
        EXPECT_TRUE(stored(QStringLiteral("Edited")).StoredValueProblems().isEmpty());
    }
}
