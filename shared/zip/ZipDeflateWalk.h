#pragma once
// Where the blocks of a raw deflate stream lie, found without producing its data: the
// Huffman codes are read with table lookups, literals and matches only counted. The writer
// uses it to find the final block of a compressed piece (whose final bit it clears), at a
// small part of the cost of inflating the piece. It accepts exactly the streams that zlib's
// raw inflate accepts without a preset dictionary.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace quorin::zip {

struct DeflateWalk
{
    std::uint64_t finalBlock = 0; // bit position of the final block's header
    std::uint64_t endBit = 0;     // bit position just past the final block's end
    std::uint64_t plainSize = 0;  // bytes the stream decodes to
};

class DeflateWalker
{
public:
    // nullopt when data is not one valid stream that decodes to at most maxPlain bytes and
    // ends in its last byte (nothing after the final block).
    std::optional<DeflateWalk> walk(const unsigned char *data, std::size_t size,
                                    std::uint64_t maxPlain);

    // Lookup bits of the first-level tables; longer codes go through second-level tables.
    static constexpr unsigned LiteralRootBits = 11;
    static constexpr unsigned DistanceRootBits = 8;
    static constexpr unsigned CodeLengthBits = 7;

private:
    struct Bits;
    bool readDynamicCodes(Bits &in);
    bool walkSymbols(Bits &in, const std::uint32_t *literals, const std::uint32_t *distances,
                     std::uint64_t &plain, std::uint64_t maxPlain);

    // A table holds its first level and then, for each first-level entry that codes longer
    // than its bits start, one second level as wide as the longest code needs.
    std::array<std::uint32_t, (1u << LiteralRootBits) + 286 * (1u << (15 - LiteralRootBits))>
        m_literals{};
    std::array<std::uint32_t, (1u << DistanceRootBits) + 30 * (1u << (15 - DistanceRootBits))>
        m_distances{};
    std::array<std::uint32_t, 1u << CodeLengthBits> m_codeLengths{};
};

} // namespace quorin::zip
