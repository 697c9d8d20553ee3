#include "zip/ZipRecords.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace quorin::zip {

using namespace format;

namespace {

void putTimestamp(QByteArray &out, std::optional<std::uint32_t> mtime)
{
    if (!mtime)
        return;
    put16(out, ExtendedTimestampId);
    put16(out, 5);
    out.append(char(1)); // modification time present
    put32(out, *mtime);
}

void putAes(QByteArray &out, std::uint8_t strength, std::uint16_t actualMethod)
{
    put16(out, AesExtraId);
    put16(out, 7);
    put16(out, 2); // AE-2
    out.append('A');
    out.append('E');
    out.append(static_cast<char>(strength));
    put16(out, actualMethod);
}

} // namespace

// Room for every extra field a record of ours carries: Zip64, time and AES.
constexpr qsizetype ExtraRoom = 64;

QByteArray ZipEntryRecord::localHeader() const
{
    QByteArray extra;
    extra.reserve(ExtraRoom);
    if (zip64Sizes) {
        put16(extra, Zip64ExtraId);
        put16(extra, 16);
        const bool later = flags & FlagDataDescriptor;
        put64(extra, later ? 0 : size);
        put64(extra, later ? 0 : compressedSize);
    }
    putTimestamp(extra, mtime);
    if (aesStrength)
        putAes(extra, *aesStrength, actualMethod);

    QByteArray out;
    out.reserve(LocalHeaderSize + name.size() + extra.size());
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
    put16(out, static_cast<std::uint16_t>(name.size()));
    put16(out, static_cast<std::uint16_t>(extra.size()));
    out.append(name);
    out.append(extra);
    return out;
}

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

void ZipEntryRecord::appendCentralRecord(QByteArray &out) const
{
    const bool bigSize = zip64Sizes || size >= Max32;
    const bool bigCompressed = zip64Sizes || compressedSize >= Max32;
    const bool bigOffset = offset >= Max32;
    const bool bigDisk = disk >= Max16;

    QByteArray extra;
    extra.reserve(ExtraRoom);
    if (bigSize || bigCompressed || bigOffset || bigDisk) {
        QByteArray data;
        if (bigSize)
            put64(data, size);
        if (bigCompressed)
            put64(data, compressedSize);
        if (bigOffset)
            put64(data, offset);
        if (bigDisk)
            put32(data, disk);
        put16(extra, Zip64ExtraId);
        put16(extra, static_cast<std::uint16_t>(data.size()));
        extra.append(data);
    }
    putTimestamp(extra, mtime);
    if (aesStrength)
        putAes(extra, *aesStrength, actualMethod);

    const bool zip64 = !extra.isEmpty() && get16(extra.constData()) == Zip64ExtraId;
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
    put32(out, mode << 16);
    put32(out, bigOffset ? Max32 : static_cast<std::uint32_t>(offset));
    out.append(name);
    out.append(extra);
}

ZipCentralDirectory::ZipCentralDirectory(QString spillFolder, qsizetype keptInMemory)
    : m_spillFolder(std::move(spillFolder)), m_keptInMemory(keptInMemory)
{}

ZipCentralDirectory::~ZipCentralDirectory()
{
    if (m_file >= 0)
        ::close(m_file);
}

void ZipCentralDirectory::append(const ZipEntryRecord &record)
{
    // Encoded straight into the last block where the longest record it can be still fits.
    const qsizetype longest = CentralHeaderSize + record.name.size() + ExtraRoom;
    if (m_blocks.empty() || m_blocks.back().size() + longest > m_blocks.back().capacity()) {
        if (!m_blocks.empty() && m_kept >= m_keptInMemory && !m_spillFailed &&
            spill(m_blocks.back())) {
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
        if (held != 0)
            return false;
    }
    for (std::size_t i = head; i < m_blocks.size(); ++i)
        if (!walkBlock(m_blocks[i], visit))
            return false;
    return true;
}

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
        put64(out, Zip64EndSize - 12);
        put16(out, VersionMadeByUnix);
        put16(out, VersionZip64);
        put32(out, lastDisk);
        put32(out, centralDisk);
        put64(out, entriesOnLastDisk);
        put64(out, entries);
        put64(out, centralSize);
        put64(out, centralOffset);

        put32(out, Zip64LocatorSig);
        put32(out, lastDisk); // disk holding the Zip64 end record
        put64(out, zip64EndOffset);
        put32(out, lastDisk + 1); // total number of disks
    }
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
