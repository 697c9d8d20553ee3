#include "engine/cArchiveState.h"
#include "engine/ArchiveStateTable.h"
#include "core/NativeName.h"
#include "core/PathAt.h"

#include "core/Clock.h"
#include "core/QuorinPaths.h"

#include <QFile>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace quorin::engine {

namespace {

[[noreturn]] void fail(sqlite3 *db, const char *what)
{
    throw ArchiveStateError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}

} // namespace

class cArchiveState::Statement
{
public:
    Statement(sqlite3 *db, const char *sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            fail(db, "Cannot prepare a statement of the archive-state store");
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void bind(int index, const QString &text)
    {
        const QByteArray bytes = NativeName::encode(text);
        sqlite3_bind_blob(m_stmt, index, bytes.constData(), static_cast<int>(bytes.size()),
                          SQLITE_TRANSIENT);
    }
    // The bytes stay the caller's until the next step or reset.
    void bindStatic(int index, QByteArrayView bytes)
    {
        sqlite3_bind_blob(m_stmt, index, bytes.data(), static_cast<int>(bytes.size()),
                          SQLITE_STATIC);
    }
    void bind(int index, std::int64_t value) { sqlite3_bind_int64(m_stmt, index, value); }
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail(m_db, "The archive-state store cannot be read or written");
        return false;
    }
    void reset()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    QByteArray blob(int column) const { return blobView(column).toByteArray(); }
    // Valid until the next step or reset.
    QByteArrayView blobView(int column) const
    {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
        return QByteArrayView(data, sqlite3_column_bytes(m_stmt, column));
    }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

namespace {

void exec(sqlite3 *db, const char *sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db, "The archive-state store cannot be set up");
}

FileStamp stampOf(const cArchiveState::Statement &row, int first)
{
    return FileStamp{row.integer(first), row.integer(first + 1), row.integer(first + 2),
                     row.integer(first + 3), row.integer(first + 4)};
}

bool hasColumn(sqlite3 *db, const char *column)
{
    cArchiveState::Statement info(db, "SELECT name FROM pragma_table_info('archived')");
    while (info.step()) {
        if (info.blob(0) == column)
            return true;
    }
    return false;
}

} // namespace

FileStamp FileStamp::of(const struct stat &info)
{
    FileStamp stamp;
    stamp.device = static_cast<std::int64_t>(info.st_dev);
    stamp.inode = static_cast<std::int64_t>(info.st_ino);
    stamp.size = static_cast<std::int64_t>(info.st_size);
    stamp.mtimeNs =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    stamp.ctimeNs =
        static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec;
    return stamp;
}

std::optional<FileStamp> FileStamp::of(const QString &path)
{
    struct stat info
    {
    };
    // A link stands for itself: its own change, never its target's.
    if (PathAt::lstat(NativeName::encode(path), info) != 0)
        return std::nullopt;
    return of(info);
}

QString cArchiveState::DefaultDatabasePath()
{
    return QuorinPaths::dataPath(QStringLiteral("archive-state.db"));
}

cArchiveState::cArchiveState() : cArchiveState(DefaultDatabasePath())
{}

