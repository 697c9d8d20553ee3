#pragma once
// What the writer tells its caller while it writes an archive. Every method is called on
// the thread that called ZipWriter::run(), one at a time, in the order of the files;
// a handler may call ZipWriter::abort(). An exception thrown by a handler ends run() with it.
// Every event about a file carries its input: the file's place in the list given to run()
// (the order of ZipWriter::addFile), so that a handler finds its own record of the file by it.

#include <QString>

#include <cstddef>
#include <cstdint>

struct stat;

namespace quorin::zip {

// Reasons for skipping a file. 1, 6 and 104 carry meaning for the engine.
enum class SkipReason : std::int32_t {
    Excluded = 1,
    RequiredAttributeMissing = 6,
    CannotRead = 104,
    NotARegularFile = 105,
    NameTooLong = 106, // its entry name (a folder's "/" included) passes 65,535 bytes
};

QString describe(SkipReason reason);

enum class ZipWarning : std::int32_t {
    FileChangedWhileRead = 1, // once read, the file was not the one looked at: another size,
                              // device, inode, modification or change time
    UnlistedData = 2,         // a file failed after the medium holding its start was replaced: its
                              // bytes stay in the archive, but no entry lists them
};

QString describe(ZipWarning warning);

struct ZipFileStatus
{
    std::size_t input = 0; // the file's place in the list given to run()
    QString entryName;
    QString sourcePath;
    std::uint64_t size = 0;           // uncompressed
    std::uint64_t compressedSize = 0; // as stored, encryption included
    std::uint32_t crc = 0;
    int ratio = 0; // percent saved, 0..100
    bool completed = true;
};

struct ZipGlobalStatus
{
    std::uint64_t filesProcessed = 0;
    std::uint64_t filesTotal = 0;
    std::uint64_t bytesProcessed = 0;
    std::uint64_t bytesTotal = 0;
};

class ZipWriterEvents
{
public:
    virtual ~ZipWriterEvents() = default;

    // What the writer's one look at a file (lstat: a link's own data) found, told just before
    // the file is announced with preprocessingFile; not told for a file an exclusion pattern
    // left out or that could not be looked at. A file may change after the look: the writer
    // notices it when it reads the file.
    virtual void fileLookedAt(std::size_t input, const QString &sourcePath, const struct stat &info)
    {
        (void)input, (void)sourcePath, (void)info;
    }
    // A file is about to be added: the handler may change its entry name or exclude it.
    // excluded arrives true when an exclude pattern matched.
    virtual void preprocessingFile(std::size_t input, QString &entryName, const QString &sourcePath,
                                   bool &excluded)
    {
        (void)input, (void)entryName, (void)sourcePath, (void)excluded;
    }
    // True when preprocessingFile never changes an entry's name: the writer may then put
    // entries in the archive before the last file has been announced (their other events
    // still come after every preprocessingFile). A handler that renames returns false.
    virtual bool keepsEntryNames() const { return false; }
    // A file is in the archive.
    virtual void fileStatus(const ZipFileStatus &status) { (void)status; }
    // Progress over the whole archive.
    virtual void globalStatus(const ZipGlobalStatus &status) { (void)status; }
    // Spanning: the medium is full; answer true once disk diskNumber (from 1) is ready,
    // false to cancel the archive.
    virtual bool insertDisk(int diskNumber)
    {
        (void)diskNumber;
        return false;
    }
    // A later file of the same entry name (input) takes the place of an earlier one.
    virtual void replacingFile(std::size_t input, const QString &entryName,
                               const QString &sourcePath)
    {
        (void)input, (void)entryName, (void)sourcePath;
    }
    // A file goes into no archive; text is describe(reason). Told for a folder (its path ending
    // in "/") only when its name is too long.
    virtual void skippingFile(std::size_t input, const QString &sourcePath, SkipReason reason,
                              const QString &text)
    {
        (void)input, (void)sourcePath, (void)reason, (void)text;
    }
    // text is describe(code).
    virtual void warning(std::size_t input, const QString &entryName, ZipWarning code,
                         const QString &text)
    {
        (void)input, (void)entryName, (void)code, (void)text;
    }
    // Called often (at least every 50 ms) while the writer waits for its workers: the
    // place to let the caller's own event queue run.
    virtual void idle() {}
};

} // namespace quorin::zip
