#include "zip/ZipBzip2Joiner.h"

namespace quorin::zip {

namespace {

constexpr std::uint64_t BlockMagic = 0x314159265359ull;
constexpr std::uint64_t EndMagic = 0x177245385090ull;
constexpr std::uint64_t HeaderBits = 32; // "BZh9"

// count (<= 57) bits starting at bit position pos, most significant first.
std::uint64_t bitsAt(const QByteArray &data, std::uint64_t pos, int count)
{
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        const std::uint64_t p = pos + static_cast<std::uint64_t>(i);
        const auto byte = static_cast<std::uint8_t>(data[static_cast<qsizetype>(p >> 3)]);
        value = (value << 1) | ((byte >> (7 - (p & 7))) & 1u);
    }
    return value;
}

} // namespace

void ZipBzip2Joiner::putByte(QByteArray &out, std::uint8_t byte)
{
    if (m_pendingBits == 0) {
        out.append(static_cast<char>(byte));
        return;
    }
    out.append(static_cast<char>(m_pending | (byte >> m_pendingBits)));
    m_pending = static_cast<std::uint8_t>(byte << (8 - m_pendingBits));
}

void ZipBzip2Joiner::putBits(QByteArray &out, std::uint64_t value, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        m_pending |= static_cast<std::uint8_t>(((value >> i) & 1u) << (7 - m_pendingBits));
        if (++m_pendingBits == 8) {
            out.append(static_cast<char>(m_pending));
            m_pending = 0;
            m_pendingBits = 0;
        }
    }
}

bool ZipBzip2Joiner::append(const QByteArray &stream, QByteArray &out)
{
    if (stream.size() < 14 || !stream.startsWith("BZh9"))
        return false;
    if (!m_started) {
        out.append("BZh9", 4);
        m_started = true;
    }
    const auto totalBits = static_cast<std::uint64_t>(stream.size()) * 8;
    // A stream without a block (an empty piece): the end marker follows the header.
    if (bitsAt(stream, HeaderBits, 48) == EndMagic)
        return true;
    if (bitsAt(stream, HeaderBits, 48) != BlockMagic)
        return false;
    const auto blockCrc = static_cast<std::uint32_t>(bitsAt(stream, HeaderBits + 48, 32));
    // The end marker sits 80 bits before the end, less 0 to 7 bits of padding; with one
    // block the stream's CRC equals the block's, which confirms the position.
    std::uint64_t end = 0;
    for (int padding = 0; padding < 8; ++padding) {
        const std::uint64_t candidate = totalBits - 80 - static_cast<std::uint64_t>(padding);
        if (candidate <= HeaderBits + 80)
            break;
        if (bitsAt(stream, candidate, 48) == EndMagic &&
            bitsAt(stream, candidate + 48, 32) == blockCrc &&
            (padding == 0 || bitsAt(stream, candidate + 80, padding) == 0)) {
            end = candidate;
            break;
        }
    }
    if (end == 0)
        return false;

    // The block: whole bytes at a time from any bit offset, then the last few bits.
    std::uint64_t pos = HeaderBits;
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(stream.constData());
    out.reserve(out.size() + static_cast<qsizetype>((end - pos) / 8) + 2);
    const int shift = static_cast<int>(pos & 7); // always 0 here: the header is 4 bytes
    while (end - pos >= 8) {
        const std::size_t index = static_cast<std::size_t>(pos >> 3);
        const std::uint8_t byte =
            shift == 0 ? bytes[index]
                       : static_cast<std::uint8_t>((bytes[index] << shift) |
                                                   (bytes[index + 1] >> (8 - shift)));
        putByte(out, byte);
        pos += 8;
    }
    if (end > pos)
        putBits(out, bitsAt(stream, pos, static_cast<int>(end - pos)), static_cast<int>(end - pos));
    m_combinedCrc = ((m_combinedCrc << 1) | (m_combinedCrc >> 31)) ^ blockCrc;
    return true;
}

void ZipBzip2Joiner::finish(QByteArray &out)
{
    if (!m_started) {
        out.append("BZh9", 4);
        m_started = true;
    }
    putBits(out, EndMagic, 48);
    putBits(out, m_combinedCrc, 32);
    if (m_pendingBits > 0) {
        out.append(static_cast<char>(m_pending));
        m_pending = 0;
        m_pendingBits = 0;
    }
}

} // namespace quorin::zip
