/*
 * Keeps file stamps in memory by path for fast lookup during a run. insert() splits each path into
 * a folder and a name, numbering each folder and device pair once through folderOf(). It packs the
 * folder number, the name and the stamp as varints into 1 MiB blocks, and stores the record's
 * address in an open-addressed slot table that probes linearly. find() first tries the record
 * right after the one it found last, then falls back to the hash probe; both confirm a match by
 * comparing the full bytes. finish() belongs after the last insert(), because it drops the folder
 * map that insert() uses.
 */
#include "engine/ArchiveStateTable.h"

#include <QHash>

#include <algorithm>
#include <cstring>

namespace quorin::engine {

namespace {

// Integers as 7 bits a byte, low first, the high bit telling that more follow; signed ones
// zigzag first (0, -1, 1, -2, ...) so that small values of either sign stay short.
constexpr std::size_t MaxVarint = 10;

// Maps signed values to unsigned so that small magnitudes stay small: 0→0, -1→1, 1→2, -2→3. The
// arithmetic shift by 63 gives all ones for a negative value and zero otherwise.
std::uint64_t zigzag(std::int64_t value)
{
    return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}

std::int64_t unzigzag(std::uint64_t value)
{
    // Reverses zigzag(): ~(value & 1) + 1 is zero for an even value and all ones for an odd one.
    // For example, 3 gives 1 ^ ~0, which is -2.
    return static_cast<std::int64_t>((value >> 1) ^ (~(value & 1) + 1));
}

// Writes at most MaxVarint bytes for any 64-bit value, so the caller needs that much room. For
// example, 300 is written as 0xAC 0x02.
unsigned char *putVarint(unsigned char *out, std::uint64_t value)
{
    while (value >= 0x80) {
        *out++ = static_cast<unsigned char>(value | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<unsigned char>(value);
    return out;
}

// Advances `in` past the varint with no bounds check, so it relies on bytes that putVarint wrote.
std::uint64_t getVarint(const unsigned char *&in)
{
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        const unsigned char byte = *in++;
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0)
            return value;
    }
}

} // namespace

// Folds the 64-bit qHash into 32 bits by xoring its two halves. Seed 0 keeps the hash the same for
// a given path between insert() and find().
std::uint32_t ArchiveStateTable::defaultHash(QByteArrayView path)
{
    const std::size_t full = qHash(path, 0);
    return static_cast<std::uint32_t>(full ^ (full >> 32));
}

// Picks the smallest power of two that is at least 16 and at least twice count. For example, count
// 100 gives 256. slotOf() masks with size - 1, so the slot count has to be a power of two.
ArchiveStateTable::ArchiveStateTable(std::size_t count, Hash hash) : m_hash(hash)
{
    std::size_t slotCount = 16;
    while (slotCount < count * 2)
        slotCount *= 2;
    m_slots.assign(slotCount, 0);
}

std::uint32_t ArchiveStateTable::folderOf(QByteArrayView folder, std::int64_t device)
{
    // This is a fast path for consecutive paths in the same folder, which skips building the key
    // and searching the map.
    if (m_lastFolder < m_folders.size()) {
        const Folder &last = m_folders[m_lastFolder];
        if (last.device == device && last.length == static_cast<std::size_t>(folder.size()) &&
            std::memcmp(m_folderBytes.data() + last.at, folder.data(), last.length) == 0)
            return m_lastFolder;
    }
    // The key is the folder bytes followed by the raw bytes of device, so the same folder on two
    // devices gets two numbers.
    std::string key(folder.data(), static_cast<std::size_t>(folder.size()));
    key.append(reinterpret_cast<const char *>(&device), sizeof device);
    const auto [it, added] =
        m_folderNumbers.try_emplace(std::move(key), static_cast<std::uint32_t>(m_folders.size()));
    if (added) {
        // Folder stores at and length as 32 bits, and -1 is kept as the failure answer. The new
        // map entry is erased so that no number is left without a folder.
        if (m_folderBytes.size() + static_cast<std::size_t>(folder.size()) > UINT32_MAX ||
            m_folders.size() >= UINT32_MAX - 1) {
            m_folderNumbers.erase(it);
            return static_cast<std::uint32_t>(-1);
        }
        m_folders.push_back({static_cast<std::uint32_t>(m_folderBytes.size()),
                             static_cast<std::uint32_t>(folder.size()), device});
        m_folderBytes.append(folder.data(), static_cast<std::size_t>(folder.size()));
    }
    m_lastFolder = it->second;
    return m_lastFolder;
}

bool ArchiveStateTable::insert(QByteArrayView path, const FileStamp &stamp)
{
    // When there is no slash, lastIndexOf gives -1, so the folder is empty and the name is the
    // whole path.
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArrayView folder = path.first(slash + 1);
    const QByteArrayView name = path.sliced(slash + 1);
    if (static_cast<std::size_t>(name.size()) > MaxName)
        return false;
    const std::uint32_t folderNumber = folderOf(folder, stamp.device);
    if (folderNumber == static_cast<std::uint32_t>(-1))
        return false;

    unsigned char head[2 * MaxVarint];
    // A record's first byte is never 0 because of this +1. That lets find() read a 0 at a record's
    // start as the end of the block's records.
    unsigned char *headEnd = putVarint(head, std::uint64_t{folderNumber} + 1); // never a 0 byte
    headEnd = putVarint(headEnd, static_cast<std::uint64_t>(name.size()));
    unsigned char tail[4 * MaxVarint];
    unsigned char *tailEnd = putVarint(tail, zigzag(stamp.inode));
    tailEnd = putVarint(tailEnd, zigzag(stamp.size));
    tailEnd = putVarint(tailEnd, zigzag(stamp.mtimeNs));
    // The change time most often equals the modification time or follows it closely.
    tailEnd = putVarint(
        tailEnd, zigzag(static_cast<std::int64_t>(static_cast<std::uint64_t>(stamp.ctimeNs) -
                                                  static_cast<std::uint64_t>(stamp.mtimeNs))));
    const auto headLength = static_cast<std::size_t>(headEnd - head);
    const auto tailLength = static_cast<std::size_t>(tailEnd - tail);
    // A record is at most 20 + 65535 + 40 bytes, well under BlockSize, so a fresh block always
    // holds one, and no record spans two blocks.
    const std::size_t length = headLength + static_cast<std::size_t>(name.size()) + tailLength;

    if (m_blocks.empty() || m_blockUsed + length > BlockSize) {
        // Capping the block count at MaxBlocks (4095) keeps every address, address + 1 and m_end
        // within 32 bits.
        if (m_blocks.size() >= MaxBlocks)
            return false;
        // A block that is filled exactly needs no end marker: its next address already falls at
        // offset 0 of the next block.
        if (!m_blocks.empty() && m_blockUsed < BlockSize)
            m_blocks.back()[m_blockUsed] = 0; // the block's records end here
        m_blocks.push_back(std::make_unique_for_overwrite<unsigned char[]>(BlockSize));
        m_blockUsed = 0;
    }
    // The block index goes in the high 12 bits and the offset in the low 20. For example, block 2
    // at offset 5 gives 0x200005.
    const auto address =
        static_cast<std::uint32_t>(((m_blocks.size() - 1) << BlockBits) | m_blockUsed);
    unsigned char *out = m_blocks.back().get() + m_blockUsed;
    out = std::copy(head, headEnd, out);
    if (!name.isEmpty())
        out = std::copy(name.begin(), name.end(), out);
    std::copy(tail, tailEnd, out);
    m_blockUsed += length;
    m_end = static_cast<std::uint32_t>(((m_blocks.size() - 1) << BlockBits) + m_blockUsed);

    const std::uint32_t hash = m_hash(path);
    std::size_t slot = slotOf(path, hash);
    if (m_slots[slot] != 0) {
        // The later record stands; the earlier one is no longer found in walk order either.
        m_slots[slot] = address + 1;
        m_walkOrder = false;
        return true;
    }
    // Keeping the table at most half full guarantees that slotOf() meets an empty slot. grow()
    // changes the mask, so the slot must be found again.
    if ((m_count + 1) * 2 > m_slots.size()) {
        if (!grow())
            return false;
        slot = slotOf(path, hash);
    }
    m_slots[slot] = address + 1;
    ++m_count;
    return true;
}

void ArchiveStateTable::finish()
{
    // Assigning {} releases the map's memory, not just its contents.
    m_folderNumbers = {};
    m_lastFolder = static_cast<std::uint32_t>(-1);
}

ArchiveStateTable::Decoded ArchiveStateTable::decode(std::uint32_t address) const
{
    const unsigned char *start = m_blocks[address >> BlockBits].get() + (address & (BlockSize - 1));
    const unsigned char *in = start;
    Decoded record;
    // Subtracts the +1 that insert() added to the folder number.
    record.folder = &m_folders[getVarint(in) - 1];
    const auto nameLength = static_cast<qsizetype>(getVarint(in));
    record.name = QByteArrayView(reinterpret_cast<const char *>(in), nameLength);
    in += nameLength;
    // The four stamp varints are skipped here only to find where the next record starts; stampOf()
    // decodes them later.
    record.stamp = in;
    for (int i = 0; i < 4; ++i)
        getVarint(in);
    record.next = address + static_cast<std::uint32_t>(in - start);
    return record;
}

bool ArchiveStateTable::sameRecord(const Decoded &record, QByteArrayView path) const
{
    // The device takes no part in the comparison, so equal path bytes match whatever the device.
    // Lengths are compared first, so each memcmp stays within path.
    const std::size_t folderLength = record.folder->length;
    return folderLength + static_cast<std::size_t>(record.name.size()) ==
               static_cast<std::size_t>(path.size()) &&
           std::memcmp(m_folderBytes.data() + record.folder->at, path.data(), folderLength) == 0 &&
           std::memcmp(record.name.data(), path.data() + folderLength,
                       static_cast<std::size_t>(record.name.size())) == 0;
}

FileStamp ArchiveStateTable::stampOf(const Decoded &record) const
{
    const unsigned char *in = record.stamp;
    FileStamp stamp;
    stamp.device = record.folder->device;
    stamp.inode = unzigzag(getVarint(in));
    stamp.size = unzigzag(getVarint(in));
    stamp.mtimeNs = unzigzag(getVarint(in));
    // The unsigned add undoes insert()'s unsigned subtraction, even when it wrapped. For example,
    // mtime 1000 and ctime 1003 are stored as zigzag(3) = 6.
    stamp.ctimeNs = static_cast<std::int64_t>(static_cast<std::uint64_t>(stamp.mtimeNs) +
                                              static_cast<std::uint64_t>(unzigzag(getVarint(in))));
    return stamp;
}

std::size_t ArchiveStateTable::slotOf(QByteArrayView path, std::uint32_t hash) const
{
    // Probes linearly from hash & mask. The loop ends because the table always has an empty slot.
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t number = m_slots[slot];
        if (number == 0 || sameRecord(decode(number - 1), path))
            return slot;
    }
}

