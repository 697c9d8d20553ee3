#include "job/cJobStore.h"

#include "job/cErrorReporter.h"

#include "job/SqlStatement.h"

#include "core/JobNameRules.h"
#include "core/QuorinPaths.h"
#include "core/SecretBox.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <QHash>

#include <algorithm>
#include <functional>
#include <string_view>
#include <variant>

namespace quorin {

namespace {

using Value = std::variant<std::monostate, std::int64_t, QString>;

// Which save writes a column.
enum class Writer {
    Editor,   // the editor's and the wizard's save
    Run,      // the engine's save at the end of a run
    Library,  // only the enable/disable operations (and the first save of a new job)
};

// Passwords go through this on their way in and out; the key file is read on first need.
class PasswordCodec
{
public:
    QString protect(const QString &clear)
    {
        return clear.isEmpty() ? QString() : box().protect(clear);
    }
    QString reveal(const QString &stored, const QString &jobName)
    {
        if (stored.isEmpty())
            return {};
        try {
            return box().reveal(stored);
        } catch (const std::exception &) {
            throw JobStoreError(QStringLiteral("The stored password of job \"%1\" cannot be read: the key file "
                                               "of this user does not match it. Enter the password again.")
                                    .arg(jobName)
                                    .toStdString());
        }
    }

private:
    SecretBox &box()
    {
        if (!m_box)
            m_box.emplace();
        return *m_box;
    }
    std::optional<SecretBox> m_box;
};

struct Field
{
    const char *column;
    Writer writer;
    std::function<Value(const cJobSchedule &, PasswordCodec &)> get;
    std::function<void(cJobSchedule &, const SqlStatement &, int, PasswordCodec &)> set;
};

Value dateValue(const QDateTime &when)
{
    if (!when.isValid())
        return std::monostate{};
    return std::int64_t(when.toMSecsSinceEpoch());
}

QDateTime dateFrom(const SqlStatement &row, int column)
{
    if (row.isNull(column))
        return {};
    return QDateTime::fromMSecsSinceEpoch(row.integer(column));
}

template <typename Enum>
Enum enumFrom(const SqlStatement &row, int column)
{
    return static_cast<Enum>(row.integer(column));
}

std::uint8_t byteFrom(const SqlStatement &row, int column) { return static_cast<std::uint8_t>(row.integer(column)); }

// The columns of table "jobs" after "name", in order. One list drives the schema, the saves
// and the load, so a field cannot be stored without being read back.
#define JOB_TEXT(col, getter, setter)                                                                   \
    Field{col, Writer::Editor, [](const cJobSchedule &s, PasswordCodec &) -> Value { return s.Job().getter(); }, \
          [](cJobSchedule &s, const SqlStatement &r, int c, PasswordCodec &) { s.Job().setter(r.text(c)); }}
#define JOB_INT(col, getter, setter, type)                                                              \
    Field{col, Writer::Editor,                                                                          \
          [](const cJobSchedule &s, PasswordCodec &) -> Value { return std::int64_t(s.Job().getter()); }, \
          [](cJobSchedule &s, const SqlStatement &r, int c, PasswordCodec &) {                          \
              s.Job().setter(static_cast<type>(r.integer(c)));                                          \
          }}

const std::vector<Field> &fields()
{
    static const std::vector<Field> list = {
        // schedule
        {"schedule_kind", Writer::Editor,
         [](const cJobSchedule &s, PasswordCodec &) -> Value { return std::int64_t(toInt(s.ScheduleKind())); },
         [](cJobSchedule &s, const SqlStatement &r, int c, PasswordCodec &) { s.setScheduleKind(enumFrom<ScheduleKind>(r, c)); }},
        {"date_run_at_once", Writer::Editor,
         [](const cJobSchedule &s, PasswordCodec &) { return dateValue(s.DateRunAtOnce()); },
         [](cJobSchedule &s, const SqlStatement &r, int c, PasswordCodec &) { s.setDateRunAtOnce(dateFrom(r, c)); }},
        {"start_time", Writer::Editor,
         [](const cJobSchedule &s, PasswordCodec &) -> Value { return s.StartTime(); },
         [](cJobSchedule &s, const SqlStatement &r, int c, PasswordCodec &) { s.setStartTime(r.text(c)); }},
        {"weekly_days", Writer::Editor,
         [](const cJobSchedule &s, PasswordCodec &) -> Value { return std::int64_t(s.WeeklyDays()); },
         nullptr}, // set through the friend in load()
        {"day_of_month", Writer::Editor,
         [](const cJobSchedule &s, PasswordCodec &) -> Value { return std::int64_t(s.DayOfMonth()); },
         [](cJobSchedule &s, const SqlStatement &r, int c, PasswordCodec &) { s.setDayOfMonth(byteFrom(r, c)); }},
        {"edited", Writer::Editor,
         [](const cJobSchedule &s, PasswordCodec &) -> Value { return std::int64_t(s.Edited()); },
         [](cJobSchedule &s, const SqlStatement &r, int c, PasswordCodec &) { s.setEdited(byteFrom(r, c)); }},
        {"disabled", Writer::Library,
         [](const cJobSchedule &s, PasswordCodec &) -> Value { return std::int64_t(s.Disabled()); },
         nullptr}, // set through the friend in load()
        {"last_run_date", Writer::Run,
         [](const cJobSchedule &s, PasswordCodec &) { return dateValue(s.LastRunDate()); },
         [](cJobSchedule &s, const SqlStatement &r, int c, PasswordCodec &) { s.setLastRunDate(dateFrom(r, c)); }},
        {"last_run_status", Writer::Run,
         [](const cJobSchedule &s, PasswordCodec &) -> Value { return std::int64_t(toInt(s.LastRunStatus())); },
         [](cJobSchedule &s, const SqlStatement &r, int c, PasswordCodec &) { s.setLastRunStatus(enumFrom<LastRunStatus>(r, c)); }},
        {"last_run_message", Writer::Run,
         [](const cJobSchedule &s, PasswordCodec &) -> Value { return s.LastRunMessage(); },
         [](cJobSchedule &s, const SqlStatement &r, int c, PasswordCodec &) { s.setLastRunMessage(r.text(c)); }},
        // job
        JOB_TEXT("job_description", JobDescription, setJobDescription),
        JOB_INT("destination_kind", DestinationKind, setDestinationKind, DestinationKind),
        JOB_INT("method", Method, setMethod, BackupMethod),
        JOB_INT("verify_backup", VerifyBackup, setVerifyBackup, std::uint8_t),
        JOB_INT("self_restore", SelfRestore, setSelfRestore, std::uint8_t),
        JOB_INT("compression_level", CompressionLevel, setCompressionLevel, CompressionLevel),
        JOB_INT("split_code", SplitCode, setSplitCode, SplitCode),
        JOB_TEXT("split_other_size", SplitOtherSize, setSplitOtherSize),
        JOB_INT("split_other_metric", SplitOtherMetric, setSplitOtherMetric, SplitMetric),
        JOB_INT("time_stamp_mode", TimeStampMode, setTimeStampMode, TimeStampMode),
        JOB_INT("keep_versions", KeepVersions, setKeepVersions, std::uint8_t),
        JOB_INT("keep_days", KeepDays, setKeepDays, std::uint8_t),
        JOB_TEXT("ftp_host", FTPHost, setFTPHost),
        JOB_TEXT("ftp_port_num", FTPPortNum, setFTPPortNum),
        JOB_TEXT("ftp_user_id", FTPUserID, setFTPUserID),
        {"ftp_password", Writer::Editor,
         [](const cJobSchedule &s, PasswordCodec &codec) -> Value { return codec.protect(s.Job().FTPPassword()); },
         [](cJobSchedule &s, const SqlStatement &r, int c, PasswordCodec &codec) {
             s.Job().setFTPPassword(codec.reveal(r.text(c), s.Job().JobName()));
         }},
        JOB_TEXT("ftp_folder", FTPFolder, setFTPFolder),
        JOB_INT("rpt_list_backup", RptListBackup, setRptListBackup, std::uint8_t),
        JOB_INT("rpt_list_not_backup", RptListNotBackup, setRptListNotBackup, std::uint8_t),
        JOB_INT("rpt_error", RptError, setRptError, std::uint8_t),
        JOB_INT("rpt_warning", RptWarning, setRptWarning, std::uint8_t),
        JOB_INT("rpt_summary", RptSummary, setRptSummary, std::uint8_t),
        JOB_INT("shadow_copy", ShadowCopy, setShadowCopy, std::uint8_t),
        {"backup_date", Writer::Run,
         [](const cJobSchedule &s, PasswordCodec &) -> Value { return s.Job().BackupDate(); },
         [](cJobSchedule &s, const SqlStatement &r, int c, PasswordCodec &) { s.Job().setBackupDate(r.text(c)); }},
        {"backup_time", Writer::Run,
         [](const cJobSchedule &s, PasswordCodec &) -> Value { return s.Job().BackupTime(); },
         [](cJobSchedule &s, const SqlStatement &r, int c, PasswordCodec &) { s.Job().setBackupTime(r.text(c)); }},
        JOB_INT("encryption_method", EncryptionMethod, setEncryptionMethod, EncryptionMethod),
        {"password", Writer::Editor,
         [](const cJobSchedule &s, PasswordCodec &codec) -> Value { return codec.protect(s.Job().Password()); },
         [](cJobSchedule &s, const SqlStatement &r, int c, PasswordCodec &codec) {
             s.Job().setPassword(codec.reveal(r.text(c), s.Job().JobName()));
         }},
        JOB_TEXT("cd_burner_drive", CDBurnerDrive, setCDBurnerDrive),
        JOB_TEXT("use_packet_writing_software", UsePacketWritingSoftware, setUsePacketWritingSoftware),
        JOB_TEXT("test_before_writing_cd", TestBeforeWritingCD, setTestBeforeWritingCD),
        JOB_TEXT("erase_cd", EraseCD, setEraseCD),
        JOB_TEXT("use_burn", UseBURN, setUseBURN),
        JOB_TEXT("multiple_sessions", MultipleSessions, setMultipleSessions),
        JOB_TEXT("finalize_cd", FinalizeCD, setFinalizeCD),
        JOB_TEXT("destination_path", DestinationPath, setDestinationPath),
    };
    return list;
}

#undef JOB_TEXT
#undef JOB_INT

void bindValue(SqlStatement &statement, int index, const Value &value)
{
    if (const auto *number = std::get_if<std::int64_t>(&value))
        statement.bind(index, *number);
    else if (const auto *text = std::get_if<QString>(&value))
        statement.bind(index, *text);
    else
        statement.bindNull(index);
}

QString columnList()
{
    QStringList names;
    for (const Field &f : fields())
        names << QString::fromLatin1(f.column);
    return names.join(QStringLiteral(", "));
}

void checkNewName(const QString &name)
{
    if (const auto why = JobNameRules::problem(name))
        throw InvalidJobName(QStringLiteral("\"%1\" cannot be a job name. %2").arg(name, *why).toStdString());
}

enum SelectionKind : std::int64_t { Include = 0, Exclude = 1 };

} // namespace

QString cJobStore::DefaultDatabasePath() { return QuorinPaths::dataPath(QStringLiteral("jobs.db")); }

cJobStore::cJobStore() { open(DefaultDatabasePath()); }

cJobStore::cJobStore(const QString &databasePath) { open(databasePath); }

cJobStore::~cJobStore() { sqlite3_close_v2(m_db); }

void cJobStore::open(const QString &databasePath)
{
    const QByteArray path = QFile::encodeName(databasePath);
    const bool existed = QFile::exists(databasePath);
    if (sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr)
        != SQLITE_OK) {
        const QString detail = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw JobStoreError(
            QStringLiteral("The job store %1 cannot be opened (%2).").arg(databasePath, detail).toStdString());
    }
    if (!existed)
        QFile::setPermissions(databasePath, QFile::ReadOwner | QFile::WriteOwner);
    try {
        // Several programs use the store at once: wait for a lock rather than fail.
        sqlite3_busy_timeout(m_db, 15000);
        SqlStatement::exec(m_db, "PRAGMA journal_mode=WAL");
        SqlStatement::exec(m_db, "PRAGMA synchronous=NORMAL");
        migrate();
    } catch (...) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw;
    }
}

