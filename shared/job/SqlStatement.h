#pragma once
// A prepared SQLite statement with bound parameters (never text pasted into SQL), and the
// few database helpers the library shares. Internal to qorJob. Every failure throws
// JobStoreError.

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace quorin {

// An open database connection, closed when the holder goes.
class SqlDatabase
{
public:
    // Opens (creating when missing) the database file, read and write, in WAL mode with a
    // busy timeout.
    explicit SqlDatabase(const QString &path);
    sqlite3 *get() const { return m_db.get(); }

private:
    struct Close
    {
        void operator()(sqlite3 *db) const;
    };
    std::unique_ptr<sqlite3, Close> m_db;
};

class SqlStatement
{
public:
    SqlStatement(sqlite3 *db, const char *sql);
    ~SqlStatement();
    SqlStatement(const SqlStatement &) = delete;
    SqlStatement &operator=(const SqlStatement &) = delete;

    // Parameters are numbered from 1.
    SqlStatement &bind(int index, const QString &text);
    SqlStatement &bind(int index, std::int64_t value);
    SqlStatement &bindNull(int index);
    SqlStatement &bind(int index, const std::optional<std::int64_t> &value);

    // True while a row is there; throws JobStoreError on failure.
    bool step();
    // Runs a statement that returns no rows.
    void run();
    // Makes the statement ready to run again with new parameters.
    void reset();

    QString text(int column) const;
    std::int64_t integer(int column) const;
    bool isNull(int column) const;
    bool isInteger(int column) const;
    // The column's value when it is a whole number (also written as text or as a real number
    // without a fraction); std::nullopt for anything else, NULL included.
    std::optional<std::int64_t> exactInteger(int column) const;

    // Runs SQL without parameters (schema, pragmas, transactions).
    static void exec(sqlite3 *db, const char *sql);
    [[noreturn]] static void fail(sqlite3 *db, const QString &what);

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

// A transaction: Write takes the write lock at once (BEGIN IMMEDIATE), Read gives one
// consistent view of the database. Rolled back unless commit() was called.
class SqlTransaction
{
public:
    enum class Mode { Read, Write };
    explicit SqlTransaction(sqlite3 *db, Mode mode = Mode::Write);
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction &) = delete;
    SqlTransaction &operator=(const SqlTransaction &) = delete;
    void commit();

private:
    sqlite3 *m_db;
    bool m_open = true;
};

} // namespace quorin
