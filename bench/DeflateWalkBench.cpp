// What it costs to find the final block of a compressed piece, the ways at hand, beside what
// compressing the piece cost (not a test: it prints a table and exits 1 when the ways
// disagree):
//   deflatewalkbench [--level L]... [--rounds R] [--limit MiB] FILE_OR_FOLDER...
// The files' bytes are cut into the writer's pieces, each deflated by libdeflate as the writer
// does; then, for every piece:
//   zlib inflate   inflate(Z_BLOCK) over the piece, stopping after each block (the writer's
//                  way before the walk)
//   libdeflate     a whole decode by libdeflate into a buffer (finds no block: the floor of
//                  what decoding costs)
//   walk           DeflateWalker: the Huffman codes read by table, no output
// Times are the best of the rounds, in milliseconds for all pieces, and MiB/s of plain data.

#include "zip/ZipPieceCoder.h"
#include "zip/ZipDeflateWalk.h"
#include "zip/ZipWriter.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

using namespace quorin::zip;

namespace {

struct Piece
{
    const char *plain;
    std::size_t plainSize;
    QByteArray compressed;
};

// The final block's position as inflate(Z_BLOCK) finds it.
std::optional<DeflateWalk> walkWithZlib(z_stream &stream, const QByteArray &piece)
{
    inflateReset(&stream);
    // Inflated bytes land here and are dropped; it is reused for every call, so a piece may need
    // several calls just to drain output.
    std::array<Bytef, 64 * 1024> scratch;
    const auto compressed = static_cast<std::size_t>(piece.size());
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(piece.constData()));
    stream.avail_in = static_cast<uInt>(compressed);
    DeflateWalk walk;
    bool ended = false;
    int rc = Z_OK;
    do {
        stream.next_out = scratch.data();
        stream.avail_out = static_cast<uInt>(scratch.size());
        rc = inflate(&stream, Z_BLOCK);
        // Adds up the inflated bytes across every stop, so at the end it holds the piece's full
        // plain size to compare with the walker's.
        walk.plainSize += scratch.size() - stream.avail_out;
        const int state = stream.data_type;
        // Bit position reached in the piece: whole bytes consumed times eight, less the unused
        // bits zlib reports in the low three bits of data_type. For example, 1000 bytes with 400
        // left and 3 unused bits gives 600 * 8 - 3 = 4797.
        const std::uint64_t at = (compressed - stream.avail_in) * 8 - (state & 7);
        // Bit 128 means inflate stopped at a block boundary and bit 64 that the last block has
        // begun, so both together mark the end of the final block.
        if (rc == Z_OK && (state & 128) && (state & 64)) {
            walk.endBit = at;
            ended = true;
        } else if (rc == Z_OK && (state & 128)) {
            walk.finalBlock = at;
        }
    } while (rc == Z_OK);
    // The piece counts as walked only if inflate reached the stream end, the final block's end was
    // seen, and no input bytes were left over.
    if (rc != Z_STREAM_END || !ended || stream.avail_in != 0)
        return std::nullopt;
    return walk;
}

