#pragma once
// The header records the writer puts around each entry and at the end of an archive.

#include "zip/ZipFormat.h"

#include <QByteArray>

#include <cstdint>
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
    QByteArray dataDescriptor() const;
    QByteArray centralRecord() const;
};

// The central directory's records, encoded as each entry is written and kept back to back in
// blocks of a fixed size (a record never spans two): what stays in memory until the end is
// the directory's own bytes, not a record object and a name of its own per entry.
class ZipCentralDirectory
{
public:
    void append(const ZipEntryRecord &record);
    std::uint64_t count() const { return m_count; }

    // Walks the records in order; visit(data, size) returns false to stop, which walk returns.
    template <typename Visit> bool walk(Visit visit) const
    {
        for (const QByteArray &block : m_blocks)
            for (qsizetype at = 0; at < block.size();) {
                const qsizetype size = recordSize(block.constData() + at);
                if (!visit(block.constData() + at, size))
                    return false;
                at += size;
            }
        return true;
    }

private:
    static qsizetype recordSize(const char *record);

    static constexpr qsizetype BlockSize = 256 * 1024;
    std::vector<QByteArray> m_blocks;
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
