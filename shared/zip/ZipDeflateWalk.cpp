#include "zip/ZipDeflateWalk.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace quorin::zip {

namespace {

// A table entry: the code's bits to drop (bits 0-3), the extra bits after it (4-7), its
// kind (8-12) and its value (16-31): the literal, the base of a length or distance, or for a
// link to a second-level table, where that table starts (and its width in bits 4-7). The
// rare kinds (a block's end, a link, a code that does not exist) share one bit, so that a
// literal or a length costs one test of its kind.
constexpr std::uint32_t KindLiteral = 0x100;
constexpr std::uint32_t KindValue = 0x200; // a length, a distance, or a code length symbol
constexpr std::uint32_t KindRare = 0x1000;
constexpr std::uint32_t KindEnd = 0x400 | KindRare;
constexpr std::uint32_t KindLink = 0x800 | KindRare;
constexpr std::uint32_t Invalid = KindRare;
constexpr std::uint32_t KindMask = 0x1F00;

constexpr unsigned MaxCodeBits = 15;

constexpr std::uint32_t valueEntry(std::uint32_t base, std::uint32_t extra)
{
    return KindValue | (extra << 4) | (base << 16);
}

constexpr std::array<std::uint16_t, 29> LengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> LengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> DistanceBase = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> DistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                        4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                        9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// What each literal/length symbol stands for; 286 and 287 (static blocks only) are invalid.
constexpr std::array<std::uint32_t, 288> literalEntries()
{
    std::array<std::uint32_t, 288> entries{};
    entries.fill(Invalid);
    for (std::uint32_t s = 0; s < 256; ++s)
        entries[s] = KindLiteral | (s << 16);
    entries[256] = KindEnd;
    for (std::uint32_t s = 0; s < LengthBase.size(); ++s)
        entries[257 + s] = valueEntry(LengthBase[s], LengthExtra[s]);
    return entries;
}

// What each distance symbol stands for; 30 and 31 (static blocks only) are invalid.
constexpr std::array<std::uint32_t, 32> distanceEntries()
{
    std::array<std::uint32_t, 32> entries{};
    entries.fill(Invalid);
    for (std::uint32_t s = 0; s < DistanceBase.size(); ++s)
        entries[s] = valueEntry(DistanceBase[s], DistanceExtra[s]);
    return entries;
}

constexpr std::array<std::uint32_t, 19> codeLengthEntries()
{
    std::array<std::uint32_t, 19> entries{};
    for (std::uint32_t s = 0; s < entries.size(); ++s)
        entries[s] = valueEntry(s, 0);
    return entries;
}

constexpr auto LiteralEntries = literalEntries();
constexpr auto DistanceEntries = distanceEntries();
constexpr auto CodeLengthEntries = codeLengthEntries();

constexpr std::array<std::uint8_t, 256> reversedBytes()
{
    std::array<std::uint8_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b)
        for (unsigned i = 0; i < 8; ++i)
            table[b] |= static_cast<std::uint8_t>(((b >> i) & 1) << (7 - i));
    return table;
}

constexpr auto ReversedBytes = reversedBytes();

// A code of up to 15 bits, first bit last: the order the stream gives its bits in.
std::uint32_t reversed(std::uint32_t code, unsigned bits)
{
    return ((ReversedBytes[code & 0xFF] << 8 | ReversedBytes[code >> 8]) >> (16 - bits));
}

enum class Incomplete { Refused, OneCodeOfOneBit };