bool ArchiveStateTable::grow()
{
    // Stops once the table has passed 2^31 slots.
    if (m_slots.size() > (std::size_t{1} << 31))
        return false;
    // Every record's path is put together again to be hashed: the table is sized from the
    // store's count beforehand, so this is rare.
    std::vector<std::uint32_t> table(m_slots.size() * 2, 0);
    const std::size_t mask = table.size() - 1;
    std::string path;
    // Stored paths are all distinct, so each record simply takes the first empty slot without any
    // comparison.
    for (std::uint32_t address : m_slots) {
        if (address == 0)
            continue;
        const Decoded record = decode(address - 1);
        path.assign(m_folderBytes, record.folder->at, record.folder->length);
        path.append(record.name.data(), static_cast<std::size_t>(record.name.size()));
        // Uses the same hash and masking as slotOf(), so find() reaches every record at its new
        // place.
        std::size_t slot = m_hash(QByteArrayView(path.data(), qsizetype(path.size()))) & mask;
        while (table[slot] != 0)
            slot = (slot + 1) & mask;
        table[slot] = address;
    }
    m_slots = std::move(table);
    return true;
}

std::optional<FileStamp> ArchiveStateTable::find(QByteArrayView path) const
{
    if (m_hasNext && m_walkOrder) {
        std::uint32_t next = m_next;
        // A 0 byte at a nonzero offset is insert()'s end marker, so the walk moves on to offset 0
        // of the next block.
        if (next != m_end && (next & (BlockSize - 1)) != 0 &&
            m_blocks[next >> BlockBits][next & (BlockSize - 1)] == 0)
            next = ((next >> BlockBits) + 1) << BlockBits; // the rest of the block is unused
        if (next != m_end) {
            const Decoded record = decode(next);
            // On a mismatch the walk position stays as it was, and the lookup falls through to the
            // hash table.
            if (sameRecord(record, path)) {
                m_next = record.next;
                return stampOf(record);
            }
        }
    }
    // After a hash hit, the walk resumes from the record found, so a walk that jumped ahead picks
    // up in order again.
    const std::uint32_t number = m_slots[slotOf(path, m_hash(path))];
    if (number == 0)
        return std::nullopt;
    const Decoded record = decode(number - 1);
    m_next = record.next;
    m_hasNext = true;
    return stampOf(record);
}

} // namespace quorin::engine
