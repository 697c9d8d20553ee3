#pragma once
// The archive attribute of files, kept in the data folder because Linux files have no such
// bit. One SQLite database ("archive-state.db", WAL mode, busy timeout) is shared by every
// job, as the bit is on the file itself: a file's bit is set when the store has no record of
// it, or when the recorded device, inode, size, modification time and change time differ
// from the file's. The change time catches a program that writes in place and puts the
// modification time back.
// Clearing records the values read when the file was put into the archive, so a file that
// changed while it was being archived keeps its bit.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

struct sqlite3;
struct stat;

namespace quorin::engine {

class ArchiveStateError : public std::runtime_error
{
public:
    explicit ArchiveStateError(const std::string &what) : std::runtime_error(what) {}
};

struct FileStamp
{
    std::int64_t device = 0;
    std::int64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0;
    std::int64_t ctimeNs = 0;

    static FileStamp of(const struct stat &info);
    // std::nullopt when the file cannot be examined (links are followed).
    static std::optional<FileStamp> of(const QString &path);
    bool operator==(const FileStamp &) const = default;
};

class ArchiveStateTable;

class cArchiveState
{
public:
    // The data folder's "archive-state.db". Throws ArchiveStateError.
    cArchiveState();
    explicit cArchiveState(const QString &databasePath);
    ~cArchiveState();
    cArchiveState(const cArchiveState &) = delete;
    cArchiveState &operator=(const cArchiveState &) = delete;

    static QString DefaultDatabasePath();

    // True when the file's archive bit is set. A store that cannot be read counts as "set",
    // so a file is backed up rather than missed.
    bool isArchiveBitSet(const QString &path, const FileStamp &current) const;
    // The same for a path already encoded (NativeName::encode).
    bool isArchiveBitSet(QByteArrayView nativePath, const FileStamp &current) const;
    bool isArchiveBitSet(const QString &path) const;
    // Clears the bits of many files at once (one transaction), each with the values read
    // when it went into the archive. Throws ArchiveStateError.
    void clear(const std::vector<std::pair<QString, FileStamp>> &files);
    // The same for count files told one at a time by file(0) to file(count - 1) (each may be
    // asked for more than once).
    using FileAt = std::function<std::pair<QString, FileStamp>(std::size_t index)>;
    void clear(std::size_t count, const FileAt &file);
    // Reads every record once, so the lookups of a run need no query each. Records that other
    // processes write afterwards are not seen: such a file counts as "set" (it is backed up
    // again), never as cleared, as records only ever describe a file already archived. This
    // object's own clear() keeps the loaded records up to date. A store that cannot be read
    // loads nothing and the lookups query it file by file as before.
    void preload();
    // The same on a thread of its own, so that the caller can go on (list the files) while
    // the records are read; the first lookup or clear() waits for them.
    void preloadInBackground();

    class Statement; // one prepared SQLite statement

private:
    sqlite3 *m_db = nullptr;
    mutable std::unique_ptr<Statement> m_lookup; // prepared once, reused for every file
    // Every record (by encoded path, ArchiveStateTable), or nothing when the store cannot be
    // read or its records cannot be held. letEvents: passes the event queue now and then (on
    // the caller's thread only).
    std::unique_ptr<ArchiveStateTable> readAll(bool letEvents) const;
    // Takes the records of preloadInBackground() once they are read.
    void waitForPreload() const;

    mutable std::unique_ptr<ArchiveStateTable> m_loaded;                  // after preload()
    mutable std::future<std::unique_ptr<ArchiveStateTable>> m_preloading; // while it reads them
};

} // namespace quorin::engine