void cJobStore::migrate()
{
    {
        SqlStatement version(m_db, "PRAGMA user_version");
        if (version.step() && version.integer(0) == SchemaVersion)
            return;
    }
    SqlTransaction transaction(m_db);
    SqlStatement version(m_db, "PRAGMA user_version");
    const std::int64_t current = version.step() ? version.integer(0) : 0;
    if (current > SchemaVersion)
        throw JobStoreError(QStringLiteral("The job store was written by a newer version of the program (schema %1).")
                                .arg(current)
                                .toStdString());
    if (current == 0) {
        QStringList columns;
        for (const Field &f : fields())
            columns << QString::fromLatin1(f.column);
        const QByteArray jobs =
            QStringLiteral("CREATE TABLE IF NOT EXISTS jobs (name TEXT PRIMARY KEY NOT NULL, %1)").arg(columns.join(QStringLiteral(", "))).toUtf8();
        SqlStatement::exec(m_db, jobs.constData());
        SqlStatement::exec(m_db,
                           "CREATE TABLE IF NOT EXISTS selection (job TEXT NOT NULL, kind INTEGER NOT NULL, "
                           "position INTEGER NOT NULL, entry TEXT NOT NULL, PRIMARY KEY (job, kind, position))");
        SqlStatement::exec(m_db, "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, value TEXT)");
        // Later schema versions add their steps here, each from the version before.
        SqlStatement::exec(m_db, "PRAGMA user_version = 1");
    }
    transaction.commit();
}

