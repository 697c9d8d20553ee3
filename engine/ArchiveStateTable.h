#pragma once
// The records of the archive-state store held in memory for one run, by encoded path, in about
// a third of a plain table's room: a store of a million files is a million lookups' worth of
// records that stay for the whole run.
//
// Each folder's bytes (up to and including the last "/") and its device are kept once in a
// table of folders; a record holds its folder's number, its name and the rest of its stamp as
// variable-length integers, one after the other in large blocks. An open-addressed table of
// record addresses finds a path by the hash of its full bytes; a lookup compares the folder's
// and the name's bytes in full, so an answer never rests on a hash alone.
//
// Nothing here throws but std::bad_alloc.

#include "engine/cArchiveState.h"

#include <QByteArrayView>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorin::engine {

class ArchiveStateTable
{
public:
    using Hash = std::uint32_t (*)(QByteArrayView path);
    static std::uint32_t defaultHash(QByteArrayView path);

    // count: the records to come (a guess; more are taken too). hash: how paths are spread
    // over the slots (tests give one that makes every path collide).
    explicit ArchiveStateTable(std::size_t count, Hash hash = defaultHash);

    // False when the record cannot be held (a name longer than 64 KiB, more than 4 GiB of
    // records): the table is then of no use and the store is asked file by file instead.
    // A path inserted twice takes the later stamp.
    bool insert(QByteArrayView path, const FileStamp &stamp);
    // Drops what only insert() needs.
    void finish();
    std::optional<FileStamp> find(QByteArrayView path) const;
    std::size_t size() const { return m_count; }

private:
    struct Folder
    {
        std::uint32_t at;     // in m_folderBytes
        std::uint32_t length; // up to and including the last "/"
        std::int64_t device;
    };
    // A record's address: its block in the high bits, its offset in the block in the low ones.
    static constexpr int BlockBits = 20;
    static constexpr std::size_t BlockSize = std::size_t{1} << BlockBits;
    static constexpr std::uint32_t MaxBlocks = (std::uint32_t{1} << (32 - BlockBits)) - 1;
    static constexpr std::size_t MaxName = 65535;

    struct Decoded
    {
        const Folder *folder = nullptr;
        QByteArrayView name;
        const unsigned char *stamp = nullptr; // the stamp's integers
        std::uint32_t next = 0;               // the address after the record
    };
    Decoded decode(std::uint32_t address) const;
    bool sameRecord(const Decoded &record, QByteArrayView path) const;
    FileStamp stampOf(const Decoded &record) const;
    // The slot that holds the path's record, or the empty slot where it would go.
    std::size_t slotOf(QByteArrayView path, std::uint32_t hash) const;
    bool grow();
    std::uint32_t folderOf(QByteArrayView folder, std::int64_t device);

    Hash m_hash;
    std::vector<std::uint32_t> m_slots; // record address + 1; 0: empty
    std::vector<std::unique_ptr<unsigned char[]>> m_blocks;
    std::size_t m_blockUsed = 0;
    std::uint32_t m_end = 0; // the address after the last record
    std::size_t m_count = 0;
    std::vector<Folder> m_folders;
    std::string m_folderBytes;
    // While inserting: the folders by their bytes and device (dropped by finish()).
    std::unordered_map<std::string, std::uint32_t> m_folderNumbers;
    std::uint32_t m_lastFolder = static_cast<std::uint32_t>(-1);
    // The address after the record found last: a run asks in the order of its walk, which is
    // most often the order the records were written in, so the next one is tried first.
    mutable std::uint32_t m_next = 0;
    mutable bool m_hasNext = false;
    bool m_walkOrder = true; // false once a path was inserted twice
};

} // namespace quorin::engine
