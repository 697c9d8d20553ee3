#pragma once
// Streaming decompression of one entry: store, deflate and bzip2. Compressed bytes go in
// a buffer at a time; plain bytes come out through the sink.

#include "zip/ZipResult.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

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

} // namespace quorin::zip
