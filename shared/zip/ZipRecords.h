#pragma once
// The header records the writer puts around each entry and at the end of an archive.

#include "zip/ZipFormat.h"

#include <QByteArray>
#include <QDir>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quorin::zip {

// What the local header, the data descriptor and the central record say about an entry.
struct ZipEntryRecord
{
    QByteArray name; // as stored (UTF-8)
    std::uint16_t flags = 0;
    std::uint16_t method = 0; // as stored: 99 for AES
    std::uint16_t actualMethod = 0;
    std::uint16_t versionNeeded = format::VersionDefault;
    format::DosDateTime dos;
    std::optional<std::uint32_t> mtime; // extended timestamp, when it can hold the date
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint32_t mode = 0;                  // Unix permission and type bits
    std::optional<std::uint8_t> aesStrength; // 1..3
    bool zip64Sizes = false;  // sizes travel in a Zip64 extra field (local and central)
    std::uint32_t disk = 0;   // part that holds the local header
    std::uint64_t offset = 0; // of the local header inside that part

    QByteArray localHeader() const;
    void appendLocalHeader(QByteArray &out) const; // at the end of out
    QByteArray dataDescriptor() const;
    QByteArray centralRecord() const;
    void appendCentralRecord(QByteArray &out) const;
};

// The central directory's records, encoded as each entry is written and kept back to back in
// blocks (a record never spans two): what waits until the end is the directory's own bytes,
// not a record object and a name of its own per entry. Beyond the first blocks, full blocks
// go to an unnamed temporary file in spillFolder; where that fails they stay in memory.
class ZipCentralDirectory
{
public:
    static constexpr qsizetype BlockSize = 256 * 1024;
    static constexpr qsizetype KeptInMemory = 4 * 1024 * 1024;

    explicit ZipCentralDirectory(QString spillFolder = QDir::tempPath(),
                                 qsizetype keptInMemory = KeptInMemory);
    ~ZipCentralDirectory();
    ZipCentralDirectory(const ZipCentralDirectory &) = delete;
    ZipCentralDirectory &operator=(const ZipCentralDirectory &) = delete;

    void append(const ZipEntryRecord &record);
    std::uint64_t count() const { return m_count; }
    // Bytes that went to the temporary file.
    std::uint64_t spilled() const { return m_spilled; }

    // Walks the records in order; visit(data, size) returns false to stop. False when it was
    // stopped or the records in the temporary file could not be read back.
    bool walk(const std::function<bool(const char *, qsizetype)> &visit) const;

private:
    static qsizetype recordSize(const char *record);
    static bool walkBlock(const QByteArray &block,
                          const std::function<bool(const char *, qsizetype)> &visit);
    bool spill(const QByteArray &block);

    QString m_spillFolder;
    qsizetype m_keptInMemory;
    std::vector<QByteArray> m_blocks; // those before the file's (m_head of them), those after
    std::size_t m_head = 0;
    qsizetype m_kept = 0; // bytes of full blocks kept in memory
    int m_file = -1;
    bool m_spillFailed = false;
    std::uint64_t m_spilled = 0;
    std::uint64_t m_count = 0;
};

struct ZipEndRecord
{
    std::uint64_t entries = 0;
    std::uint64_t entriesOnLastDisk = 0;
    std::uint32_t centralDisk = 0;   // part where the central directory starts
    std::uint64_t centralOffset = 0; // inside that part
    std::uint64_t centralSize = 0;
    std::uint32_t lastDisk = 0;       // part that holds the end records
    std::uint64_t zip64EndOffset = 0; // inside the last part, where the Zip64 end record starts
    QByteArray comment;

    bool needsZip64() const;
    // Zip64 end record and locator (when needed) and the end of central directory record.
    QByteArray encode() const;
};

} // namespace quorin::zip