bool cJobStore::JobExists(const QString &jobName) const
{
    SqlStatement query(m_db, "SELECT 1 FROM jobs WHERE name = ?1");
    query.bind(1, jobName);
    return query.step();
}

void cJobStore::CopyJob(const QString &sourceName, const QString &newName)
{
    checkNewName(newName);
    SqlTransaction transaction(m_db);
    if (!JobExists(sourceName))
        throw JobStoreError(QStringLiteral("There is no job named \"%1\" to copy.").arg(sourceName).toStdString());
    if (JobExists(newName))
        throw JobStoreError(QStringLiteral("A job named \"%1\" already exists.").arg(newName).toStdString());
    const QString columns = columnList();
    const QByteArray copyJob =
        QStringLiteral("INSERT INTO jobs (name, %1) SELECT ?2, %1 FROM jobs WHERE name = ?1").arg(columns).toUtf8();
    SqlStatement(m_db, copyJob.constData()).bind(1, sourceName).bind(2, newName).run();
    SqlStatement(m_db, "INSERT INTO selection (job, kind, position, entry) "
                       "SELECT ?2, kind, position, entry FROM selection WHERE job = ?1")
        .bind(1, sourceName)
        .bind(2, newName)
        .run();
    transaction.commit();
}

void cJobStore::DeleteJob(const QString &jobName)
{
    SqlTransaction transaction(m_db);
    SqlStatement(m_db, "DELETE FROM selection WHERE job = ?1").bind(1, jobName).run();
    SqlStatement(m_db, "DELETE FROM jobs WHERE name = ?1").bind(1, jobName).run();
    transaction.commit();
}