// Fills table from the code lengths of count symbols, as the canonical code they describe.
// false for lengths that inflate refuses: more codes than fit, or fewer than the lengths
// allow unless allowed (a literal or distance code may hold one code of one bit, or a
// distance code none).
bool buildTable(const std::uint8_t *lengths, unsigned count, const std::uint32_t *entries,
                unsigned rootBits, Incomplete incomplete, std::uint32_t *table)
{
    std::array<std::uint16_t, MaxCodeBits + 1> perLength{};
    for (unsigned s = 0; s < count; ++s)
        ++perLength[lengths[s]];
    perLength[0] = 0;
    unsigned longest = MaxCodeBits;
    while (longest > 0 && perLength[longest] == 0)
        --longest;
    const std::uint32_t rootSize = 1u << rootBits;
    if (longest == 0) {
        if (incomplete == Incomplete::Refused)
            return false;
        std::fill_n(table, rootSize, Invalid);
        return true;
    }
    int left = 1;
    for (unsigned length = 1; length <= MaxCodeBits; ++length) {
        left = (left << 1) - perLength[length];
        if (left < 0)
            return false;
    }
    if (left > 0 && (incomplete == Incomplete::Refused || longest != 1))
        return false;

    // The symbols in code order: by length, then by symbol.
    std::array<std::uint16_t, MaxCodeBits + 2> start{};
    for (unsigned length = 1; length <= MaxCodeBits; ++length)
        start[length + 1] = static_cast<std::uint16_t>(start[length] + perLength[length]);
    std::array<std::uint16_t, 288> sorted{};
    for (unsigned s = 0; s < count; ++s)
        if (lengths[s] != 0)
            sorted[start[lengths[s]]++] = static_cast<std::uint16_t>(s);

    // The first level grows with the codes placed in it: as wide as the current length, each
    // code at its bits reversed; doubled for the next length, which repeats every code placed
    // so far under both values of the new bit. Entries no code reaches (a code of one code of
    // one bit) stay invalid.
    std::uint32_t size = 2;
    table[0] = table[1] = Invalid;
    std::uint32_t code = 0;
    unsigned next = 0;
    unsigned length = 1;
    for (; length <= std::min(longest, rootBits); ++length, code <<= 1) {
        if (length > 1) {
            std::memcpy(table + size, table, size * sizeof(std::uint32_t));
            size *= 2;
        }
        for (unsigned n = perLength[length]; n > 0; --n, ++code)
            table[reversed(code, length)] = entries[sorted[next++]] | length;
    }
    for (; size < rootSize; size *= 2)
        std::memcpy(table + size, table, size * sizeof(std::uint32_t));

    // Longer codes: those sharing their first rootBits bits follow one another in code order
    // and share a second-level table, as wide as the longest code needs.
    const unsigned linkBits = longest > rootBits ? longest - rootBits : 0;
    std::uint32_t nextLink = rootSize;
    std::uint32_t linkPrefix = ~0u;
    std::uint32_t linkStart = 0;
    for (; length <= longest; ++length, code <<= 1) {
        const unsigned rest = length - rootBits;
        for (unsigned n = perLength[length]; n > 0; --n, ++code) {
            const std::uint32_t prefix = code >> rest;
            if (prefix != linkPrefix) {
                linkPrefix = prefix;
                linkStart = nextLink;
                nextLink += 1u << linkBits;
                table[reversed(prefix, rootBits)] =
                    KindLink | rootBits | (linkBits << 4) | (linkStart << 16);
            }
            const std::uint32_t stepped = entries[sorted[next++]] | rest;
            for (std::uint32_t at = reversed(code & ((1u << rest) - 1), rest); at < 1u << linkBits;
                 at += 1u << rest)
                table[linkStart + at] = stepped;
        }
    }
    return true;
}

struct StaticTables
{
    std::array<std::uint32_t, 1u << DeflateWalker::LiteralRootBits> literals{};
    std::array<std::uint32_t, 1u << DeflateWalker::DistanceRootBits> distances{};

    StaticTables()
    {
        std::array<std::uint8_t, 288> lengths{};
        std::fill_n(lengths.begin(), 144, 8);
        std::fill_n(lengths.begin() + 144, 112, 9);
        std::fill_n(lengths.begin() + 256, 24, 7);
        std::fill_n(lengths.begin() + 280, 8, 8);
        buildTable(lengths.data(), 288, LiteralEntries.data(), DeflateWalker::LiteralRootBits,
                   Incomplete::Refused, literals.data());
        lengths.fill(5);
        buildTable(lengths.data(), 32, DistanceEntries.data(), DeflateWalker::DistanceRootBits,
                   Incomplete::Refused, distances.data());
    }
};

const StaticTables &staticTables()
{
    static const StaticTables tables;
    return tables;
}

} // namespace

// Reads bits from the first byte's lowest up. Past the end it reads zeros, noted in the
// position; a walk that uses them fails at its end.
struct DeflateWalker::Bits
{
    const unsigned char *data;
    std::size_t size;
    std::size_t at = 0; // next byte to load; may pass the end
    std::uint64_t bits = 0;
    unsigned count = 0; // bits ready; those above may hold the next bytes already

