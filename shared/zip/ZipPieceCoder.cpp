#include "zip/ZipPieceCoder.h"

#include "zip/ZipDeflateWalk.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace quorin::zip {

namespace {

constexpr std::size_t StoredBlockMax = 65535;

// The data as stored deflate blocks; the last of the entry's last piece ends the stream.
void appendStored(const char *data, std::size_t size, bool last, QByteArray &out)
{
    if (size == 0 && last) {
        out.append("\x01\x00\x00\xff\xff", 5);
        return;
    }
    for (std::size_t at = 0; at < size; at += StoredBlockMax) {
        const std::size_t length = std::min(StoredBlockMax, size - at);
        const bool final = last && at + length == size;
        const char header[5] = {static_cast<char>(final ? 1 : 0), static_cast<char>(length & 0xFF),
                                static_cast<char>(length >> 8), static_cast<char>(~length & 0xFF),
                                static_cast<char>((~length >> 8) & 0xFF)};
        out.append(header, 5);
        out.append(data + at, static_cast<qsizetype>(length));
    }
}

} // namespace

ZipPieceCoder::ZipPieceCoder(int level)
    : m_compressor(libdeflate_alloc_compressor(libdeflateLevel(level))),
      m_probe(libdeflate_alloc_compressor(1)), m_walker(std::make_unique<DeflateWalker>())
{}

ZipPieceCoder::~ZipPieceCoder()
{
    if (m_compressor)
        libdeflate_free_compressor(m_compressor);
    if (m_probe)
        libdeflate_free_compressor(m_probe);
}

int ZipPieceCoder::libdeflateLevel(int zlibLevel)
{
    // The lowest libdeflate level whose output is no larger than zlib's at that level on
    // source code, shared libraries and text alike (bench/make-corpus); libdeflate's 6
    // is within 0.1 % of zlib's 6 on source code and smaller on the rest.
    static constexpr int levels[] = {1, 1, 2, 2, 4, 5, 6, 7, 8, 8};
    return levels[std::clamp(zlibLevel, 1, 9)];
}

// Compresses into out, sized to what came out (0 when libdeflate is not there).
std::size_t ZipPieceCoder::compress(const char *data, std::size_t size, QByteArray &out)
{
    if (!m_compressor)
        return 0;
    const std::size_t bound = libdeflate_deflate_compress_bound(m_compressor, size);
    out.resize(static_cast<qsizetype>(bound));
    const std::size_t compressed =
        libdeflate_deflate_compress(m_compressor, data, size, out.data(), bound);
    out.resize(static_cast<qsizetype>(compressed));
    return compressed;
}

bool ZipPieceCoder::looksIncompressible(const char *data, std::size_t size)
{
    if (!m_probe || size < ProbeMinimum)
        return false;
    // Samples spread over the data, each compressed on its own at the quickest level, cost a
    // small part of a full pass at the usual level; where together they do not shrink by
    // ProbeGainPercent, the whole would not shrink by much more.
    std::size_t sampled = 0;
    std::size_t compressed = 0;
    for (std::size_t i = 0; i < ProbeSamples; ++i) {
        const std::size_t at = (size - ProbeSampleSize) / (ProbeSamples - 1) * i;
        const std::size_t got = libdeflate_deflate_compress(m_probe, data + at, ProbeSampleSize,
                                                            m_probeOut.data(), m_probeOut.size());
        compressed += got == 0 ? ProbeSampleSize : got;
        sampled += ProbeSampleSize;
    }
    return compressed * 100 >= sampled * (100 - ProbeGainPercent);
}

bool ZipPieceCoder::deflateWhole(const char *data, std::size_t size, QByteArray &out)
{
    if (looksIncompressible(data, size))
        return false;
    const std::size_t compressed = compress(data, size, out);
    return compressed > 0 && compressed < size;
}

void ZipPieceCoder::deflatePiece(const char *data, std::size_t size, bool last, QByteArray &out)
{
    const std::size_t compressed = looksIncompressible(data, size) ? 0 : compress(data, size, out);
    if (compressed > 0 && compressed < size && (last || unfinish(out, size)))
        return;
    out.resize(0);
    out.reserve(static_cast<qsizetype>(size + (size / StoredBlockMax + 1) * 5));
    appendStored(data, size, last, out);
}

// Takes the final-block bit off a compressed piece and ends it on a byte boundary. The walk
// over its blocks finds where the last one starts, and checks on the way that the piece is a
// whole stream that decodes to its own size. false when anything is amiss: the piece then
// goes in stored.
bool ZipPieceCoder::unfinish(QByteArray &piece, std::size_t plainSize)
{
    const auto compressed = static_cast<std::size_t>(piece.size());
    auto *bytes = reinterpret_cast<unsigned char *>(piece.data());
    const std::optional<DeflateWalk> walk = m_walker->walk(bytes, compressed, plainSize);
    if (!walk || walk->plainSize != plainSize)
        return false;
    const std::uint64_t finalBlock = walk->finalBlock;
    const auto unusedBits = static_cast<int>(std::uint64_t{compressed} * 8 - walk->endBit);
    const auto finalBit = static_cast<unsigned char>(1u << (finalBlock & 7));
    if ((bytes[finalBlock >> 3] & finalBit) == 0)
        return false;
    bytes[finalBlock >> 3] &= static_cast<unsigned char>(~finalBit);
    // An empty stored block (header bits 000) takes the stream to a byte boundary; its
    // header goes in the unused bits of the last byte when three fit there.
    bytes[compressed - 1] &= static_cast<unsigned char>((1u << (8 - unusedBits)) - 1);
    if (unusedBits < 3)
        piece.append('\0');
    piece.append("\x00\x00\xff\xff", 4);
    return true;
}

bool ZipPieceCoder::bzip2(const char *data, std::size_t size, QByteArray &out)
{
    ZipBzip2Stream stream;
    return stream.compress(data, size, true, out);
}

ZipBzip2Stream::ZipBzip2Stream()
{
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
