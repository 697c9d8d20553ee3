// The engine process refuses a job it cannot run as stored (a password the key cannot read, a
// value out of range): a report that says why, a failed last-run record, and no archive.
#include "engine/tests/EngineTestTools.h"
#include "testsupport/MainWindowStub.h"

#include "core/QuorinPaths.h"
#include "testsupport/TempTree.h"
#include "job/cJobStore.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

using namespace quorin;

namespace {

// The password the encrypted job is stored with; only the replaced-key case changes it, when the
// password is typed again.
const QString Password = QStringLiteral("Zip-Pa55-word");

// The cases write the key through the temp tree as home/secret.key and then test keyFile(), so
// both must name the same file.
QString keyFile()
{
    return QuorinPaths::dataPath(QStringLiteral("secret.key"));
}

// A two-file source folder and an empty destination in a fresh temp tree. Each case builds its
// own, so the destination holds nothing from an earlier case.
struct Source
{
    test::TempTree tree;
    QString src;
    QString dest;
    Source()
    {
        tree.file(QStringLiteral("src/a.txt"), "alpha");
        tree.file(QStringLiteral("src/sub/b.txt"), "bravo");
        src = tree.path(QStringLiteral("src"));
        dest = tree.folder(QStringLiteral("dest"));
    }
};

cBackupJob encryptedJob(const Source &s)
{
    // The job is stored while the original key is still in place.
    cBackupJob job = test::folderJob(QStringLiteral("Locked"), s.src, s.dest);
    job.setEncryptionMethod(EncryptionMethod::Aes256);
    job.setPassword(Password);
    return job;
}

// Whether 7-Zip reads every entry with this password (and fails with another).
bool opensOnlyWith(const QString &archive, const QString &password)
{
    const auto accepts = [&](const QString &pw) {
        // Runs 7-Zip's archive test with the given password. A timeout of 60 seconds, a crash or a
        // nonzero exit code all count as a refusal.
        QProcess sevenZip;
        sevenZip.setProcessChannelMode(QProcess::MergedChannels);
        sevenZip.start(QStringLiteral("7zz"),
                       {QStringLiteral("t"), QStringLiteral("-p") + pw, archive});
        return sevenZip.waitForFinished(60000) && sevenZip.exitStatus() == QProcess::NormalExit &&
               sevenZip.exitCode() == 0;
    };
    // The wrong-password check makes an archive that opens without the right password fail here.
    return accepts(password) && !accepts(password + QStringLiteral("x"));
}

void expectRefused(const test::MainWindowStub &mainWindow, const Source &s, const QString &jobName,
                   const QString &named)
{
    // The last message to the main window must be the job's backupdone with 1999.
    EXPECT_EQ(mainWindow.messages().last(), QStringLiteral("backupdone|%1|1999").arg(jobName));
    const QStringList report = test::reportLines(jobName);
    // At least one report line must start with the refusal prefix and name the cause; on failure
    // the whole report is printed.
    EXPECT_TRUE(std::any_of(report.begin(), report.end(), [&](const QString &line) {
        return line.startsWith(QStringLiteral("ERROR: The job cannot run: ")) &&
               line.contains(named);
    })) << report.join(QLatin1Char('\n')).toStdString();
    const cJobSchedule entry = test::storedEntry(jobName);
    EXPECT_EQ(entry.LastRunStatus(), LastRunStatus::Failure);
    EXPECT_TRUE(entry.LastRunMessage().contains(named)) << entry.LastRunMessage().toStdString();
    EXPECT_TRUE(test::filesIn(s.dest).isEmpty()) << "an archive was written";
}

void editStore(const QString &sql)
{
    sqlite3 *db = nullptr;
    // Opens the job database directly, so values the store would never write can be put into a
    // row. A failed ASSERT here leaves only this helper, not the test.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(cJobStore::DefaultDatabasePath()).constData(), &db),
              SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sql.toStdString();
    sqlite3_close(db);
}

} // namespace