    // Whole bytes to load while at least 8 are left: 56 bits or more ready after it.
    void refillFast()
    {
        std::uint64_t word;
        std::memcpy(&word, data + at, 8);
        if constexpr (std::endian::native == std::endian::big)
            word = __builtin_bswap64(word);
        bits |= word << count;
        at += (63 - count) >> 3;
        count |= 56;
    }
    // At least 56 bits ready, unless the reading ran far past the end (false).
    bool refill()
    {
        if (at <= size && size - at >= 8) {
            refillFast();
            return true;
        }
        while (count <= 56) {
            const std::uint64_t byte = at < size ? data[at] : 0;
            bits |= byte << count;
            ++at;
            count += 8;
        }
        return at <= size + 16;
    }
    std::uint32_t peek(unsigned n) const
    {
        return static_cast<std::uint32_t>(bits & ((std::uint64_t{1} << n) - 1));
    }
    void drop(unsigned n)
    {
        bits >>= n;
        count -= n;
    }
    std::uint32_t take(unsigned n)
    {
        const std::uint32_t value = peek(n);
        drop(n);
        return value;
    }
    std::uint64_t position() const { return std::uint64_t{at} * 8 - count; }
    void seekByte(std::size_t to)
    {
        at = to;
        bits = 0;
        count = 0;
    }
};

std::optional<DeflateWalk> DeflateWalker::walk(const unsigned char *data, std::size_t size,
                                               std::uint64_t maxPlain)
{
    Bits in{data, size};
    DeflateWalk walk;
    for (;;) {
        if (!in.refill())
            return std::nullopt;
        const std::uint64_t header = in.position();
        const bool final = in.take(1) != 0;
        const std::uint32_t type = in.take(2);
        if (type == 0) {
            const std::size_t at = static_cast<std::size_t>((in.position() + 7) / 8);
            if (at > size || size - at < 4)
                return std::nullopt;
            const std::uint32_t length = data[at] | (data[at + 1] << 8);
            const std::uint32_t check = data[at + 2] | (data[at + 3] << 8);
            if (length != (~check & 0xFFFF) || size - at - 4 < length)
                return std::nullopt;
            walk.plainSize += length;
            if (walk.plainSize > maxPlain)
                return std::nullopt;
            in.seekByte(at + 4 + length);
        } else if (type == 1) {
            const StaticTables &tables = staticTables();
            if (!walkSymbols(in, tables.literals.data(), tables.distances.data(), walk.plainSize,
                             maxPlain))
                return std::nullopt;
        } else if (type == 2) {
            if (!readDynamicCodes(in) ||
                !walkSymbols(in, m_literals.data(), m_distances.data(), walk.plainSize, maxPlain))
                return std::nullopt;
        } else {
            return std::nullopt;
        }
        if (final) {
            walk.finalBlock = header;
            walk.endBit = in.position();
            break;
        }
    }
    if (walk.endBit > std::uint64_t{size} * 8 || (walk.endBit + 7) / 8 != size)
        return std::nullopt;
    return walk;
}

