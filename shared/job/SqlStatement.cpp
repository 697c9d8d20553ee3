/*
 * Wraps the SQLite C API. SqlDatabase opens and sets up one connection, SqlStatement prepares,
 * binds, steps and reads a single statement, and SqlTransaction brackets work between BEGIN and
 * COMMIT. Failures are turned into JobStoreError carrying SQLite's own message, either through
 * fail or through exec. Statements and transactions keep the raw connection pointer, so the
 * SqlDatabase must outlive them.
 */
#include "job/SqlStatement.h"

#include "job/JobStoreError.h"

#include <QFile>

#include <sqlite3.h>

#include <cmath>

namespace quorin {

void SqlDatabase::Close::operator()(sqlite3 *db) const
{
    sqlite3_close_v2(db);
}

SqlDatabase::SqlDatabase(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // This is checked before opening, because the open creates the file; only a newly made file is
    // restricted to its owner.
    const bool existed = QFile::exists(path);
    sqlite3 *db = nullptr;
    const int opened = sqlite3_open_v2(
        native.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
        nullptr);
    // SQLite can hand back a handle even when opening fails, and that handle still has to be
    // closed.
    m_db.reset(db); // closed by the holder whatever happens next
    if (opened != SQLITE_OK) {
        const QString detail =
            db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        throw JobStoreError(QStringLiteral("The job store %1 cannot be opened (%2).")
                                .arg(path, detail)
                                .toStdString());
    }
    if (!existed)
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    // Several programs use the store at once: wait for a lock rather than fail.
    sqlite3_busy_timeout(db, 15000);
    // WAL lets readers go on while one program writes; NORMAL syncs less often and relies on WAL
    // for consistency.
    SqlStatement::exec(db, "PRAGMA journal_mode=WAL");
    SqlStatement::exec(db, "PRAGMA synchronous=NORMAL");
}

void SqlStatement::fail(sqlite3 *db, const QString &what)
{
    const QString detail =
        db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("no database");
    throw JobStoreError(QStringLiteral("%1 (%2)").arg(what, detail).toStdString());
}

SqlStatement::SqlStatement(sqlite3 *db, const char *sql) : m_db(db)
{
    if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
        fail(db, QStringLiteral("The job store cannot prepare a query"));
}

SqlStatement::~SqlStatement()
{
    sqlite3_finalize(m_stmt);
}

SqlStatement &SqlStatement::bind(int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since utf8 is destroyed when this returns.
    if (sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        fail(m_db, QStringLiteral("The job store cannot bind a value"));
    return *this;
}

SqlStatement &SqlStatement::bind(int index, std::int64_t value)
{
    if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
        fail(m_db, QStringLiteral("The job store cannot bind a value"));
    return *this;
}

SqlStatement &SqlStatement::bindNull(int index)
{
    if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK)
        fail(m_db, QStringLiteral("The job store cannot bind a value"));
    return *this;
}

SqlStatement &SqlStatement::bind(int index, const std::optional<std::int64_t> &value)
{
    return value ? bind(index, *value) : bindNull(index);
}

bool SqlStatement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // fail never returns, so this path needs no return value.
    fail(m_db, QStringLiteral("The job store cannot run a query"));
}

void SqlStatement::run()
{
    while (step()) {
    }
}

void SqlStatement::reset()
{
    // Clearing the bindings after the reset makes any parameter not bound again run as NULL.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

QString SqlStatement::text(int column) const
{
    // The text is fetched before the byte count, so the count measures the UTF-8 form. A NULL
    // column yields a null pointer and so an empty string.
    const auto *chars = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    if (!chars)
        return {};
    return QString::fromUtf8(chars, sqlite3_column_bytes(m_stmt, column));
}

std::int64_t SqlStatement::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

bool SqlStatement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

bool SqlStatement::isInteger(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_INTEGER;
}

std::optional<std::int64_t> SqlStatement::exactInteger(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return integer(column);
    case SQLITE_FLOAT: {
        const double value = sqlite3_column_double(m_stmt, column);
        // The limit stays below 2^53, where every whole double is exact: 3.0 gives 3, while 3.5
        // and 1e16 give nothing.
        if (std::trunc(value) == value && std::abs(value) < 9.0e15)
            return static_cast<std::int64_t>(value);
        return std::nullopt;
    }
    case SQLITE_TEXT: {
        bool ok = false;
        const qlonglong value = text(column).toLongLong(&ok);
        return ok ? std::optional<std::int64_t>(value) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

void SqlStatement::exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : "unknown error");
        // The message is copied before SQLite's buffer is freed; error may be null, which is why
        // there is a fallback text above.
        sqlite3_free(error);
        throw JobStoreError(QStringLiteral("The job store failed (%1)").arg(message).toStdString());
    }
}

SqlTransaction::SqlTransaction(sqlite3 *db, Mode mode) : m_db(db)
{
    // IMMEDIATE takes the write lock now, under the busy timeout, rather than trying to upgrade at
    // the first write.
    SqlStatement::exec(db, mode == Mode::Write ? "BEGIN IMMEDIATE" : "BEGIN");
}

SqlTransaction::~SqlTransaction()
{
    // The result is ignored, so the destructor cannot throw.
    if (m_open)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqlTransaction::commit()
{
    SqlStatement::exec(m_db, "COMMIT");
    // This is cleared only after COMMIT succeeds; if exec throws, the destructor still rolls back.
    m_open = false;
}

} // namespace quorin
