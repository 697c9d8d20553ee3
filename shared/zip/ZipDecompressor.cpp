/*
 * Provides the streaming decoders behind ZipDecompressor::create: a plain copy for store, raw
 * deflate through zlib and bzip2 through libbzip2, plus a one-shot libdeflate inflater. A caller
 * creates a decoder for the entry's method, calls feed for each compressed buffer and then finish
 * once. The deflate and bzip2 decoders write through the sink from their own 64 KiB buffer, while
 * the copy passes each buffer on unchanged. Any result but Success from the sink stops decoding
 * and is returned as it is. Bytes after the stream's end, or a stream that never ends, give
 * CorruptData.
 */
#include "zip/ZipDecompressor.h"

#include <bzlib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <array>

namespace quorin::zip {

namespace {

// Output buffer size of the deflate and bzip2 decoders, so their sink calls never exceed it.
constexpr std::size_t OutChunk = 64 * 1024;

class StoredCopy final : public ZipDecompressor
{
public:
    ZipResult feed(const char *data, std::size_t size, const Sink &sink) override
    {
        // Empty buffers are not passed on, so this sink never sees size zero.
        return size ? sink(data, size) : ZipResult::Success;
    }
    ZipResult finish(const Sink &) override { return ZipResult::Success; }
};

class Inflater final : public ZipDecompressor
{
public:
    // Negative window bits select raw deflate with no zlib header or checksum; a failed init is
    // remembered, and feed and finish then report CorruptData.
    Inflater() { m_ok = inflateInit2(&m_stream, -MAX_WBITS) == Z_OK; }
    ~Inflater() override { inflateEnd(&m_stream); }

    ZipResult feed(const char *data, std::size_t size, const Sink &sink) override
    {
        // Non-empty data after the end marker is an error: the entry must end exactly where the
        // deflate stream does.
        if (!m_ok || (m_ended && size > 0))
            return ZipResult::CorruptData;
        m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        m_stream.avail_in = static_cast<uInt>(size);
        // Inflate may stop with input left because the output buffer filled, so each pass empties
        // it into the sink and continues until input runs out or the end marker appears.
        while (m_stream.avail_in > 0 && !m_ended) {
            m_stream.next_out = reinterpret_cast<Bytef *>(m_out.data());
            m_stream.avail_out = static_cast<uInt>(m_out.size());
            const int rc = inflate(&m_stream, Z_NO_FLUSH);
            // Z_BUF_ERROR only means no progress was possible; it is handled below, not treated as
            // corruption.
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                return ZipResult::CorruptData;
            const std::size_t produced = m_out.size() - m_stream.avail_out;
            if (produced)
                if (const ZipResult r = sink(m_out.data(), produced); r != ZipResult::Success)
                    return r;
            // Z_BUF_ERROR with nothing produced ends the loop, so it cannot spin while inflate
            // makes no progress.
            if (rc == Z_STREAM_END)
                m_ended = true;
            else if (rc == Z_BUF_ERROR && produced == 0)
                break;
        }
        // Input left after the end marker means trailing bytes: a 100-byte buffer whose stream
        // ends after 90 bytes gives CorruptData.
        return m_ended && m_stream.avail_in > 0 ? ZipResult::CorruptData : ZipResult::Success;
    }

    ZipResult finish(const Sink &sink) override
    {
        // Drain what inflate still holds back.
        while (!m_ended && m_ok) {
            // With no input, inflate can still give out what it held back when the last buffer
            // filled; the loop stops once it produces nothing.
            m_stream.next_in = nullptr;
            m_stream.avail_in = 0;
            m_stream.next_out = reinterpret_cast<Bytef *>(m_out.data());
            m_stream.avail_out = static_cast<uInt>(m_out.size());
            const int rc = inflate(&m_stream, Z_NO_FLUSH);
            const std::size_t produced = m_out.size() - m_stream.avail_out;
            if (produced)
                if (const ZipResult r = sink(m_out.data(), produced); r != ZipResult::Success)
                    return r;
            if (rc == Z_STREAM_END)
                m_ended = true;
            else if (produced == 0)
                break;
        }
        // A stream whose end marker never came is truncated.
        return m_ended ? ZipResult::Success : ZipResult::CorruptData;
    }

private:
    z_stream m_stream{};
    bool m_ok = false;
    bool m_ended = false;
    std::array<char, OutChunk> m_out{};
};

class Bunzipper final : public ZipDecompressor
{
public:
    // Zero verbosity and small set to 0 select bzip2's normal decoding mode rather than its
    // low-memory one.
    Bunzipper() { m_ok = BZ2_bzDecompressInit(&m_stream, 0, 0) == BZ_OK; }
    ~Bunzipper() override { BZ2_bzDecompressEnd(&m_stream); }