// Each case removes the key file after storing the job, runs the engine, expects a refusal, then
// mends the cause and expects an encrypted run.
TEST(RefusedJobTest, APasswordTheKeyCannotReadIsNeverRunWithout)
{
    enum class Cause { KeyReplaced, KeyMissing, KeyIsFifo };
    struct Case
    {
        const char *name;
        Cause cause;
        // In the "missing" case, for example, both texts must contain "missing".
        const char *named; // in the report line and the last-run message
    };
    const Case cases[] = {
        {"the key file was replaced", Cause::KeyReplaced, "does not fit"},
        {"the key file is missing", Cause::KeyMissing, "missing"},
        {"the key file is a FIFO", Cause::KeyIsFifo, "not a regular file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Source s;
        test::MainWindowStub mainWindow;
        test::storeJob(encryptedJob(s));
        // The original key is kept so the mended run can put back the same bytes.
        const QByteArray key = test::TempTree::read(keyFile());
        ASSERT_TRUE(QFile::remove(keyFile()));
        if (c.cause == Cause::KeyReplaced) {
            // A different key under the same name, one the stored password was not written with.
            s.tree.file(QStringLiteral("home/secret.key"), QByteArray(32, 'k'));
        } else if (c.cause == Cause::KeyIsFifo) {
            // A FIFO in the key's place, with mode 0600.
            ASSERT_EQ(::mkfifo(QFile::encodeName(keyFile()).constData(), 0600), 0);
        }

        ASSERT_TRUE(
            test::runEngine(test::launchArguments(QStringLiteral("Locked")), mainWindow).finished);
        expectRefused(mainWindow, s, QStringLiteral("Locked"), QString::fromLatin1(c.named));
        // The key file must exist afterwards exactly when the case left one, so a missing key is
        // never made anew by the run.
        EXPECT_EQ(QFileInfo::exists(keyFile()), c.cause != Cause::KeyMissing)
            << "the run made a key file";

        // Mended (the key file brought back, or the password typed again), the job runs encrypted.
        QString password = Password;
        // Whatever is at the key path, the FIFO included, goes before mending.
        QFile::remove(keyFile());
        // With a new key the stored password stays unreadable, so a new password is set and the
        // entry saved again while that key is in place.
        if (c.cause == Cause::KeyReplaced) {
            s.tree.file(QStringLiteral("home/secret.key"), QByteArray(32, 'k'));
            cJobSchedule retyped = test::storedEntry(QStringLiteral("Locked"));
            password = QStringLiteral("Typed-Again-77");
            retyped.Job().setPassword(password);
            cJobStore().SaveSchedule(retyped, true);
        } else {
            s.tree.file(QStringLiteral("home/secret.key"), key);
        }
        // Cleared so that last() refers to the second run's messages only.
        mainWindow.clear();
        ASSERT_TRUE(
            test::runEngine(test::launchArguments(QStringLiteral("Locked")), mainWindow).finished);
        EXPECT_EQ(mainWindow.messages().last(), QStringLiteral("backupdone|Locked|0"));
        const QString archive = test::storedEntry(QStringLiteral("Locked")).Job().ArchiveFileName();
        // The archive must open with the password that is current after mending and with no other.
        EXPECT_TRUE(opensOnlyWith(archive, password));
    }
}

TEST(RefusedJobTest, StoredValuesOutOfRangeAreNamedInTheReport)
{
    // Each value is spliced into the SQL unquoted, so it must be a plain number.
    const std::pair<const char *, const char *> cases[] = {
        {"verify_backup", "300"}, // would have read as "no verification"
        {"method", "9"},
        {"compression_level", "0"},
        {"compression_level", "6"}, // was written as "store only" without a word
        {"split_code", "20"},       // spanning in a folder job: no split at all
        {"encryption_method", "7"},
        {"rpt_error", "2"},
    };
    for (const auto &[column, value] : cases) {
        SCOPED_TRACE(column);
        Source s;
        test::MainWindowStub mainWindow;
        // A new valid job per case, so the edited column is the only stored value out of range.
        test::storeJob(test::folderJob(QStringLiteral("Edited"), s.src, s.dest));
        editStore(QStringLiteral("UPDATE jobs SET %1 = %2 WHERE name = 'Edited'")
                      .arg(QString::fromLatin1(column), QString::fromLatin1(value)));

        ASSERT_TRUE(
            test::runEngine(test::launchArguments(QStringLiteral("Edited")), mainWindow).finished);
        // The report line and last-run message must name the column and value, for example
        // "split_code = 20".
        expectRefused(
            mainWindow, s, QStringLiteral("Edited"),
            QStringLiteral("%1 = %2").arg(QString::fromLatin1(column), QString::fromLatin1(value)));
    }
}