cArchiveState::cArchiveState(const QString &databasePath)
{
    const QByteArray path = NativeName::encode(databasePath);
    // One thread at a time uses the connection (the preload's, then the caller's once it has
    // waited for it): SQLite need not lock it for every call.
    if (sqlite3_open_v2(path.constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        const std::string why = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        m_db = nullptr;
        throw ArchiveStateError("Cannot open the archive-state store: " + why);
    }
    QFile::setPermissions(databasePath, QFile::ReadOwner | QFile::WriteOwner);
    sqlite3_busy_timeout(m_db, 15000);
    try {
        exec(m_db, "PRAGMA journal_mode=WAL");
        exec(m_db, "CREATE TABLE IF NOT EXISTS archived ("
                   " path BLOB PRIMARY KEY, device INTEGER NOT NULL, inode INTEGER NOT NULL,"
                   " size INTEGER NOT NULL, mtime_ns INTEGER NOT NULL, ctime_ns INTEGER NOT NULL "
                   "DEFAULT 0)");
        // A store written before change times were kept: its records hold none, so each file
        // is taken once more and recorded with its change time.
        if (!hasColumn(m_db, "ctime_ns"))
            exec(m_db, "ALTER TABLE archived ADD COLUMN ctime_ns INTEGER NOT NULL DEFAULT 0");
    } catch (...) {
        sqlite3_close(m_db);
        m_db = nullptr;
        throw;
    }
}

cArchiveState::~cArchiveState()
{
    waitForPreload();
    m_lookup.reset();
    sqlite3_close(m_db);
}

std::unique_ptr<ArchiveStateTable> cArchiveState::readAll(bool letEvents) const
{
    try {
        std::size_t count = 0;
        {
            Statement rows(m_db, "SELECT count(*) FROM archived");
            if (rows.step())
                count = static_cast<std::size_t>(rows.integer(0));
        }
        auto records = std::make_unique<ArchiveStateTable>(count);
        Statement query(m_db, "SELECT path, device, inode, size, mtime_ns, ctime_ns FROM archived");
        for (int row = 1; query.step(); ++row) {
            if (!records->insert(query.blobView(0), stampOf(query, 1)))
                return nullptr; // too large to hold: the store answers each file
            if (letEvents && row % 20000 == 0)
                letEventsThrough(); // a store of many jobs' files takes a while
        }
        records->finish();
        return records;
    } catch (const ArchiveStateError &) {
        return nullptr;
    }
}

void cArchiveState::preload()
{
    waitForPreload();
    m_loaded = readAll(true);
}

void cArchiveState::preloadInBackground()
{
    waitForPreload();
    m_loaded.reset();
    // The connection is used by that thread alone until waitForPreload() takes the result.
    m_preloading = std::async(std::launch::async, [this] { return readAll(false); });
}

void cArchiveState::waitForPreload() const
{
    if (m_preloading.valid())
        m_loaded = m_preloading.get();
}

bool cArchiveState::isArchiveBitSet(const QString &path, const FileStamp &current) const
{
    const QByteArray native = NativeName::encode(path);
    return isArchiveBitSet(QByteArrayView(native), current);
}

bool cArchiveState::isArchiveBitSet(QByteArrayView nativePath, const FileStamp &current) const
{
    waitForPreload();
    if (m_loaded) {
        const std::optional<FileStamp> recorded = m_loaded->find(nativePath);
        return !recorded || !(*recorded == current);
    }
    try {
        if (!m_lookup)
            m_lookup = std::make_unique<Statement>(
                m_db,
                "SELECT device, inode, size, mtime_ns, ctime_ns FROM archived WHERE path = ?1");
        Statement &query = *m_lookup;
        query.bindStatic(1, nativePath);
        const bool found = query.step();
        const FileStamp recorded = found ? stampOf(query, 0) : FileStamp{};
        query.reset();
        return !found || !(recorded == current);
    } catch (const ArchiveStateError &) {
        if (m_lookup)
            m_lookup->reset();
        return true;
    }
}

bool cArchiveState::isArchiveBitSet(const QString &path) const
{
    const auto stamp = FileStamp::of(path);
    return !stamp || isArchiveBitSet(path, *stamp);
}

void cArchiveState::clear(const std::vector<std::pair<QString, FileStamp>> &files)
{
    clear(files.size(), [&files](std::size_t index) { return files[index]; });
}

void cArchiveState::clear(std::size_t count, const FileAt &file)
{
    // Records loaded with these very values are not written again: a tree that has not changed
    // since its last backup costs no write at the end of a run.
    // Without records loaded every file is written: the files are not listed again for that.
    waitForPreload();
    // Loaded records, where there are any, spare a write of the files they hold.
    const bool compare = m_loaded && m_loaded->size() > 0;
    std::vector<std::uint32_t> changed;
    QByteArray native;
    if (compare) {
        for (std::size_t index = 0; index < count; ++index) {
            const auto [path, stamp] = file(index);
            native.clear();
            NativeName::appendEncoded(native, path);
            const std::optional<FileStamp> recorded = m_loaded->find(native);
            if (!recorded || *recorded != stamp)
                changed.push_back(static_cast<std::uint32_t>(index));
        }
    }
    const std::size_t toWrite = compare ? changed.size() : count;
    if (toWrite == 0)
        return;
    const auto fileToWrite = [&](std::size_t at) {
        return file(compare ? std::size_t{changed[at]} : at);
    };
    exec(m_db, "BEGIN IMMEDIATE");
    try {
        // Rows go in RowsAtOnce to a statement: one step stores them all, in their order (a
        // later row of the same path updates the earlier, as one row at a time would).
        constexpr std::size_t RowsAtOnce = 64;
        const auto upsertOf = [this](std::size_t rows) {
            std::string sql = "INSERT INTO archived (path, device, inode, size, mtime_ns, ctime_ns)"
                              " VALUES ";
            for (std::size_t row = 0; row < rows; ++row)
                sql += row == 0 ? "(?,?,?,?,?,?)" : ",(?,?,?,?,?,?)";
            sql += " ON CONFLICT(path) DO UPDATE SET device = excluded.device,"
                   " inode = excluded.inode, size = excluded.size,"
                   " mtime_ns = excluded.mtime_ns, ctime_ns = excluded.ctime_ns";
            return std::make_unique<cArchiveState::Statement>(m_db, sql.c_str());
        };
        std::unique_ptr<cArchiveState::Statement> many;
        std::unique_ptr<cArchiveState::Statement> one;
        // The bound paths' bytes, which the statement refers to until its step.
        std::vector<QByteArray> natives(std::min(RowsAtOnce, toWrite));
        for (std::size_t first = 0; first < toWrite;) {
            const std::size_t rows = toWrite - first >= RowsAtOnce ? RowsAtOnce : 1;
            std::unique_ptr<cArchiveState::Statement> &made = rows == 1 ? one : many;
            if (!made)
                made = upsertOf(rows);
            cArchiveState::Statement &upsert = *made;
            for (std::size_t row = 0; row < rows; ++row) {
                const auto [path, stamp] = fileToWrite(first + row);
                QByteArray &native = natives[row];
                native.clear();
                NativeName::appendEncoded(native, path);
                const int column = static_cast<int>(row) * 6;
                upsert.bindStatic(column + 1, native);
                upsert.bind(column + 2, stamp.device);
                upsert.bind(column + 3, stamp.inode);
                upsert.bind(column + 4, stamp.size);
                upsert.bind(column + 5, stamp.mtimeNs);
                upsert.bind(column + 6, stamp.ctimeNs);
            }
            upsert.step();
            upsert.reset();
            first += rows;
        }
        exec(m_db, "COMMIT");
        // The records loaded no longer hold: they go (a run asks nothing more at its end,
        // and growing them by every file stored would take as much again), and any later
        // question is answered by the store itself.
        m_loaded.reset();
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

} // namespace quorin::engine