namespace {

void setDisabledFlag(sqlite3 *db, const QString &jobName, std::int64_t value)
{
    SqlStatement update(db, "UPDATE jobs SET disabled = ?2 WHERE name = ?1");
    update.bind(1, jobName).bind(2, value).run();
    if (sqlite3_changes(db) == 0)
        throw JobStoreError(QStringLiteral("There is no job named \"%1\".").arg(jobName).toStdString());
}

} // namespace

void cJobStore::DisableJobSchedule(const QString &jobName) { setDisabledFlag(m_db, jobName, 1); }

void cJobStore::EnableJobSchedule(const QString &jobName) { setDisabledFlag(m_db, jobName, 0); }

void cJobStore::SaveSchedule(const cJobSchedule &entry, bool fromEditor)
{
    const QString &name = entry.Job().JobName();
    checkNewName(name);
    PasswordCodec codec;
    const auto &list = fields();

    if (!fromEditor) {
        // The engine's save: the last-run record and the run's date and time, nothing else.
        QStringList sets;
        std::vector<const Field *> runFields;
        for (const Field &f : list) {
            if (f.writer == Writer::Run) {
                runFields.push_back(&f);
                sets << QStringLiteral("%1 = ?%2").arg(QString::fromLatin1(f.column)).arg(runFields.size() + 1);
            }
        }
        const QByteArray sql = QStringLiteral("UPDATE jobs SET %1 WHERE name = ?1").arg(sets.join(QStringLiteral(", "))).toUtf8();
        SqlStatement update(m_db, sql.constData());
        update.bind(1, name);
        for (std::size_t i = 0; i < runFields.size(); ++i)
            bindValue(update, int(i) + 2, runFields[i]->get(entry, codec));
        update.run();
        return;
    }

    // The editor's save: insert a new entry whole, or update every field the editor owns.
    QStringList placeholders;
    QStringList updates;
    for (std::size_t i = 0; i < list.size(); ++i) {
        placeholders << QStringLiteral("?%1").arg(i + 2);
        if (list[i].writer == Writer::Editor)
            updates << QStringLiteral("%1 = excluded.%1").arg(QString::fromLatin1(list[i].column));
    }
    const QByteArray sql = QStringLiteral("INSERT INTO jobs (name, %1) VALUES (?1, %2) ON CONFLICT(name) DO UPDATE SET %3")
                               .arg(columnList(), placeholders.join(QStringLiteral(", ")), updates.join(QStringLiteral(", ")))
                               .toUtf8();
    std::vector<Value> values;
    values.reserve(list.size());
    for (const Field &f : list)
        values.push_back(f.get(entry, codec)); // protect passwords before taking the lock

    SqlTransaction transaction(m_db);
    SqlStatement upsert(m_db, sql.constData());
    upsert.bind(1, name);
    for (std::size_t i = 0; i < values.size(); ++i)
        bindValue(upsert, int(i) + 2, values[i]);
    upsert.run();

    // Every editor save stores the selection exactly as it is now.
    SqlStatement(m_db, "DELETE FROM selection WHERE job = ?1").bind(1, name).run();
    SqlStatement insert(m_db, "INSERT INTO selection (job, kind, position, entry) VALUES (?1, ?2, ?3, ?4)");
    const auto storeList = [&](const QStringList &entries, SelectionKind kind) {
        for (qsizetype i = 0; i < entries.size(); ++i) {
            insert.bind(1, name).bind(2, std::int64_t(kind)).bind(3, std::int64_t(i)).bind(4, entries[i]);
            insert.run();
            insert.reset();
        }
    };
    storeList(entry.Job().FileSelection().IncludeEntries(), Include);
    storeList(entry.Job().FileSelection().ExcludeEntries(), Exclude);
    transaction.commit();
}

