/*
 * Compresses zip data with zlib and libbzip2. ZipChunkCoder keeps one deflate stream and resets it
 * on every call, so each chunk is coded on its own, optionally primed with a dictionary.
 * ZipBzip2Stream keeps one bzip2 stream across calls until the last one. Both append to out after
 * what it already holds, grow it as needed and cut it back to what was produced.
 */
#include "zip/ZipChunkCoder.h"

#include <algorithm>
#include <climits>

namespace quorin::zip {

ZipChunkCoder::ZipChunkCoder(int level)
{
    // The level is clamped to 1 to 9, and negative window bits give raw deflate with no zlib
    // header or trailer. If set-up fails, every later call returns false.
    m_ready = deflateInit2(&m_stream, std::clamp(level, 1, 9), Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

ZipChunkCoder::~ZipChunkCoder()
{
    if (m_ready)
        deflateEnd(&m_stream);
}

bool ZipChunkCoder::deflate(const char *dictionary, std::size_t dictionarySize, const char *data, std::size_t size,
                            bool last, QByteArray &out)
{
    if (!m_ready || deflateReset(&m_stream) != Z_OK)
        return false;
    if (dictionarySize > 0
        && deflateSetDictionary(&m_stream, reinterpret_cast<const Bytef *>(dictionary),
                                static_cast<uInt>(dictionarySize))
            != Z_OK)
        return false;
    const qsizetype start = out.size();
    qsizetype capacity = static_cast<qsizetype>(deflateBound(&m_stream, static_cast<uLong>(size))) + 64;
    out.resize(start + capacity);
    m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    m_stream.avail_in = static_cast<uInt>(size);
    qsizetype produced = 0;
    // A last chunk ends with a final block. Any other chunk ends with a sync flush, which leaves
    // the output on a byte boundary with no final bit.
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        m_stream.next_out = reinterpret_cast<Bytef *>(out.data() + start + produced);
        m_stream.avail_out = static_cast<uInt>(capacity - produced);
        const int rc = ::deflate(&m_stream, flush);
        produced = capacity - m_stream.avail_out;
        if (rc == Z_STREAM_END)
            break;
        // Z_BUF_ERROR only means there was no room to make progress, so the buffer grows and
        // deflate is called again.
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            return false;
        // A sync flush is complete once all input is taken and output space remains. A full output
        // buffer may still be holding back flush bytes.
        if (!last && m_stream.avail_in == 0 && m_stream.avail_out > 0)
            break;
        capacity += capacity / 2 + 1024;
        out.resize(start + capacity);
    }
    out.resize(start + produced);
    return true;
}

bool ZipChunkCoder::bzip2(const char *data, std::size_t size, QByteArray &out)
{
    ZipBzip2Stream stream;
    return stream.compress(data, size, true, out);
}

ZipBzip2Stream::ZipBzip2Stream()
{
    // Block size of 900k (level 9), no trace output, default work factor.
    m_ready = BZ2_bzCompressInit(&m_stream, 9, 0, 0) == BZ_OK;
}

ZipBzip2Stream::~ZipBzip2Stream()
{
    if (m_ready)
        BZ2_bzCompressEnd(&m_stream);
}

bool ZipBzip2Stream::compress(const char *data, std::size_t size, bool last, QByteArray &out)
{
    if (!m_ready)
        return false;
    if (size == 0 && !last)
        return true;
    m_stream.next_in = const_cast<char *>(data);
    m_stream.avail_in = static_cast<unsigned int>(size);
    const int action = last ? BZ_FINISH : BZ_RUN;
    const qsizetype start = out.size();
    qsizetype capacity = static_cast<qsizetype>(size + size / 100 + 1024);
    qsizetype produced = 0;
    out.resize(start + capacity);
    for (;;) {
        m_stream.next_out = out.data() + start + produced;
        m_stream.avail_out = static_cast<unsigned int>(capacity - produced);
        const int rc = BZ2_bzCompress(&m_stream, action);
        produced = capacity - m_stream.avail_out;
        if (rc == BZ_STREAM_END)
            break;
        if (rc != BZ_RUN_OK && rc != BZ_FINISH_OK)
            return false;
        // With BZ_RUN the library may keep all the input in its own block buffer and write nothing
        // yet, so the loop stops as soon as the input is taken.
        if (!last && m_stream.avail_in == 0)
            break;
        if (m_stream.avail_out == 0) {
            capacity += capacity / 2 + 65536;
            out.resize(start + capacity);
        }
    }
    out.resize(start + produced);
    return true;
}

} // namespace quorin::zip
