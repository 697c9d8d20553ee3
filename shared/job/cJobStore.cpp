/*
 * Keeps every job's schedule entry in one SQLite database: a jobs table with a row per job name
 * and the columns that columnList gives, and a selection table holding each job's include and
 * exclude entries in order. The constructor brings the schema up to SchemaVersion before any other
 * call. Saves turn an entry into one Value per field and bind them into statements built from the
 * field list. Loads read them back through RowReader, which range-checks values and gathers
 * problems. Changes of several steps run in an SqlTransaction and take effect only at commit.
 */
#include "job/cJobStore.h"

#include "job/JobStoreFields.h"

#include "core/JobNameRules.h"
#include "core/QuorinPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <sqlite3.h>

#include <algorithm>
#include <string_view>

namespace quorin {

using namespace JobStoreFields;

namespace {

void bindValue(SqlStatement &statement, int index, const Value &value)
{
    // KeepStored binds an empty string, but the upsert leaves that column out of its update list,
    // so an existing row keeps its text.
    if (const auto *number = std::get_if<std::int64_t>(&value))
        statement.bind(index, *number);
    else if (const auto *text = std::get_if<QString>(&value))
        statement.bind(index, *text);
    else if (std::holds_alternative<KeepStored>(value))
        statement.bind(index, QString()); // only a new row takes it: it had nothing stored
    else
        statement.bindNull(index);
}

// Needs no database, so callers run it before taking a transaction.
void checkNewName(const QString &name)
{
    if (const auto why = JobNameRules::problem(name))
        throw InvalidJobName(
            QStringLiteral("\"%1\" cannot be a job name. %2").arg(name, *why).toStdString());
}

JobStoreError storeError(const QString &text)
{
    return JobStoreError(text.toStdString());
}

enum SelectionKind : std::int64_t { Include = 0, Exclude = 1 };

// IF NOT EXISTS lets a store made without a version stamp pass through without error.
void createTables(sqlite3 *db)
{
    const QByteArray jobs =
        QStringLiteral("CREATE TABLE IF NOT EXISTS jobs (name TEXT PRIMARY KEY NOT NULL, %1)")
            .arg(columnList())
            .toUtf8();
    SqlStatement::exec(db, jobs.constData());
    // The position column orders each list; the key allows one entry per job, kind and position.
    SqlStatement::exec(
        db, "CREATE TABLE IF NOT EXISTS selection (job TEXT NOT NULL, kind INTEGER NOT NULL, "
            "position INTEGER NOT NULL, entry TEXT NOT NULL, PRIMARY KEY (job, kind, position))");
    SqlStatement::exec(
        db, "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, value TEXT)");
}

// Schema 1 kept the run-once date as a moment in milliseconds, which reads back as another day
// in another time zone; from 2 on it is the calendar date it stood for where it was saved.
void runOnceDatesToCalendarDates(sqlite3 *db)
{
    // Only rows still holding an integer are touched, so a date already stored as text is left as
    // it is.
    SqlStatement query(
        db, "SELECT name, date_run_at_once FROM jobs WHERE typeof(date_run_at_once) = 'integer'");
    SqlStatement update(db, "UPDATE jobs SET date_run_at_once = ?2 WHERE name = ?1");
    while (query.step()) {
        // The statement is reset after each run so it can be bound again for the next row.
        update.bind(1, query.text(0)).bind(2, storedDate(query, 1).toString(Qt::ISODate));
        update.run();
        update.reset();
    }
}

// Schema 3 added the last-run reason; a store that has the column already keeps it.
void addLastRunReason(sqlite3 *db)
{
    SqlStatement columns(db, "PRAGMA table_info(jobs)");
    while (columns.step()) {
        // Column 1 of table_info is the column name.
        if (columns.text(1) == QLatin1String("last_run_reason"))
            return;
    }
    SqlStatement::exec(db, "ALTER TABLE jobs ADD COLUMN last_run_reason TEXT");
}

// The user-facing sentence for a job whose passwords cannot be read.
QString unreadableReason(const QStringList &problems)
{
    return problems.join(QLatin1Char(' ')) +
           QStringLiteral(" Type the password again in the job editor and save the job.");
}

// A file of a job's history is renamed only onto a free name, never over another file.
bool renameFile(const QString &from, const QString &to)
{
    // QFile::rename fails instead of replacing an existing file.
    return QFile::rename(from, to);
}

void undoMoves(const std::vector<cJobStore::FileMove> &done)
{
    // Moves are undone newest first, the reverse of the order they were made.
    for (auto it = done.rbegin(); it != done.rend(); ++it)
        renameFile(it->to, it->from);
}

} // namespace

QString cJobStore::DefaultDatabasePath()
{
    return QuorinPaths::dataPath(QStringLiteral("jobs.db"));
}

cJobStore::cJobStore() : cJobStore(DefaultDatabasePath())
{}

cJobStore::cJobStore(const QString &databasePath) : m_db(databasePath)
{
    migrate();
}

void cJobStore::migrate()
{
    {
        // A store already current is opened without taking a write transaction.
        SqlStatement version(handle(), "PRAGMA user_version");
        if (version.step() && version.integer(0) == SchemaVersion)
            return;
    }
    SqlTransaction transaction(handle());
    // The version is read again inside the transaction, since another process may have migrated
    // the store since the first check.
    SqlStatement version(handle(), "PRAGMA user_version");
    const std::int64_t current = version.step() ? version.integer(0) : 0;
    if (current > SchemaVersion)
        throw storeError(
            QStringLiteral(
                "The job store was written by a newer version of the program (schema %1).")
                .arg(current));
    // Each step goes from the version before it to its own.
    if (current == 0)
        createTables(handle());
    // A store at version 1 runs both this step and the next, going 1 to 2 to 3.
    if (current == 1)
        runOnceDatesToCalendarDates(handle());
    if (current == 1 || current == 2)
        addLastRunReason(handle());
    // A fresh store (version 0) only gets createTables and is then stamped with the current
    // version.
    const QByteArray setVersion =
        QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion).toUtf8();
    SqlStatement::exec(handle(), setVersion.constData());
    transaction.commit();
}