std::vector<cJobSchedule> cJobStore::load(const QString *onlyName) const
{
    SqlTransaction view(m_db, SqlTransaction::Mode::Read);
    const QByteArray sql = QStringLiteral("SELECT name, %1 FROM jobs%2")
                               .arg(columnList(), onlyName ? QStringLiteral(" WHERE name = ?1") : QString())
                               .toUtf8();
    SqlStatement query(m_db, sql.constData());
    if (onlyName)
        query.bind(1, *onlyName);
    PasswordCodec codec;
    const auto &list = fields();
    std::vector<cJobSchedule> entries;
    while (query.step()) {
        cJobSchedule entry;
        entry.Job().setJobName(query.text(0));
        try {
            for (std::size_t i = 0; i < list.size(); ++i) {
                const int column = int(i) + 1;
                const std::string_view name(list[i].column);
                if (name == "disabled")
                    entry.setDisabled(static_cast<std::uint8_t>(query.integer(column)));
                else if (name == "weekly_days")
                    entry.setWeeklyDaysMask(static_cast<std::uint8_t>(query.integer(column)));
                else
                    list[i].set(entry, query, column, codec);
            }
        } catch (const JobStoreError &error) {
            // One job whose password cannot be read must not take every other job with it:
            // the list leaves it out (and says why in the log); asked for by name it fails.
            if (onlyName)
                throw;
            cErrorReporter::instance().ReportError(true, QString::fromStdString(error.what()),
                                                   QStringLiteral("cJobStore"), QStringLiteral("GetSchedules"), QString());
            continue;
        }
        entries.push_back(std::move(entry));
    }

    const QByteArray selectionSql = QStringLiteral("SELECT job, kind, entry FROM selection%1 ORDER BY job, kind, position")
                                        .arg(onlyName ? QStringLiteral(" WHERE job = ?1") : QString())
                                        .toUtf8();
    SqlStatement selection(m_db, selectionSql.constData());
    if (onlyName)
        selection.bind(1, *onlyName);
    QHash<QString, cJobSchedule *> byName;
    for (cJobSchedule &entry : entries)
        byName.insert(entry.Job().JobName(), &entry);
    while (selection.step()) {
        cJobSchedule *entry = byName.value(selection.text(0));
        if (!entry)
            continue;
        if (selection.integer(1) == Include)
            entry->Job().FileSelection().AddInclude(selection.text(2));
        else
            entry->Job().FileSelection().AddExclude(selection.text(2));
    }
    view.commit();
    return entries;
}

std::optional<cJobSchedule> cJobStore::GetSchedule(const QString &jobName, bool) const
{
    auto entries = load(&jobName);
    if (entries.empty())
        return std::nullopt;
    return std::move(entries.front());
}

std::vector<cJobSchedule> cJobStore::GetSchedules() const
{
    auto entries = load(nullptr);
    std::stable_sort(entries.begin(), entries.end(), [](const cJobSchedule &a, const cJobSchedule &b) {
        const int folded = QString::compare(a.Job().JobName(), b.Job().JobName(), Qt::CaseInsensitive);
        if (folded != 0)
            return folded < 0;
        return a.Job().JobName() < b.Job().JobName();
    });
    return entries;
}

} // namespace quorin
