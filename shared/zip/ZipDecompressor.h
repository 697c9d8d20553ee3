#pragma once
// Streaming decompression of one entry: store, deflate and bzip2. Compressed bytes go in
// a buffer at a time; plain bytes come out through the sink.

#include "zip/ZipResult.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

struct libdeflate_decompressor;

namespace quorin::zip {

class ZipDecompressor
{
public:
    using Sink = std::function<ZipResult(const char *data, std::size_t size)>;

    virtual ~ZipDecompressor() = default;
    // Nothing when the method cannot be read.
    static std::unique_ptr<ZipDecompressor> create(std::uint16_t method);
    static bool isSupported(std::uint16_t method);
    static QString methodName(std::uint16_t method);

    virtual ZipResult feed(const char *data, std::size_t size, const Sink &sink) = 0;
    // All compressed bytes were fed: the stream must have ended exactly there.
    virtual ZipResult finish(const Sink &sink) = 0;
};

// Inflates a whole deflate stream held in memory whose plain size is known, in one call
// (libdeflate): about twice as fast as streaming, for entries that fit in memory.
class ZipWholeInflater
{
public:
    ZipWholeInflater();
    ~ZipWholeInflater();
    ZipWholeInflater(const ZipWholeInflater &) = delete;
    ZipWholeInflater &operator=(const ZipWholeInflater &) = delete;

    // CorruptData unless the stream fills exactly size bytes and ends exactly at its last byte.
    ZipResult inflate(const char *data, std::size_t compressedSize, char *out, std::size_t size);

private:
    libdeflate_decompressor *m_decompressor = nullptr;
};

} // namespace quorin::zip