    ZipResult feed(const char *data, std::size_t size, const Sink &sink) override
    {
        if (!m_ok || (m_ended && size > 0))
            return ZipResult::CorruptData;
        m_stream.next_in = const_cast<char *>(data);
        m_stream.avail_in = static_cast<unsigned>(size);
        return pump(sink);
    }

    ZipResult finish(const Sink &sink) override
    {
        if (!m_ok)
            return ZipResult::CorruptData;
        // Pumps with no input to flush what the decoder still holds, and then the stream must have
        // reached its end.
        m_stream.next_in = nullptr;
        m_stream.avail_in = 0;
        if (const ZipResult r = pump(sink); r != ZipResult::Success)
            return r;
        return m_ended ? ZipResult::Success : ZipResult::CorruptData;
    }

private:
    ZipResult pump(const Sink &sink)
    {
        for (;;) {
            // Checked first, so bytes left after the end marker, in this call or a later feed, are
            // reported.
            if (m_ended)
                return m_stream.avail_in > 0 ? ZipResult::CorruptData : ZipResult::Success;
            m_stream.next_out = m_out.data();
            m_stream.avail_out = static_cast<unsigned>(m_out.size());
            const int rc = BZ2_bzDecompress(&m_stream);
            if (rc != BZ_OK && rc != BZ_STREAM_END)
                return ZipResult::CorruptData;
            const std::size_t produced = m_out.size() - m_stream.avail_out;
            if (produced)
                if (const ZipResult r = sink(m_out.data(), produced); r != ZipResult::Success)
                    return r;
            if (rc == BZ_STREAM_END)
                m_ended = true;
            else if (produced == 0 && m_stream.avail_in == 0)
                return ZipResult::Success;
        }
    }

    bz_stream m_stream{};
    bool m_ok = false;
    bool m_ended = false;
    std::array<char, OutChunk> m_out{};
};

} // namespace

bool ZipDecompressor::isSupported(std::uint16_t method)
{
    // Agrees case by case with create; methodName still names other methods for messages.
    return method == 0 || method == 8 || method == 12;
}

QString ZipDecompressor::methodName(std::uint16_t method)
{
    switch (method) {
    case 0:
        return QStringLiteral("store");
    case 8:
        return QStringLiteral("deflate");
    case 9:
        return QStringLiteral("Deflate64");
    case 12:
        return QStringLiteral("bzip2");
    case 14:
        return QStringLiteral("LZMA");
    case 93:
        return QStringLiteral("Zstandard");
    case 95:
        return QStringLiteral("XZ");
    case 98:
        return QStringLiteral("PPMd");
    default:
        // Unknown methods show their number: 99 gives "method 99".
        return QStringLiteral("method %1").arg(method);
    }
}

std::unique_ptr<ZipDecompressor> ZipDecompressor::create(std::uint16_t method)
{
    switch (method) {
    case 0:
        return std::make_unique<StoredCopy>();
    case 8:
        return std::make_unique<Inflater>();
    case 12:
        return std::make_unique<Bunzipper>();
    default:
        return nullptr;
    }
}

// A failed allocation leaves the pointer null, which inflate reports as CorruptData.
ZipWholeInflater::ZipWholeInflater() : m_decompressor(libdeflate_alloc_decompressor())
{}

ZipWholeInflater::~ZipWholeInflater()
{
    if (m_decompressor)
        libdeflate_free_decompressor(m_decompressor);
}

ZipResult ZipWholeInflater::inflate(const char *data, std::size_t compressedSize, char *out,
                                    std::size_t size)
{
    if (!m_decompressor)
        return ZipResult::CorruptData;
    std::size_t used = 0;
    // With no pointer for the actual output size, libdeflate demands that the output fill exactly
    // size bytes; used reports the compressed bytes consumed.
    const libdeflate_result rc = libdeflate_deflate_decompress_ex(
        m_decompressor, data, compressedSize, out, size, &used, nullptr);
    // Rejects trailing bytes: of 1000 compressed bytes, a stream ending after 990 gives
    // CorruptData.
    return rc == LIBDEFLATE_SUCCESS && used == compressedSize ? ZipResult::Success
                                                              : ZipResult::CorruptData;
}

} // namespace quorin::zip
