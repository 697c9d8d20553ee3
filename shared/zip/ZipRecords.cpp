/*
 * Encodes the zip records an archive writer emits: local headers, data descriptors, central
 * directory records and the end records. ExtraFields assembles a record's extra fields on the
 * stack before the fixed part is written. ZipCentralDirectory collects central records as they are
 * appended, keeping blocks in memory until a budget is reached and then spilling full blocks to an
 * unnamed temporary file. walk() later replays every record in append order from memory, file and
 * memory again. ZipEndRecord adds the Zip64 end record and locator only when some count, disk or
 * offset overflows its classic field.
 */
#include "zip/ZipRecords.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace quorin::zip {

using namespace format;

namespace {

// Room for every extra field a record of ours carries: Zip64, time and AES.
constexpr qsizetype ExtraRoom = 64;

// The extra fields of one record, put together on the stack.
class ExtraFields
{
public:
    // Writes the low `bytes` bytes of v, least significant first; put(0x1234, 2) stores 0x34 then
    // 0x12.
    void put(std::uint64_t v, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            m_bytes[static_cast<std::size_t>(m_size++)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    void put16(std::uint16_t v) { put(v, 2); }
    void put32(std::uint32_t v) { put(v, 4); }
    void put64(std::uint64_t v) { put(v, 8); }
    const char *data() const { return m_bytes.data(); }
    qsizetype size() const { return m_size; }

private:
    std::array<char, ExtraRoom> m_bytes{};
    qsizetype m_size = 0;
};

// Without an mtime nothing is written. Otherwise the field is 9 bytes: id, a data length of 5, one
// flag byte and the 32-bit time.
void putTimestamp(ExtraFields &out, std::optional<std::uint32_t> mtime)
{
    if (!mtime)
        return;
    out.put16(ExtendedTimestampId);
    out.put16(5);
    out.put(1, 1); // modification time present
    out.put32(*mtime);
}

// An 11-byte field: id, a data length of 7, the version, the letters A and E, the key strength,
// and the method the data was compressed with before encryption.
void putAes(ExtraFields &out, std::uint8_t strength, std::uint16_t actualMethod)
{
    out.put16(AesExtraId);
    out.put16(7);
    out.put16(2); // AE-2
    out.put('A', 1);
    out.put('E', 1);
    out.put(strength, 1);
    out.put16(actualMethod);
}

} // namespace

QByteArray ZipEntryRecord::localHeader() const
{
    QByteArray out;
    appendLocalHeader(out);
    return out;
}

void ZipEntryRecord::appendLocalHeader(QByteArray &out) const
{
    ExtraFields extra;
    // The local Zip64 field always carries both sizes (16 bytes), while the 32-bit size fields
    // hold Max32 so readers go to this field.
    if (zip64Sizes) {
        extra.put16(Zip64ExtraId);
        extra.put16(16);
        // With a data descriptor the sizes are unknown when the header is written, so zeros stand
        // in here and the real values follow the data.
        const bool later = flags & FlagDataDescriptor;
        extra.put64(later ? 0 : size);
        extra.put64(later ? 0 : compressedSize);
    }
    putTimestamp(extra, mtime);
    if (aesStrength)
        putAes(extra, *aesStrength, actualMethod);

    out.reserve(out.size() + LocalHeaderSize + name.size() + extra.size());
    put32(out, LocalHeaderSig);
    put16(out, versionNeeded);
    put16(out, flags);
    put16(out, method);
    put16(out, dos.time);
    put16(out, dos.date);
    const bool later = flags & FlagDataDescriptor;
    put32(out, later ? 0 : crc);
    if (zip64Sizes) {
        put32(out, Max32);
        put32(out, Max32);
    } else {
        put32(out, later ? 0 : static_cast<std::uint32_t>(compressedSize));
        put32(out, later ? 0 : static_cast<std::uint32_t>(size));
    }
    // The name and extra lengths are 16-bit fields, so the name length is truncated to that width.
    put16(out, static_cast<std::uint16_t>(name.size()));
    put16(out, static_cast<std::uint16_t>(extra.size()));
    out.append(name);
    out.append(extra.data(), extra.size());
}

// Uses 8-byte sizes exactly when the local header took the Zip64 form, so a reader can size the
// descriptor from that header.
QByteArray ZipEntryRecord::dataDescriptor() const
{
    QByteArray out;
    put32(out, DataDescriptorSig);
    put32(out, crc);
    if (zip64Sizes) {
        put64(out, compressedSize);
        put64(out, size);
    } else {
        put32(out, static_cast<std::uint32_t>(compressedSize));
        put32(out, static_cast<std::uint32_t>(size));
    }
    return out;
}

QByteArray ZipEntryRecord::centralRecord() const
{
    QByteArray out;
    appendCentralRecord(out);
    return out;
}

// Each value moves into the Zip64 field only when it reaches its classic field's maximum, and
// zip64Sizes forces both sizes. For example, with small sizes and an offset of 5 GiB, the field
// holds only the offset (data length 8) and the offset slot holds Max32.
void ZipEntryRecord::appendCentralRecord(QByteArray &out) const
{
    const bool bigSize = zip64Sizes || size >= Max32;
    const bool bigCompressed = zip64Sizes || compressedSize >= Max32;
    const bool bigOffset = offset >= Max32;
    const bool bigDisk = disk >= Max16;

    ExtraFields extra;
    const bool zip64 = bigSize || bigCompressed || bigOffset || bigDisk;
    if (zip64) {
        extra.put16(Zip64ExtraId);
        extra.put16(static_cast<std::uint16_t>((bigSize ? 8 : 0) + (bigCompressed ? 8 : 0) +
                                               (bigOffset ? 8 : 0) + (bigDisk ? 4 : 0)));
        if (bigSize)
            extra.put64(size);
        if (bigCompressed)
            extra.put64(compressedSize);
        if (bigOffset)
            extra.put64(offset);
        if (bigDisk)
            extra.put32(disk);
    }
    putTimestamp(extra, mtime);
    if (aesStrength)
        putAes(extra, *aesStrength, actualMethod);

    // A record that carries a Zip64 field must announce at least the Zip64 version, whatever the
    // entry asked for.
    std::uint16_t needed = versionNeeded;
    if (zip64 && needed < VersionZip64)
        needed = VersionZip64;

    out.reserve(out.size() + CentralHeaderSize + name.size() + extra.size());
    put32(out, CentralHeaderSig);
    put16(out, VersionMadeByUnix);
    put16(out, needed);
    put16(out, flags);
    put16(out, method);
    put16(out, dos.time);
    put16(out, dos.date);
    put32(out, crc);
    put32(out, bigCompressed ? Max32 : static_cast<std::uint32_t>(compressedSize));
    put32(out, bigSize ? Max32 : static_cast<std::uint32_t>(size));
    put16(out, static_cast<std::uint16_t>(name.size()));
    put16(out, static_cast<std::uint16_t>(extra.size()));
    put16(out, 0); // comment length
    put16(out, bigDisk ? static_cast<std::uint16_t>(Max16) : static_cast<std::uint16_t>(disk));
    put16(out, 0); // internal attributes
    // The Unix mode goes in the high 16 bits of the external attributes.
    put32(out, mode << 16);
    put32(out, bigOffset ? Max32 : static_cast<std::uint32_t>(offset));
    out.append(name);
    out.append(extra.data(), extra.size());
}

ZipCentralDirectory::ZipCentralDirectory(QString spillFolder, qsizetype keptInMemory)
    : m_spillFolder(std::move(spillFolder)), m_keptInMemory(keptInMemory)
{}

ZipCentralDirectory::~ZipCentralDirectory()
{
    if (m_file >= 0)
        ::close(m_file);
}

// Each block is reserved for at least BlockSize. A new block starts when the largest encoding this
// record could take no longer fits. The finished block is spilled once the bytes kept in memory
// reach the budget. If that is not the case, or spilling fails, its size counts toward the kept
// bytes.
void ZipCentralDirectory::append(const ZipEntryRecord &record)
{
    // Encoded straight into the last block where the longest record it can be still fits.
    const qsizetype longest = CentralHeaderSize + record.name.size() + ExtraRoom;
    if (m_blocks.empty() || m_blocks.back().size() + longest > m_blocks.back().capacity()) {
        if (!m_blocks.empty() && m_kept >= m_keptInMemory && !m_spillFailed &&
            spill(m_blocks.back())) {
            // m_spilled equals this block's size only on the first spill. So m_head records how
            // many blocks stay in memory ahead of the file's contents.
            if (m_spilled == static_cast<std::uint64_t>(m_blocks.back().size()))
                m_head = m_blocks.size() - 1; // the blocks before the file's
            m_blocks.pop_back();
        } else if (!m_blocks.empty()) {
            m_kept += m_blocks.back().size();
        }
        m_blocks.emplace_back();
        m_blocks.back().reserve(std::max(BlockSize, longest));
    }
    record.appendCentralRecord(m_blocks.back());
    ++m_count;
}

// The file is opened on the first spill, with O_TMPFILE and mode 0600, and has no name. Each block
// is written at offset m_spilled, retrying EINTR and short writes. A failed open or write sets
// m_spillFailed, so no later block is spilled. m_spilled does not advance, so walk() never reads a
// partly written block.
bool ZipCentralDirectory::spill(const QByteArray &block)
{
    if (m_file < 0) {
        const QByteArray folder = QFile::encodeName(m_spillFolder);
        m_file = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (m_file < 0) {
            m_spillFailed = true;
            return false;
        }
    }
    for (qsizetype done = 0; done < block.size();) {
        const ssize_t n = ::pwrite(m_file, block.constData() + done,
                                   static_cast<std::size_t>(block.size() - done),
                                   static_cast<off_t>(m_spilled + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A full disk there: this block and the next stay in memory, after those written.
            m_spillFailed = true;
            return false;
        }
        done += n;
    }
    m_spilled += static_cast<std::uint64_t>(block.size());
    return true;
}

// A central record's length is its fixed part plus the name, extra and comment lengths stored at
// offsets 28, 30 and 32. The caller must ensure the fixed part is present.
qsizetype ZipCentralDirectory::recordSize(const char *record)
{
    return CentralHeaderSize + get16(record + 28) + get16(record + 30) + get16(record + 32);
}

bool ZipCentralDirectory::walkBlock(const QByteArray &block,
                                    const std::function<bool(const char *, qsizetype)> &visit)
{
    for (qsizetype at = 0; at < block.size();) {
        const qsizetype size = recordSize(block.constData() + at);
        if (!visit(block.constData() + at, size))
            return false;
        at += size;
    }
    return true;
}

// Stops and returns false as soon as visit returns false or the file cannot be read back.
bool ZipCentralDirectory::walk(const std::function<bool(const char *, qsizetype)> &visit) const
{
    // The blocks kept in memory, those in the file, then the ones after them.
    const std::size_t head = m_spilled > 0 ? m_head : m_blocks.size();
    for (std::size_t i = 0; i < head; ++i)
        if (!walkBlock(m_blocks[i], visit))
            return false;
    if (m_spilled > 0) {
        // Records whole in the buffer are visited; the start of the next moves to its front.
        QByteArray buffer(BlockSize + 0x30000, Qt::Uninitialized);
        qsizetype held = 0;
        for (std::uint64_t at = 0; at < m_spilled;) {
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(
                static_cast<std::uint64_t>(buffer.size() - held), m_spilled - at));
            const ssize_t n = ::pread(m_file, buffer.data() + held, want, static_cast<off_t>(at));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            at += static_cast<std::uint64_t>(n);
            held += n;
            qsizetype used = 0;
            // A record's length is read only once its fixed part is held, and the record is
            // visited only once it is held in full.
            while (held - used >= CentralHeaderSize &&
                   held - used >= recordSize(buffer.constData() + used)) {
                const qsizetype size = recordSize(buffer.constData() + used);
                if (!visit(buffer.constData() + used, size))
                    return false;
                used += size;
            }
            std::memmove(buffer.data(), buffer.constData() + used,
                         static_cast<std::size_t>(held - used));
            held -= used;
        }
        // Bytes left over after the last read mean the file ended inside a record.
        if (held != 0)
            return false;
    }
    for (std::size_t i = head; i < m_blocks.size(); ++i)
        if (!walkBlock(m_blocks[i], visit))
            return false;
    return true;
}

// True when any count or disk number reaches the 16-bit maximum or any size or offset reaches the
// 32-bit one.
bool ZipEndRecord::needsZip64() const
{
    return entries >= Max16 || entriesOnLastDisk >= Max16 || centralOffset >= Max32 ||
           centralSize >= Max32 || centralDisk >= Max16 || lastDisk >= Max16;
}

QByteArray ZipEndRecord::encode() const
{
    QByteArray out;
    const bool zip64 = needsZip64();
    if (zip64) {
        put32(out, Zip64EndSig);
        // The size field excludes the 4-byte signature and itself (8 bytes), hence 12 less.
        put64(out, Zip64EndSize - 12);
        put16(out, VersionMadeByUnix);
        put16(out, VersionZip64);
        put32(out, lastDisk);
        put32(out, centralDisk);
        put64(out, entriesOnLastDisk);
        put64(out, entries);
        put64(out, centralSize);
        put64(out, centralOffset);

        // The locator points to the Zip64 end record at zip64EndOffset, which the caller must set
        // before encoding. Disks count from 0, so the total is lastDisk + 1.
        put32(out, Zip64LocatorSig);
        put32(out, lastDisk); // disk holding the Zip64 end record
        put64(out, zip64EndOffset);
        put32(out, lastDisk + 1); // total number of disks
    }
    // In the classic record, overflowing values become the maximum marker, which sends readers to
    // the Zip64 record written just before.
    const auto clamp16 = [](std::uint64_t v) {
        return static_cast<std::uint16_t>(v >= Max16 ? Max16 : v);
    };
    const auto clamp32 = [](std::uint64_t v) {
        return static_cast<std::uint32_t>(v >= Max32 ? Max32 : v);
    };
    put32(out, EndOfCentralSig);
    put16(out, clamp16(lastDisk));
    put16(out, clamp16(centralDisk));
    put16(out, clamp16(entriesOnLastDisk));
    put16(out, clamp16(entries));
    put32(out, clamp32(centralSize));
    put32(out, clamp32(centralOffset));
    put16(out, static_cast<std::uint16_t>(comment.size()));
    out.append(comment);
    return out;
}

} // namespace quorin::zip