bool cJobStore::JobExists(const QString &jobName) const
{
    // A name matches only when it is equal as written, so "Daily" and "daily" are two jobs.
    SqlStatement query(handle(), "SELECT 1 FROM jobs WHERE name = ?1");
    query.bind(1, jobName);
    return query.step();
}

void cJobStore::checkSourceAndNewName(const QString &sourceName, const QString &newName,
                                      const char *operation) const
{
    // Both checks run inside the caller's transaction, so they and the writes that follow see the
    // same store.
    if (!JobExists(sourceName))
        throw storeError(QStringLiteral("There is no job named \"%1\" to %2.")
                             .arg(sourceName, QString::fromLatin1(operation)));
    if (JobExists(newName))
        throw storeError(QStringLiteral("A job named \"%1\" already exists.").arg(newName));
}

void cJobStore::CopyJob(const QString &sourceName, const QString &newName)
{
    checkNewName(newName);
    SqlTransaction transaction(handle());
    checkSourceAndNewName(sourceName, newName, "copy");
    const QString columns = columnList();
    // For example, with columns "a, b" this reads INSERT INTO jobs (name, a, b) SELECT ?2, a, b
    // FROM jobs WHERE name = ?1: every stored value, Disabled included, goes to the new name.
    const QByteArray copyJob =
        QStringLiteral("INSERT INTO jobs (name, %1) SELECT ?2, %1 FROM jobs WHERE name = ?1")
            .arg(columns)
            .toUtf8();
    SqlStatement(handle(), copyJob.constData()).bind(1, sourceName).bind(2, newName).run();
    // The copy has not run yet: it starts without the source's last-run record.
    SqlStatement(handle(), "UPDATE jobs SET last_run_date = NULL, last_run_status = 0, "
                           "last_run_message = '', last_run_reason = '' WHERE name = ?1")
        .bind(1, newName)
        .run();
    // Both lists are copied with their kinds and positions, so the copy keeps their order.
    SqlStatement(handle(), "INSERT INTO selection (job, kind, position, entry) "
                           "SELECT ?2, kind, position, entry FROM selection WHERE job = ?1")
        .bind(1, sourceName)
        .bind(2, newName)
        .run();
    transaction.commit();
}