// Runs the work the given number of times and keeps the fastest in milliseconds; with zero rounds
// it returns the 1e300 start value.
template <typename F> double bestMs(int rounds, F &&run)
{
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<int> levels;
    int rounds = 5;
    qint64 limit = 256;
    QStringList paths;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        // An option given as the last argument, with no value after it, falls through and is taken
        // as a path. atoi and atoll give 0 for text that is not a number.
        if (arg == QStringLiteral("--level") && i + 1 < argc)
            levels.push_back(std::atoi(argv[++i]));
        else if (arg == QStringLiteral("--rounds") && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else if (arg == QStringLiteral("--limit") && i + 1 < argc)
            limit = std::atoll(argv[++i]);
        else
            paths << arg;
    }
    if (paths.isEmpty()) {
        std::fprintf(stderr, "usage: deflatewalkbench [--level L]... [--rounds R] [--limit MiB] "
                             "FILE_OR_FOLDER...\n");
        return 2;
    }
    if (levels.empty())
        levels = {6};

    QStringList files;
    for (const QString &path : paths) {
        // Folder contents are sorted so the same folder always yields the same byte sequence.
        if (QFileInfo(path).isDir()) {
            QStringList below;
            QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                below << it.next();
            below.sort();
            files << below;
        } else {
            files << path;
        }
    }
    QByteArray all;
    for (const QString &name : files) {
        QFile file(name);
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
        // limit is in MiB, so shifting by 20 gives bytes; 256 becomes 268435456. The check runs
        // after each whole file, so the last file read can overshoot until the truncate below.
        if (all.size() >= limit << 20)
            break;
    }
    all.truncate(limit << 20);

    z_stream stream{};
    // Negative window bits select raw deflate with no zlib header, which is what
    // libdeflate_deflate_compress writes.
    inflateInit2(&stream, -MAX_WBITS);
    libdeflate_decompressor *decompressor = libdeflate_alloc_decompressor();
    DeflateWalker walker;
    std::printf("%.1f MiB in pieces of %lld KiB, best of %d rounds\n", all.size() / 1048576.0,
                static_cast<long long>(ZipWriter::PieceSize >> 10), rounds);
    std::printf("%-6s %10s %8s | %-18s %-18s %-18s | walk/compress\n", "level", "compress", "ratio",
                "zlib inflate", "libdeflate", "walk");
    int status = 0;
    for (const int level : levels) {
        libdeflate_compressor *compressor =
            libdeflate_alloc_compressor(ZipPieceCoder::libdeflateLevel(level));
        std::vector<Piece> pieces;
        // Fixed-size slices, the last one shorter when the data is not a multiple of PieceSize.
        // plain points into all, which stays unchanged until main returns.
        for (qsizetype at = 0; at < all.size(); at += ZipWriter::PieceSize) {
            const auto size = static_cast<std::size_t>(
                std::min<qsizetype>(ZipWriter::PieceSize, all.size() - at));
            pieces.push_back({all.constData() + at, size, {}});
        }
        std::size_t compressedTotal = 0;
        // Compression runs once only, and its timing covers pieces that the filter below then
        // drops.
        const double compressMs = bestMs(1, [&] {
            for (Piece &p : pieces) {
                // Sized to libdeflate's worst-case bound first; a result of 0 leaves the array
                // empty, and the filter below removes it.
                p.compressed.resize(static_cast<qsizetype>(
                    libdeflate_deflate_compress_bound(compressor, p.plainSize)));
                const std::size_t got = libdeflate_deflate_compress(
                    compressor, p.plain, p.plainSize, p.compressed.data(), p.compressed.size());
                p.compressed.resize(static_cast<qsizetype>(got));
            }
        });
        // Pieces that did not shrink are stored and never walked.
        std::erase_if(pieces, [](const Piece &p) {
            return p.compressed.isEmpty() ||
                   static_cast<std::size_t>(p.compressed.size()) >= p.plainSize;
        });
        std::size_t plainTotal = 0;
        for (const Piece &p : pieces) {
            plainTotal += p.plainSize;
            compressedTotal += static_cast<std::size_t>(p.compressed.size());
        }
        // A check pass, kept out of the timings: every piece is compared field by field, and a
        // mismatch sets the exit status without stopping the run.
        for (const Piece &p : pieces) {
            const auto byZlib = walkWithZlib(stream, p.compressed);
            const auto byWalk =
                walker.walk(reinterpret_cast<const unsigned char *>(p.compressed.constData()),
                            static_cast<std::size_t>(p.compressed.size()), p.plainSize);
            if (!byZlib || !byWalk || byZlib->finalBlock != byWalk->finalBlock ||
                byZlib->endBit != byWalk->endBit || byZlib->plainSize != byWalk->plainSize) {
                std::fprintf(stderr, "the walk and zlib disagree on a piece at level %d\n", level);
                status = 1;
            }
        }
        std::size_t sink = 0;
        const double zlibMs = bestMs(rounds, [&] {
            for (const Piece &p : pieces)
                sink += walkWithZlib(stream, p.compressed)->finalBlock;
        });
        // One PieceSize buffer is enough because no piece's plain size exceeds PieceSize.
        std::vector<char> out(static_cast<std::size_t>(ZipWriter::PieceSize));
        const double libdeflateMs = bestMs(rounds, [&] {
            for (const Piece &p : pieces) {
                std::size_t got = 0;
                libdeflate_deflate_decompress(decompressor, p.compressed.constData(),
                                              static_cast<std::size_t>(p.compressed.size()),
                                              out.data(), p.plainSize, &got);
                sink += got;
            }
        });
        const double walkMs = bestMs(rounds, [&] {
            for (const Piece &p : pieces)
                sink += walker
                            .walk(reinterpret_cast<const unsigned char *>(p.compressed.constData()),
                                  static_cast<std::size_t>(p.compressed.size()), p.plainSize)
                            ->finalBlock;
        });
        const double mib = plainTotal / 1048576.0;
        // MiB/s is plain MiB over seconds; 256 MiB in 512 ms gives 256 / 0.512 = 500.
        const auto cell = [mib](double ms) {
            // Eight static buffers used in rotation, so the three cells passed to one printf each
            // keep their own text.
            static char text[8][32];
            static int next = 0;
            char *t = text[next++ % 8];
            std::snprintf(t, 32, "%7.1f ms %4.0f MiB/s", ms, mib / (ms / 1000));
            return t;
        };
        // The ratio is compressed over plain bytes, and the last columns give walk and zlib time
        // as fractions of compress time.
        std::printf("%-6d %7.1f ms %7.3f | %-18s %-18s %-18s | %.3f (zlib %.3f)\n", level,
                    compressMs, static_cast<double>(compressedTotal) / plainTotal, cell(zlibMs),
                    cell(libdeflateMs), cell(walkMs), walkMs / compressMs, zlibMs / compressMs);
        volatile std::size_t kept = sink; // the timed work is not optimised away
        (void)kept;
        libdeflate_free_compressor(compressor);
    }
    libdeflate_free_decompressor(decompressor);
    inflateEnd(&stream);
    return status;
}
