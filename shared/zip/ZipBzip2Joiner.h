#pragma once
// Joins bzip2 streams, each made of one block, into one bzip2 stream. A large file is
// cut into pieces small enough for one block each (RLE can grow a piece by a quarter);
// the pieces are compressed on several threads, and the joiner then lays their blocks
// one after the other at bit level and ends the stream with the combined CRC, so that
// every reader sees a single ordinary stream.

#include <QByteArray>

#include <cstdint>

namespace quorin::zip {

class ZipBzip2Joiner
{
public:
    // Input of one piece at level 9: 899,981 bytes after the first RLE stage, divided by 1.25.
    static constexpr std::int64_t PieceSize = 716800;

    // Appends the block of a one-block stream (a complete stream of one piece) to out, in
    // whole bytes; the bits of a last partial byte wait for the next piece. false when the
    // stream is not a single-block bzip2 stream.
    bool append(const QByteArray &stream, QByteArray &out);
    // Ends the joined stream: end marker, combined CRC, padding.
    void finish(QByteArray &out);

private:
    void putBits(QByteArray &out, std::uint64_t value, int count);
    void putByte(QByteArray &out, std::uint8_t byte);

    bool m_started = false;
    std::uint32_t m_combinedCrc = 0;
    std::uint8_t m_pending = 0; // high bits filled first
    int m_pendingBits = 0;
};

} // namespace quorin::zip