void cJobStore::RenameJob(const QString &oldName, const QString &newName,
                          const std::vector<FileMove> &history)
{
    checkNewName(newName);
    SqlTransaction transaction(handle());
    checkSourceAndNewName(oldName, newName, "rename");
    for (const FileMove &move : history) {
        // QFileInfo::exists follows links and reports false for a broken one, so isSymLink catches
        // a dangling link in the way.
        if (QFileInfo::exists(move.to) || QFileInfo(move.to).isSymLink())
            throw storeError(
                QStringLiteral("The job cannot be renamed: %1 is in the way.").arg(move.to));
    }
    // The table rows are renamed before any file moves. A failure after this point throws without
    // reaching commit.
    SqlStatement(handle(), "UPDATE jobs SET name = ?2 WHERE name = ?1")
        .bind(1, oldName)
        .bind(2, newName)
        .run();
    SqlStatement(handle(), "UPDATE selection SET job = ?2 WHERE job = ?1")
        .bind(1, oldName)
        .bind(2, newName)
        .run();

    // Records the moves made so far, so that a failure can put them back.
    std::vector<FileMove> done;
    for (const FileMove &move : history) {
        if (!QFileInfo::exists(move.from))
            continue; // deleted since it was listed (a cleared report, a set retention removed)
        if (!renameFile(move.from, move.to)) {
            undoMoves(done);
            throw storeError(
                QStringLiteral("The job cannot be renamed: %1 cannot be renamed to %2.")
                    .arg(move.from, move.to));
        }
        done.push_back(move);
    }
    // If the commit itself fails, the files go back too, so files and entry keep the old name
    // together.
    try {
        transaction.commit();
    } catch (...) {
        undoMoves(done);
        throw;
    }
}

void cJobStore::DeleteJob(const QString &jobName)
{
    SqlTransaction transaction(handle());
    // An unknown name deletes no rows and raises no error.
    SqlStatement(handle(), "DELETE FROM selection WHERE job = ?1").bind(1, jobName).run();
    SqlStatement(handle(), "DELETE FROM jobs WHERE name = ?1").bind(1, jobName).run();
    transaction.commit();
}

namespace {

void setDisabledFlag(sqlite3 *db, const QString &jobName, std::int64_t value)
{
    SqlStatement update(db, "UPDATE jobs SET disabled = ?2 WHERE name = ?1");
    update.bind(1, jobName).bind(2, value).run();
    // SQLite counts each matched row even when the value does not change, so disabling a job that
    // is already disabled does not throw.
    if (sqlite3_changes(db) == 0)
        throw storeError(QStringLiteral("There is no job named \"%1\".").arg(jobName));
}

} // namespace

void cJobStore::DisableJobSchedule(const QString &jobName)
{
    setDisabledFlag(handle(), jobName, 1);
}

void cJobStore::EnableJobSchedule(const QString &jobName)
{
    setDisabledFlag(handle(), jobName, 0);
}

void cJobStore::AddSchedule(const cJobSchedule &entry)
{
    // With onlyNew, the name is checked inside the same transaction as the insert.
    saveFromEditor(entry, true);
}

void cJobStore::SaveSchedule(const cJobSchedule &entry, bool fromEditor)
{
    if (fromEditor) {
        saveFromEditor(entry, false);
        return;
    }
    const QString &name = entry.Job().JobName();
    // The engine's save also checks the name before writing.
    checkNewName(name);
    PasswordCodec codec(handle());
    const auto &list = fields();

    // The engine's save: the last-run record and the run's date and time, nothing else.
    QStringList sets;
    std::vector<const Field *> runFields;
    // Placeholders start at ?2 because ?1 is the name: the first run field gets runFields.size() +
    // 1 = 2.
    for (const Field &f : list) {
        if (f.writer == Writer::Run) {
            runFields.push_back(&f);
            sets << QStringLiteral("%1 = ?%2")
                        .arg(QString::fromLatin1(f.column))
                        .arg(runFields.size() + 1);
        }
    }
    const QByteArray sql = QStringLiteral("UPDATE jobs SET %1 WHERE name = ?1")
                               .arg(sets.join(QStringLiteral(", ")))
                               .toUtf8();
    SqlStatement update(handle(), sql.constData());
    update.bind(1, name);
    for (std::size_t i = 0; i < runFields.size(); ++i)
        bindValue(update, int(i) + 2, runFields[i]->get(entry, codec));
    // No transaction and no existence check: a name that is no longer stored updates no rows, and
    // nothing is written.
    update.run();
}