bool DeflateWalker::readDynamicCodes(Bits &in)
{
    static constexpr std::uint8_t order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                               11, 4,  12, 3, 13, 2, 14, 1, 15};
    if (!in.refill())
        return false;
    const unsigned literalCount = in.take(5) + 257;
    const unsigned distanceCount = in.take(5) + 1;
    const unsigned codeLengthCount = in.take(4) + 4;
    if (literalCount > 286 || distanceCount > 30)
        return false;
    std::array<std::uint8_t, 19> codeLengths{};
    for (unsigned i = 0; i < codeLengthCount; ++i) {
        if (i % 16 == 0 && !in.refill())
            return false;
        codeLengths[order[i]] = static_cast<std::uint8_t>(in.take(3));
    }
    if (!buildTable(codeLengths.data(), 19, CodeLengthEntries.data(), CodeLengthBits,
                    Incomplete::Refused, m_codeLengths.data()))
        return false;

    std::array<std::uint8_t, 286 + 30> lengths{};
    const unsigned total = literalCount + distanceCount;
    unsigned have = 0;
    while (have < total) {
        if (!in.refill())
            return false;
        const std::uint32_t entry = m_codeLengths[in.peek(CodeLengthBits)];
        in.drop(entry & 15);
        const std::uint32_t symbol = entry >> 16;
        if (symbol < 16) {
            lengths[have++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        std::uint8_t repeated = 0;
        unsigned times = 0;
        if (symbol == 16) {
            if (have == 0)
                return false;
            repeated = lengths[have - 1];
            times = 3 + in.take(2);
        } else if (symbol == 17) {
            times = 3 + in.take(3);
        } else {
            times = 11 + in.take(7);
        }
        if (times > total - have)
            return false;
        std::fill_n(lengths.begin() + have, times, repeated);
        have += times;
    }
    if (lengths[256] == 0)
        return false;
    return buildTable(lengths.data(), literalCount, LiteralEntries.data(), LiteralRootBits,
                      Incomplete::OneCodeOfOneBit, m_literals.data()) &&
           buildTable(lengths.data() + literalCount, distanceCount, DistanceEntries.data(),
                      DistanceRootBits, Incomplete::OneCodeOfOneBit, m_distances.data());
}

namespace {

enum class Step { More, End, Bad };

// A block's end, or a code that does not exist.
template <typename Bits> Step rareEnd(Bits &in, std::uint32_t entry)
{
    if ((entry & KindMask) != KindEnd)
        return Step::Bad;
    in.drop(entry & 15);
    return Step::End;
}

// One literal/length symbol, and its distance after a length; after a literal, up to two
// more while their codes are in the bits ready. The bits must hold 48 (see below).
// Distance codes reach 32 KiB back at most: past that much data any distance is in it.
constexpr std::uint64_t Window = 32768;

template <bool NearStart, typename Bits>
[[gnu::always_inline]] inline Step symbol(Bits &in, const std::uint32_t *literals,
                                          const std::uint32_t *distances, std::uint64_t &out,
                                          std::uint64_t maxPlain)
{
    constexpr std::uint32_t literalMask = (1u << DeflateWalker::LiteralRootBits) - 1;
    constexpr std::uint32_t distanceMask = (1u << DeflateWalker::DistanceRootBits) - 1;
    std::uint32_t entry = literals[in.bits & literalMask];
    if (entry & KindLiteral) {
        in.drop(entry & 15);
        ++out;
        entry = literals[in.bits & literalMask];
        if ((entry & KindLiteral) && (entry & 15) <= in.count) {
            in.drop(entry & 15);
            ++out;
            entry = literals[in.bits & literalMask];
            if ((entry & KindLiteral) && (entry & 15) <= in.count) {
                in.drop(entry & 15);
                ++out;
            }
        }
        return Step::More;
    }
    if (entry & KindRare) {
        if ((entry & KindLink) != KindLink)
            return rareEnd(in, entry);
        in.drop(DeflateWalker::LiteralRootBits);
        entry = literals[(entry >> 16) + in.peek((entry >> 4) & 15)];
        if (entry & KindLiteral) {
            in.drop(entry & 15);
            ++out;
            return Step::More;
        }
        if (entry & KindRare)
            return rareEnd(in, entry);
    }
    in.drop(entry & 15);
    const std::uint32_t length = (entry >> 16) + in.take((entry >> 4) & 15);
    entry = distances[in.bits & distanceMask];
    if (entry & KindRare) {
        if ((entry & KindLink) != KindLink)
            return Step::Bad;
        in.drop(DeflateWalker::DistanceRootBits);
        entry = distances[(entry >> 16) + in.peek((entry >> 4) & 15)];
        if (entry & KindRare)
            return Step::Bad;
    }
    in.drop(entry & 15);
    if constexpr (NearStart) {
        const std::uint32_t distance = (entry >> 16) + in.take((entry >> 4) & 15);
        if (distance > out)
            return Step::Bad;
    } else {
        in.drop((entry >> 4) & 15);
    }
    out += length;
    return out <= maxPlain ? Step::More : Step::Bad;
}

} // namespace

// Reads the symbols of one block up to its end, counting the bytes they stand for. Each
// symbol starts with 56 bits ready or more, which cover the longest: a 15-bit length code
// and 5 extra bits, a 15-bit distance code and 13 extra bits.
bool DeflateWalker::walkSymbols(Bits &bits, const std::uint32_t *literals,
                                const std::uint32_t *distances, std::uint64_t &plain,
                                std::uint64_t maxPlain)
{
    std::uint64_t out = plain;
    Step step = Step::More;
    {
        // While 8 bytes are left to load, in registers.
        Bits in = bits;
        const std::size_t fastEnd = in.size >= 8 ? in.size - 8 : 0;
        if (in.size >= 8) {
            while (in.at <= fastEnd && out < Window) {
                in.refillFast();
                step = symbol<true>(in, literals, distances, out, maxPlain);
                if (step != Step::More)
                    break;
            }
            while (step == Step::More && in.at <= fastEnd) {
                in.refillFast();
                step = symbol<false>(in, literals, distances, out, maxPlain);
            }
        }
        bits = in;
    }
    while (step == Step::More) {
        if (!bits.refill())
            return false;
        step = symbol<true>(bits, literals, distances, out, maxPlain);
    }
    if (step != Step::End || out > maxPlain)
        return false;
    plain = out;
    return true;
}

} // namespace quorin::zip
