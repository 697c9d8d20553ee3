#pragma once
// Compression of one entry's data, piece by piece. A large file is cut into pieces that
// are deflated on several threads at once, each on its own (libdeflate compresses whole
// buffers only): every piece but the last loses its final-block bit (found by walking the
// piece's blocks, see ZipDeflateWalk.h) and ends on a byte boundary with an empty stored
// block, so the pieces joined form one deflate stream. A
// piece that does not compress goes in as stored blocks. Bzip2 pieces become one-block
// streams that ZipBzip2Joiner joins.

#include <QByteArray>

#include <bzlib.h>

#include <array>
#include <cstddef>
#include <memory>

struct libdeflate_compressor;

namespace quorin::zip {

class DeflateWalker;

class ZipPieceCoder
{
public:
    // level: the zlib scale 1..9 that the settings use.
    explicit ZipPieceCoder(int level);
    ~ZipPieceCoder();
    ZipPieceCoder(const ZipPieceCoder &) = delete;
    ZipPieceCoder &operator=(const ZipPieceCoder &) = delete;

    // The libdeflate level that compresses at least as well as zlib at a level of 1..9.
    static int libdeflateLevel(int zlibLevel);

    // Data of at least ProbeMinimum bytes whose samples do not shrink by ProbeGainPercent at
    // the quickest level (already compressed or random) is stored without a full pass.
    static constexpr std::size_t ProbeMinimum = 128 * 1024;
    static constexpr std::size_t ProbeSamples = 8;
    static constexpr std::size_t ProbeSampleSize = 8 * 1024;
    static constexpr std::size_t ProbeGainPercent = 3;
    bool looksIncompressible(const char *data, std::size_t size);

    // Raw deflate of one whole entry into out; false when it does not get smaller (or
    // cannot be compressed here): the entry is then stored.
    bool deflateWhole(const char *data, std::size_t size, QByteArray &out);
    // Raw deflate of one piece of a large entry into out; last: the entry's last piece,
    // which ends the stream.
    void deflatePiece(const char *data, std::size_t size, bool last, QByteArray &out);
    // A whole entry in one bzip2 stream at level 9.
    static bool bzip2(const char *data, std::size_t size, QByteArray &out);

private:
    std::size_t compress(const char *data, std::size_t size, QByteArray &out);
    bool unfinish(QByteArray &piece, std::size_t plainSize);

    libdeflate_compressor *m_compressor = nullptr;
    libdeflate_compressor *m_probe = nullptr; // the quickest level, for looksIncompressible
    std::array<char, ProbeSampleSize + 1024> m_probeOut{};
    std::unique_ptr<DeflateWalker> m_walker; // finds a piece's final block
};

class ZipBzip2Stream
{
public:
    ZipBzip2Stream();
    ~ZipBzip2Stream();
    ZipBzip2Stream(const ZipBzip2Stream &) = delete;
    ZipBzip2Stream &operator=(const ZipBzip2Stream &) = delete;

    // Compresses the next piece and appends what the stream gives out; the last piece ends it.
    bool compress(const char *data, std::size_t size, bool last, QByteArray &out);

private:
    bz_stream m_stream{};
    bool m_ready = false;
};

} // namespace quorin::zip