void cJobStore::saveFromEditor(const cJobSchedule &entry, bool onlyNew)
{
    const QString &name = entry.Job().JobName();
    checkNewName(name);
    PasswordCodec codec(handle());
    const auto &list = fields();

    // The editor's save: insert a new entry whole, or update every field the editor owns.
    // Passwords are protected before the lock is taken; a password that could not be read and
    // was not typed again keeps its stored text.
    std::vector<Value> values;
    // Every field's value is made before the transaction is opened.
    values.reserve(list.size());
    for (const Field &f : list)
        values.push_back(f.get(entry, codec));
    QStringList placeholders;
    QStringList updates;
    // Placeholder ?i+2 matches column i of columnList, because ?1 is the name.
    for (std::size_t i = 0; i < list.size(); ++i) {
        placeholders << QStringLiteral("?%1").arg(i + 2);
        // Only fields the editor writes go into the update part; other fields are set only when a
        // new row is inserted. excluded.column is the value the insert would have stored.
        if (list[i].writer == Writer::Editor && !std::holds_alternative<KeepStored>(values[i]))
            updates << QStringLiteral("%1 = excluded.%1").arg(QString::fromLatin1(list[i].column));
    }
    const QByteArray sql =
        QStringLiteral(
            "INSERT INTO jobs (name, %1) VALUES (?1, %2) ON CONFLICT(name) DO UPDATE SET %3")
            .arg(columnList(), placeholders.join(QStringLiteral(", ")),
                 updates.join(QStringLiteral(", ")))
            .toUtf8();

    SqlTransaction transaction(handle());
    // Checked inside the transaction, so another process cannot take the name between the check
    // and the insert.
    if (onlyNew && JobExists(name))
        throw storeError(QStringLiteral("A job named \"%1\" already exists.").arg(name));
    SqlStatement upsert(handle(), sql.constData());
    upsert.bind(1, name);
    for (std::size_t i = 0; i < values.size(); ++i)
        bindValue(upsert, int(i) + 2, values[i]);
    upsert.run();

    // Every editor save stores the selection exactly as it is now.
    SqlStatement(handle(), "DELETE FROM selection WHERE job = ?1").bind(1, name).run();
    // One prepared statement is reused for every row of both lists, reset after each run.
    SqlStatement insert(
        handle(), "INSERT INTO selection (job, kind, position, entry) VALUES (?1, ?2, ?3, ?4)");
    const auto storeList = [&](const QStringList &entries, SelectionKind kind) {
        // The index becomes the position, so the lists read back in the order they had.
        for (qsizetype i = 0; i < entries.size(); ++i) {
            insert.bind(1, name)
                .bind(2, std::int64_t(kind))
                .bind(3, std::int64_t(i))
                .bind(4, entries[i]);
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
    // A read transaction makes the jobs rows and the selection rows come from the same state of
    // the store.
    SqlTransaction view(handle(), SqlTransaction::Mode::Read);
    const QByteArray sql =
        QStringLiteral("SELECT name, %1 FROM jobs%2")
            .arg(columnList(), onlyName ? QStringLiteral(" WHERE name = ?1") : QString())
            .toUtf8();
    SqlStatement query(handle(), sql.constData());
    if (onlyName)
        query.bind(1, *onlyName);
    PasswordCodec codec(handle());
    const auto &list = fields();
    std::vector<cJobSchedule> entries;
    while (query.step()) {
        cJobSchedule entry;
        entry.Job().setJobName(query.text(0));
        RowReader reader(query, codec);
        for (std::size_t i = 0; i < list.size(); ++i) {
            // Column 0 is the name, so field i is read from column i + 1.
            reader.moveTo(int(i) + 1, list[i].column);
            const std::string_view name(list[i].column);
            // These two go through cJobSchedule's private setters. The current value is the
            // fallback, so a stored value out of range leaves the initial value in place.
            if (name == "disabled")
                entry.setDisabled(reader.number(0, 255, entry.Disabled()));
            else if (name == "weekly_days")
                entry.setWeeklyDaysMask(reader.dayMask(entry.WeeklyDays()));
            else
                list[i].set(entry, reader);
        }
        // Each password column is flagged on its own; the reason joins every password problem into
        // one sentence.
        if (!reader.unreadablePasswords.isEmpty())
            entry.Job().markPasswordsUnreadable(
                reader.unreadablePasswords.contains(QLatin1String("password")),
                reader.unreadablePasswords.contains(QLatin1String("ftp_password")),
                unreadableReason(reader.passwordProblems));
        // Problems that involve several fields are added to the single-field ones before the entry
        // keeps the list.
        checkAcrossFields(entry, reader.problems);
        entry.setStoredValueProblems(reader.problems);
        entries.push_back(std::move(entry));
    }

    // Ordered by position, so AddInclude and AddExclude rebuild each list in its stored order.
    const QByteArray selectionSql =
        QStringLiteral("SELECT job, kind, entry FROM selection%1 ORDER BY job, kind, position")
            .arg(onlyName ? QStringLiteral(" WHERE job = ?1") : QString())
            .toUtf8();
    SqlStatement selection(handle(), selectionSql.constData());
    if (onlyName)
        selection.bind(1, *onlyName);
    // The pointers stay valid because the entries vector is not changed after this.
    QHash<QString, cJobSchedule *> byName;
    for (cJobSchedule &entry : entries)
        byName.insert(entry.Job().JobName(), &entry);
    while (selection.step()) {
        cJobSchedule *entry = byName.value(selection.text(0));
        // Selection rows whose job has no row in jobs are passed over.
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
    // The flag is ignored; the job is always loaded with its entry.
    auto entries = load(&jobName);
    if (entries.empty())
        return std::nullopt;
    return std::move(entries.front());
}

std::vector<cJobSchedule> cJobStore::GetSchedules() const
{
    auto entries = load(nullptr);
    // Case-insensitive order first, then exact order for names equal apart from case: "alpha",
    // "Beta", "beta" — "Beta" comes before "beta" because 'B' sorts before 'b'.
    std::stable_sort(
        entries.begin(), entries.end(), [](const cJobSchedule &a, const cJobSchedule &b) {
            const int folded =
                QString::compare(a.Job().JobName(), b.Job().JobName(), Qt::CaseInsensitive);
            if (folded != 0)
                return folded < 0;
            return a.Job().JobName() < b.Job().JobName();
        });
    return entries;
}

int cJobStore::ForgetUnreadablePasswords()
{
    // The codec is made before the transaction starts, as in the saves.
    PasswordCodec codec(handle());
    SqlTransaction transaction(handle());
    int given = 0;
    // Each password column is handled in turn, and a job with both passwords unreadable counts
    // twice.
    for (const char *column : {"password", "ftp_password"}) {
        const QByteArray select =
            QStringLiteral("SELECT name, %1 FROM jobs").arg(QString::fromLatin1(column)).toUtf8();
        const QByteArray update = QStringLiteral("UPDATE jobs SET %1 = ?2 WHERE name = ?1")
                                      .arg(QString::fromLatin1(column))
                                      .toUtf8();
        QStringList unreadable;
        SqlStatement query(handle(), select.constData());
        // All names are gathered before any update, so the table is not written while this query
        // is still stepping over it.
        while (query.step()) {
            const QString stored = query.text(1);
            // Text that is not protected is left alone; only protected text the key cannot read is
            // given up.
            if (SecretBox::isProtected(stored) && !codec.readable(stored))
                unreadable << query.text(0);
        }
        SqlStatement giveUp(handle(), update.constData());
        for (const QString &name : unreadable) {
            giveUp.bind(1, name).bind(2, GivenUpPassword);
            giveUp.run();
            giveUp.reset();
        }
        given += int(unreadable.size());
    }
    transaction.commit();
    // Counts passwords, not jobs.
    return given;
}

} // namespace quorin
