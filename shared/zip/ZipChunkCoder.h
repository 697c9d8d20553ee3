#pragma once
// Compression of one entry's data, piece by piece. A large file is cut into pieces that
// are deflated on several threads at once: each piece but the last ends on a byte
// boundary without the final-block bit, and each starts with the 32 KiB before it as its
// dictionary, so the pieces joined form one deflate stream that compresses as well as one
// made in a single pass. Bzip2 pieces become one-block streams that ZipBzip2Joiner joins.

#include <QByteArray>

#include <bzlib.h>
#include <zlib.h>

#include <cstddef>

namespace quorin::zip {

class ZipChunkCoder
{
public:
    static constexpr std::size_t DictionarySize = 32768;

    explicit ZipChunkCoder(int level);
    ~ZipChunkCoder();
    ZipChunkCoder(const ZipChunkCoder &) = delete;
    ZipChunkCoder &operator=(const ZipChunkCoder &) = delete;

    // Raw deflate of one piece, appended to out. dictionary: the bytes right before the piece.
    bool deflate(const char *dictionary, std::size_t dictionarySize, const char *data, std::size_t size, bool last,
                 QByteArray &out);
    // A whole entry in one bzip2 stream at level 9.
    static bool bzip2(const char *data, std::size_t size, QByteArray &out);

private:
    z_stream m_stream{};
    bool m_ready = false;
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
