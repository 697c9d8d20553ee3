// The deflate paths: libdeflate compresses whole entries and the pieces of large files
// (joined at block level), and inflates entries that fit in memory; zlib still streams the
// rest. Awkward inputs at every level, method and encryption pass 7-Zip and unzip (where it
// knows the encryption) and come back byte for byte; pieces made the old way (zlib, each
// piece with the 32 KiB before it as its dictionary) and the new way decode alike through
// either inflater. The walk that finds a piece's final block agrees with zlib's inflate on
// streams of every kind, whole or damaged.

#include "zip/tests/ZipWriterTestTools.h"

#include "testsupport/TempTree.h"
#include "zip/ZipPieceCoder.h"
#include "zip/ZipDecompressor.h"
#include "zip/ZipDeflateWalk.h"
#include "zip/ZipReader.h"
#include "zip/ZipWriter.h"

#include <QDir>
#include <QTimeZone>

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <string>

namespace quorin::zip {
namespace {

using namespace writertest;

// One mebibyte, 1,048,576 bytes.
constexpr qsizetype MiB = 1 << 20;

QByteArray zeros(qsizetype size)
{
    return QByteArray(size, '\0');
}

// Empty, one byte, on both sides of the piece size, incompressible, highly compressible,
// and pieces that compress and pieces that do not in one file.
std::vector<FixtureFile> awkwardFiles()
{
    // Every awkward file gets the same time: the last second of a leap day, in UTC.
    const QDateTime when(QDate(2024, 2, 29), QTime(23, 59, 59), QTimeZone::utc());
    return {
        {QStringLiteral("empty"), QByteArray(), when},
        {QStringLiteral("one-byte"), QByteArray("x"), when},
        {QStringLiteral("exactly-1MiB.txt"), text(MiB), when},
        {QStringLiteral("1MiB-and-1.txt"), text(MiB + 1), when},
        {QStringLiteral("incompressible.bin"), noise(MiB + 300'000, 5), when},
        {QStringLiteral("zeros.img"), zeros(2 * MiB + 1), when},
        {QStringLiteral("mixed.dat"), text(MiB) + noise(MiB, 6) + text(200'000), when},
    };
}

// One parameter of the suite: the method and, for deflate, the level that names the case.
struct MethodCase
{
    ZipMethod method;
    int level;
};

// Names the instances Store, Bzip2 and Deflate1 to Deflate9; every method other than Store and
// Bzip2 is named as deflate with its level.
std::string methodName(const testing::TestParamInfo<MethodCase> &info)
{
    switch (info.param.method) {
    case ZipMethod::Store:
        return "Store";
    case ZipMethod::Bzip2:
        return "Bzip2";
    default:
        return "Deflate" + std::to_string(info.param.level);
    }
}

class ZipDeflatePath : public testing::TestWithParam<MethodCase>
{
};

TEST_P(ZipDeflatePath, AwkwardInputsWithEveryEncryptionPassSevenZipAndComeBackWhole)
{
    const MethodCase c = GetParam();
    test::TempTree tree;
    const auto files = awkwardFiles();
    const QString source = tree.folder(QStringLiteral("source"));
    writeFixture(source, files);
    // Bzip2 is slow and its path did not change: the round-trip matrix has its AES-128 and
    // AES-192 cases.
    std::vector<ZipEncryption> encryptions{ZipEncryption::None, ZipEncryption::Traditional,
                                           ZipEncryption::Aes256};
    // Every method gets None, Traditional and AES-256; only the non-bzip2 methods add AES-128 and
    // AES-192.
    if (c.method != ZipMethod::Bzip2)
        encryptions.insert(encryptions.end(), {ZipEncryption::Aes128, ZipEncryption::Aes192});
    for (ZipEncryption encryption : encryptions) {
        const QString label = QStringLiteral("encryption %1").arg(static_cast<int>(encryption));
        SCOPED_TRACE(label.toStdString());
        const QString password =
            encryption == ZipEncryption::None ? QString() : QStringLiteral("pässword");
        ZipWriterSettings settings;
        settings.archivePath = tree.path(label + QStringLiteral(".zip"));
        settings.method = c.method;
        settings.level = c.level;
        settings.encryption = encryption;
        settings.password = password;
        ZipWriter writer(settings);
        RecordingEvents events;
        writer.setEvents(&events);
        addFixture(writer, source, files);
        ASSERT_EQ(writer.run(), ZipResult::Success);
        // One finished event per file, taken in the order the files were added, so index 5 is
        // zeros.img and index 6 is mixed.dat.
        ASSERT_EQ(events.finished.size(), files.size());
        if (c.method == ZipMethod::Deflate) {
            // Pieces that compress stay compressed: the zeros and the text half of the mix.
            EXPECT_LT(events.finished[5].compressedSize, 2u * MiB / 100);
            EXPECT_LT(events.finished[6].compressedSize, 2u * MiB);
        }

        const QString pw =
            QStringLiteral("-p") + (password.isEmpty() ? QStringLiteral("-") : password);
        const ToolRun sevenTest =
            runTool(QStringLiteral("7zz"), {QStringLiteral("t"), pw, settings.archivePath});
        EXPECT_EQ(sevenTest.exitCode, 0) << sevenTest.output.toStdString();
        EXPECT_EQ(checkWithSevenZip(settings.archivePath, password,
                                    tree.folder(label + QStringLiteral("-7zz")), files),
                  QString());
        EXPECT_EQ(checkWithOurReader(settings.archivePath, password,
                                     tree.folder(label + QStringLiteral("-ours")), files),
                  QString());
        // Info-ZIP unzip is run only for None and Traditional encryption; the AES archives are
        // left to 7-Zip and our reader.
        if (encryption == ZipEncryption::None || encryption == ZipEncryption::Traditional) {
            QStringList args{QStringLiteral("-tq")};
            if (!password.isEmpty())
                args << QStringLiteral("-P") << password;
            const ToolRun unzip = runTool(QStringLiteral("unzip"), args << settings.archivePath);
            EXPECT_EQ(unzip.exitCode, 0) << unzip.output.toStdString();
        }
    }
}

// Eleven cases: Store, Bzip2 at level 9, and deflate at each level from 1 to 9.
std::vector<MethodCase> methodCases()
{
    std::vector<MethodCase> cases{{ZipMethod::Store, 0}, {ZipMethod::Bzip2, 9}};
    for (int level = 1; level <= 9; ++level)
        cases.push_back({ZipMethod::Deflate, level});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, ZipDeflatePath, testing::ValuesIn(methodCases()), methodName);

// Raw deflate in pieces the way the writer did before libdeflate: zlib, each piece with
// the 32 KiB before it as its dictionary, ended by a sync flush, the last by a finish.
QByteArray deflateTheOldWay(const QByteArray &data, int level)
{
    z_stream stream{};
    // Negative window bits give raw deflate with no zlib header or checksum, which is what a ZIP
    // entry holds.
    deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out;
    // The at == 0 condition lets empty input still make one final piece, so the stream always ends
    // in a final block.
    for (qsizetype at = 0; at < data.size() || at == 0; at += ZipWriter::PieceSize) {
        const qsizetype size = std::min<qsizetype>(ZipWriter::PieceSize, data.size() - at);
        const bool last = at + size >= data.size();
        // Each piece starts from a reset compressor, and only the up to 32,768 bytes before it are
        // given as a dictionary, so matches can reach back into the previous piece but no further.
        deflateReset(&stream);
        const qsizetype window = std::min<qsizetype>(at, 32768);
        if (window > 0)
            deflateSetDictionary(&stream,
                                 reinterpret_cast<const Bytef *>(data.constData() + at - window),
                                 static_cast<uInt>(window));
        // The bound plus 64 spare bytes leaves room for the flush marker, so a single deflate call
        // takes the whole piece.
        QByteArray piece(
            static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(size))) + 64, '\0');
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData() + at));
        stream.avail_in = static_cast<uInt>(size);
        stream.next_out = reinterpret_cast<Bytef *>(piece.data());
        stream.avail_out = static_cast<uInt>(piece.size());
        // A sync flush ends a middle piece on a byte boundary with an empty stored block, so the
        // pieces join by plain concatenation; the last piece is finished instead.
        deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
        out += piece.left(piece.size() - stream.avail_out);
        if (last)
            break;
    }
    deflateEnd(&stream);
    return out;
}

QByteArray deflateTheNewWay(const QByteArray &data, int level)
{
    // The same cut into pieces, but each piece goes through the writer's piece coder and its bytes
    // are appended as they are.
    ZipPieceCoder coder(level);
    QByteArray out;
    for (qsizetype at = 0; at < data.size() || at == 0; at += ZipWriter::PieceSize) {
        const qsizetype size = std::min<qsizetype>(ZipWriter::PieceSize, data.size() - at);
        const bool last = at + size >= data.size();
        QByteArray piece;
        coder.deflatePiece(data.constData() + at, static_cast<std::size_t>(size), last, piece);
        out += piece;
        if (last)
            break;
    }
    return out;
}

QByteArray inflateStreaming(const QByteArray &compressed)
{
    // 8 is the ZIP method number for deflate.
    const auto inflater = ZipDecompressor::create(8);
    QByteArray out;
    // The sink appends every decoded chunk and never refuses.
    const ZipDecompressor::Sink keep = [&out](const char *data, std::size_t size) {
        out.append(data, static_cast<qsizetype>(size));
        return ZipResult::Success;
    };
    // Fed in odd amounts, as the reader's buffers cut it.
    for (qsizetype at = 0; at < compressed.size(); at += 100'003)
        if (inflater->feed(
                compressed.constData() + at,
                static_cast<std::size_t>(std::min<qsizetype>(100'003, compressed.size() - at)),
                keep) != ZipResult::Success)
            return "feed failed";
    // Failure comes back as a marker string in place of the data, so the caller's comparison
    // fails.
    return inflater->finish(keep) == ZipResult::Success ? out : QByteArray("finish failed");
}

// Inflates into a buffer of exactly the expected size; any failure returns the "inflate failed"
// marker that the damage checks compare against.
QByteArray inflateWhole(const QByteArray &compressed, qsizetype size)
{
    ZipWholeInflater inflater;
    QByteArray out(size, Qt::Uninitialized);
    return inflater.inflate(compressed.constData(), static_cast<std::size_t>(compressed.size()),
                            out.data(), static_cast<std::size_t>(size)) == ZipResult::Success
               ? out
               : QByteArray("inflate failed");
}

TEST(ZipDeflatePieces, OldAndNewPiecesDecodeAlikeThroughEitherInflater)
{
    struct Case
    {
        const char *label;
        QByteArray data;
        int level;
    };
    const Case cases[] = {
        {"empty", QByteArray(), 6},
        {"text across three pieces", text(3 * MiB + 7), 6},
        {"text at level 1", text(2 * MiB), 1},
        {"text at level 9", text(2 * MiB), 9},
        {"noise", noise(2 * MiB + 1, 8), 6},
        {"zeros", zeros(2 * MiB + 65536), 6},
        {"a piece of noise between text", text(MiB) + noise(MiB, 9) + text(MiB + 3), 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        for (const auto &[way, compressed] :
             {std::pair{"old", deflateTheOldWay(c.data, c.level)},
              std::pair{"new", deflateTheNewWay(c.data, c.level)}}) {
            SCOPED_TRACE(way);
            // EXPECT_TRUE on the comparison avoids printing megabytes of data when it fails.
            EXPECT_TRUE(inflateStreaming(compressed) == c.data);
            EXPECT_TRUE(inflateWhole(compressed, c.data.size()) == c.data);
            // A stream that ends early or runs on is damage, not data.
            if (!compressed.isEmpty()) {
                // One byte short and one stray byte after the end must both fail, because the
                // whole inflater has to use exactly all the input and fill exactly all the output.
                EXPECT_EQ(inflateWhole(compressed.left(compressed.size() - 1), c.data.size()),
                          QByteArray("inflate failed"));
                EXPECT_EQ(inflateWhole(compressed + "x", c.data.size()),
                          QByteArray("inflate failed"));
            }
        }
    }
}

// What zlib's inflate finds stopping after each block, as the writer found a piece's final
// block before the walk: the final block's header, its end and the size; or why it refuses.
struct ZlibWalk
{
    std::optional<DeflateWalk> walk;
    std::string refusal;
};

// Inflates with Z_BLOCK so zlib stops at each block boundary, recording where the last non-final
// block ended (the final block's header), where the final block ended, and the total decoded size.
ZlibWalk walkWithZlib(const QByteArray &stream)
{
    z_stream z{};
    inflateInit2(&z, -MAX_WBITS);
    std::vector<Bytef> scratch(64 * 1024);
    const auto size = static_cast<std::size_t>(stream.size());
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.constData()));
    z.avail_in = static_cast<uInt>(size);
    DeflateWalk walk;
    bool ended = false;
    int rc = Z_OK;
    do {
        z.next_out = scratch.data();
        z.avail_out = static_cast<uInt>(scratch.size());
        rc = inflate(&z, Z_BLOCK);
        // Output is thrown away in 64 KiB chunks and only counted.
        walk.plainSize += scratch.size() - z.avail_out;
        // 128: stopped at the end of a block; 64: that block is the final one.
        const std::uint64_t at = (size - z.avail_in) * 8 - static_cast<unsigned>(z.data_type & 7);
        if (rc == Z_OK && (z.data_type & 128) && (z.data_type & 64)) {
            walk.endBit = at;
            ended = true;
        } else if (rc == Z_OK && (z.data_type & 128)) {
            walk.finalBlock = at;
        }
    } while (rc == Z_OK);
    ZlibWalk result;
    // A walk counts only if zlib reached the stream end, the final block's end was seen and no
    // input was left over.
    if (rc == Z_STREAM_END && ended && z.avail_in == 0)
        result.walk = walk;
    else
        result.refusal = z.msg ? z.msg : rc == Z_STREAM_END ? "bytes after the end" : "cut short";
    inflateEnd(&z);
    return result;
}

// Turns a walk into text so a mismatch prints both sides readably and a refusal compares equal to
// a refusal.
std::string describe(const std::optional<DeflateWalk> &walk)
{
    if (!walk)
        return "refused";
    return "final block at bit " + std::to_string(walk->finalBlock) + ", end at bit " +
           std::to_string(walk->endBit) + ", " + std::to_string(walk->plainSize) + " bytes";
}

// Walks the stream both ways; the walk must find what zlib finds, or refuse where it
// refuses. Returns zlib's reason for a refusal.
std::string expectWalkAsZlib(DeflateWalker &walker, const QByteArray &stream)
{
    const ZlibWalk byZlib = walkWithZlib(stream);
    // The largest 64-bit value is passed as the walk's third argument.
    const auto ours = walker.walk(reinterpret_cast<const unsigned char *>(stream.constData()),
                                  static_cast<std::size_t>(stream.size()),
                                  std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(describe(ours), describe(byZlib.walk)) << byZlib.refusal;
    return byZlib.refusal;
}

// Runs of 1 to 300 equal bytes, each byte one of the values 0 to 4, cut to the requested size.
QByteArray runs(qsizetype size, unsigned seed)
{
    std::mt19937 generator(seed);
    QByteArray bytes;
    while (bytes.size() < size)
        bytes.append(static_cast<qsizetype>(generator() % 300 + 1),
                     static_cast<char>(generator() % 5));
    bytes.truncate(size);
    return bytes;
}

QByteArray withLibdeflate(const QByteArray &data, int level)
{
    libdeflate_compressor *compressor = libdeflate_alloc_compressor(level);
    const auto size = static_cast<std::size_t>(data.size());
    QByteArray out(static_cast<qsizetype>(libdeflate_deflate_compress_bound(compressor, size)),
                   '\0');
    // The buffer is sized by libdeflate's bound and then shrunk to the bytes actually written.
    out.resize(static_cast<qsizetype>(libdeflate_deflate_compress(
        compressor, data.constData(), size, out.data(), static_cast<std::size_t>(out.size()))));
    libdeflate_free_compressor(compressor);
    return out;
}

// zlib with a strategy, and a flush every so many bytes (0: none) that ends a block there.
QByteArray withZlib(const QByteArray &data, int level, int strategy, int memLevel,
                    qsizetype flushEvery, int flush)
{
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, memLevel, strategy);
    QByteArray out;
    qsizetype at = 0;
    do {
        // With flushEvery set, each step ends in the given flush, so a block boundary falls every
        // flushEvery bytes.
        const qsizetype step = flushEvery ? std::min(flushEvery, data.size() - at) : data.size();
        const bool last = at + step >= data.size();
        QByteArray part(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(step))) + 64,
                        '\0');
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData() + at));
        z.avail_in = static_cast<uInt>(step);
        z.next_out = reinterpret_cast<Bytef *>(part.data());
        z.avail_out = static_cast<uInt>(part.size());
        deflate(&z, last ? Z_FINISH : flush);
        out += part.left(part.size() - z.avail_out);
        at += step;
    } while (at < data.size());
    deflateEnd(&z);
    return out;
}

// Deflate bits from the lowest up; Huffman codes go in from their first bit.
class BitWriter
{
public:
    void bits(std::uint32_t value, unsigned count)
    {
        // A fresh zero byte is appended whenever the bit count reaches a multiple of 8; bits(5, 3)
        // then sets bits 0 and 2, giving the byte 0x05.
        for (unsigned i = 0; i < count; ++i, ++m_count) {
            if (m_count % 8 == 0)
                m_bytes.append('\0');
            if ((value >> i) & 1)
                m_bytes[m_bytes.size() - 1] =
                    static_cast<char>(m_bytes.back() | 1 << (m_count % 8));
        }
    }
    void code(std::uint32_t code, unsigned length)
    {
        // Codes go in from their top bit, so code(6, 3) writes 1, 1, 0 and sets bits 0 and 1 of
        // the byte.
        for (unsigned i = length; i-- > 0;)
            bits((code >> i) & 1, 1);
    }
    QByteArray bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
    unsigned m_count = 0;
};

// The canonical codes of a set of code lengths.
std::vector<std::uint32_t> canonicalCodes(const std::vector<unsigned> &lengths)
{
    std::vector<std::uint32_t> codes(lengths.size());
    std::uint32_t code = 0;
    for (unsigned length = 1; length <= 15; ++length, code <<= 1)
        for (std::size_t s = 0; s < lengths.size(); ++s)
            if (lengths[s] == length)
                codes[s] = code++;
    return codes;
}

// A dynamic block with the given literal/length and distance code lengths, then symbols:
// a literal or end (below 257), or a length symbol with its extra bits, a distance symbol and
// its extra bits. The code length code gives 4 bits to the lengths 0..12 and to the repeats
// 16, 17, 18 (in that order): each entry of lengths is written as it is, or as a repeat when
// it is one ({16, times} and the like, times the repeat's extra bits).
struct Symbol
{
    // A literal/length symbol; with a distance of -1, nothing follows its extra bits.
    unsigned symbol;
    std::uint32_t extra = 0;
    unsigned extraBits = 0;
    int distance = -1; // a distance symbol after a length
    std::uint32_t distanceExtra = 0;
    unsigned distanceExtraBits = 0;
};

// The header writes BFINAL, type 2, then the literal and distance counts less their minimums, and
// 15 for the code length count, so all 19 code length code lengths follow in the format's order.
QByteArray dynamicBlock(bool final, unsigned literalCount, unsigned distanceCount,
                        const std::vector<std::pair<unsigned, unsigned>> &lengthSymbols,
                        const std::vector<unsigned> &literalLengths,
                        const std::vector<unsigned> &distanceLengths,
                        const std::vector<Symbol> &symbols, BitWriter out = {})
{
    out.bits(final ? 1 : 0, 1);
    out.bits(2, 2);
    out.bits(literalCount - 257, 5);
    out.bits(distanceCount - 1, 5);
    out.bits(19 - 4, 4);
    static constexpr unsigned order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                           11, 4,  12, 3, 13, 2, 14, 1, 15};
    for (unsigned symbol : order)
        out.bits(symbol <= 12 || symbol >= 16 ? 4 : 0, 3);
    const auto codeLengthCode = [](unsigned symbol) {
        // With canonical order, 0 to 12 keep their own codes and the repeats 16, 17, 18 take codes
        // 13, 14, 15.
        return symbol <= 12 ? symbol : symbol - 3;
    };
    for (const auto &[symbol, extra] : lengthSymbols) {
        out.code(codeLengthCode(symbol), 4);
        // The repeats carry 2, 3 and 7 extra bits.
        if (symbol == 16)
            out.bits(extra, 2);
        else if (symbol == 17)
            out.bits(extra, 3);
        else if (symbol == 18)
            out.bits(extra, 7);
    }
    const auto literalCodes = canonicalCodes(literalLengths);
    const auto distanceCodes = canonicalCodes(distanceLengths);
    for (const Symbol &s : symbols) {
        out.code(literalCodes[s.symbol], literalLengths[s.symbol]);
        out.bits(s.extra, s.extraBits);
        if (s.distance >= 0) {
            out.code(distanceCodes[static_cast<std::size_t>(s.distance)],
                     distanceLengths[static_cast<std::size_t>(s.distance)]);
            out.bits(s.distanceExtra, s.distanceExtraBits);
        }
    }
    return out.bytes();
}

// The literal and distance lengths form one sequence in a dynamic header, so a run of zeros may
// cross from one set into the other.
std::vector<unsigned> concat(std::vector<unsigned> a, const std::vector<unsigned> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ZipDeflateWalk, FindsTheFinalBlockWhereZlibDoesOnStreamsOfEveryKind)
{
    struct Plain
    {
        const char *label;
        QByteArray data;
    };
    // Noise reduced to the letters a, b and c: random order, but with few symbols, so Huffman
    // coding still pays.
    QByteArray narrow = noise(60'000, 23);
    for (char &b : narrow)
        b = static_cast<char>('a' + static_cast<unsigned char>(b) % 3);
    const Plain plains[] = {
        {"empty", QByteArray()},
        {"one byte", QByteArray("x")},
        {"three bytes", QByteArray("xyz")},
        {"short text", text(700)},
        {"text", text(150'000)},
        {"a piece of text", text(ZipWriter::PieceSize)},
        {"noise", noise(70'000, 21)},
        {"runs", runs(200'000, 24)},
        {"zeros", zeros(300'000)},
        {"three letters at random", narrow},
        {"text then noise then text", text(40'000) + noise(40'000, 22) + text(40'000)},
    };
    struct Encoder
    {
        const char *label;
        std::function<QByteArray(const QByteArray &)> encode;
    };
    const Encoder encoders[] = {
        {"libdeflate 0 (stored)",
         [](const QByteArray &d) {
             return withLibdeflate(d, 0);
         }},
        {"libdeflate 1",
         [](const QByteArray &d) {
             return withLibdeflate(d, 1);
         }},
        {"libdeflate 6",
         [](const QByteArray &d) {
             return withLibdeflate(d, 6);
         }},
        {"libdeflate 9",
         [](const QByteArray &d) {
             return withLibdeflate(d, 9);
         }},
        {"libdeflate 12",
         [](const QByteArray &d) {
             return withLibdeflate(d, 12);
         }},
        {"zlib 0 (stored)",
         [](const QByteArray &d) {
             return withZlib(d, 0, Z_DEFAULT_STRATEGY, 8, 0, 0);
         }},
        {"zlib static blocks",
         [](const QByteArray &d) {
             return withZlib(d, 6, Z_FIXED, 8, 0, 0);
         }},
        {"zlib Huffman only",
         [](const QByteArray &d) {
             return withZlib(d, 6, Z_HUFFMAN_ONLY, 8, 0, 0);
         }},
        {"zlib runs",
         [](const QByteArray &d) {
             return withZlib(d, 6, Z_RLE, 8, 0, 0);
         }},
        {"zlib small blocks",
         [](const QByteArray &d) {
             return withZlib(d, 9, Z_DEFAULT_STRATEGY, 1, 0, 0);
         }},
        {"zlib full flushes", // empty stored blocks between
         [](const QByteArray &d) {
             return withZlib(d, 6, Z_DEFAULT_STRATEGY, 8, 9'000, Z_FULL_FLUSH);
         }},
        {"zlib partial flushes", // empty static blocks between
         [](const QByteArray &d) {
             return withZlib(d, 6, Z_DEFAULT_STRATEGY, 8, 7'000, Z_PARTIAL_FLUSH);
         }},
        {"the writer's pieces joined",
         [](const QByteArray &d) {
             // The writer's piece coder on the data followed by 2 MiB of text, its pieces joined
             // as the writer joins them.
             return deflateTheNewWay(d + text(2 * MiB), 6);
         }},
    };
    DeflateWalker walker;
    // A fixed seed makes the damaged bits the same on every run.
    std::mt19937 generator(2026);
    std::set<std::string> refusals;
    int streams = 0;
    for (const Plain &plain : plains) {
        SCOPED_TRACE(plain.label);
        for (const Encoder &encoder : encoders) {
            SCOPED_TRACE(encoder.label);
            const QByteArray stream = encoder.encode(plain.data);
            // Every undamaged stream must be accepted by zlib and walked to the same final block,
            // end and size.
            EXPECT_EQ(expectWalkAsZlib(walker, stream), std::string());
            ++streams;
            // Damaged: a flipped bit (mostly in the first block's codes), a byte short, a
            // byte more.
            for (int i = 0; i < 40 && !stream.isEmpty(); ++i) {
                QByteArray damaged = stream;
                const auto reach = static_cast<unsigned>(
                    i % 4 == 0 ? stream.size() * 8 : std::min<qsizetype>(stream.size(), 80) * 8);
                const unsigned bit = generator() % reach;
                damaged[bit / 8] = static_cast<char>(damaged[bit / 8] ^ (1 << (bit % 8)));
                SCOPED_TRACE(bit);
                refusals.insert(expectWalkAsZlib(walker, damaged));
            }
            refusals.insert(expectWalkAsZlib(walker, stream.left(stream.size() - 1)));
            refusals.insert(expectWalkAsZlib(walker, stream + QByteArray(1, '\0')));
        }
    }
    // 11 plain inputs times 13 encoders.
    EXPECT_EQ(streams, 143);
    // The damage reached the ways a stream can be wrong.
    for (const char *refusal :
         {"invalid block type", "invalid stored block lengths",
          "too many length or distance symbols", "invalid code lengths set",
          "invalid bit length repeat", "invalid literal/lengths set", "invalid distances set",
          "invalid literal/length code", "invalid distance code", "invalid distance too far back",
          "invalid code -- missing end-of-block", "cut short", "bytes after the end"})
        EXPECT_TRUE(refusals.count(refusal)) << refusal;
}

// Code lengths as the code length code writes them: runs of zeros as repeats.
std::vector<std::pair<unsigned, unsigned>> written(const std::vector<unsigned> &lengths)
{
    // Turns lengths into code length symbols: a run of 11 to 138 zeros becomes 18 with the run
    // less 11, a run of 3 to 10 becomes 17 with the run less 3, and any other length is written as
    // itself.
    std::vector<std::pair<unsigned, unsigned>> symbols;
    for (std::size_t at = 0; at < lengths.size();) {
        std::size_t zeros = 0;
        while (at + zeros < lengths.size() && lengths[at + zeros] == 0 && zeros < 138)
            ++zeros;
        if (zeros >= 11) {
            symbols.push_back({18, static_cast<unsigned>(zeros - 11)});
            at += zeros;
        } else if (zeros >= 3) {
            symbols.push_back({17, static_cast<unsigned>(zeros - 3)});
            at += zeros;
        } else {
            symbols.push_back({lengths[at], 0});
            ++at;
        }
    }
    return symbols;
}

std::vector<unsigned> literalLengths(std::initializer_list<std::pair<unsigned, unsigned>> codes)
{
    // Starts at 257 entries so the end code 256 always has a slot, and grows for length symbols
    // above it.
    std::vector<unsigned> lengths(257, 0);
    for (const auto &[symbol, length] : codes) {
        if (symbol >= lengths.size())
            lengths.resize(symbol + 1, 0);
        lengths[symbol] = length;
    }
    return lengths;
}

// The static code of a literal/length symbol, and of a distance symbol.
void staticSymbol(BitWriter &out, unsigned symbol)
{
    // The fixed literal/length code: 0–143 take 8 bits from 0x30, 144–255 take 9 bits from 0x190,
    // 256–279 take 7 bits from 0, and 280–287 take 8 bits from 0xC0; 'a' (97) becomes 0x91 in 8
    // bits.
    if (symbol < 144)
        out.code(0x30 + symbol, 8);
    else if (symbol < 256)
        out.code(0x190 + symbol - 144, 9);
    else if (symbol < 280)
        out.code(symbol - 256, 7);
    else
        out.code(0xC0 + symbol - 280, 8);
}

QByteArray staticBlock(const std::vector<std::uint32_t> &symbols, BitWriter out = {})
{
    // Below 0x10000 a literal/length symbol; 0x10000 + d a distance symbol d; 0x20000 +
    // (bits << 8) + count raw extra bits.
    out.bits(1, 1);
    // BFINAL 1, then type 1 for the fixed codes.
    out.bits(1, 2);
    for (std::uint32_t s : symbols) {
        if (s < 0x10000)
            staticSymbol(out, s);
        else if (s < 0x20000)
            out.code(s - 0x10000, 5);
        else
            out.bits((s - 0x20000) >> 8, s & 0xFF);
    }
    return out.bytes();
}

// Codes that zlib takes though no compressor writes them, the codes and streams it refuses,
// and the edges of distance and length: the walk agrees on each.
TEST(ZipDeflateWalk, TakesAndRefusesTheCodesZlibTakesAndRefuses)
{
    constexpr std::uint32_t Distance = 0x10000;
    const auto extra = [](std::uint32_t value, unsigned count) {
        return 0x20000 + (value << 8) + count;
    };
    // Builds a final dynamic block whose header describes the given lengths; a non-empty
    // codingDistances codes the symbols with other distance lengths than the header declares, to
    // write a code the header left out.
    const auto dynamic =
        [](const std::vector<unsigned> &literals, const std::vector<unsigned> &distances,
           const std::vector<Symbol> &symbols, std::vector<unsigned> codingDistances = {}) {
            return dynamicBlock(true, static_cast<unsigned>(literals.size()),
                                static_cast<unsigned>(distances.size()),
                                written(concat(literals, distances)), literals,
                                codingDistances.empty() ? distances : codingDistances, symbols);
        };
    const unsigned a = 'a';
    const unsigned b = 'b';
    const QByteArray x32k(32768, 'x');
    // 32 KiB stored, and a byte less.
    BitWriter afterStored;
    // A non-final stored block of length 0x8000 (32,768) with its complement, followed by 32 KiB
    // of x; the shorter one declares 0x7FFF and carries one byte less.
    for (char c : QByteArray("\x00\x00\x80\xff\x7f", 5) + x32k)
        afterStored.bits(static_cast<unsigned char>(c), 8);
    BitWriter afterShorter;
    for (char c : QByteArray("\x00\xff\x7f\x00\x80", 5) + x32k.left(32767))
        afterShorter.bits(static_cast<unsigned char>(c), 8);
    struct Case
    {
        const char *label;
        QByteArray stream;
        bool taken;
    };
    // In the static cases, 257 is a match of length 3; distance symbol 1 is distance 2, which
    // reaches exactly back to 'a' after "ab", while symbol 2, distance 3, reaches one byte before
    // the data. Symbol 285 is length 258, and distance symbol 29 with 13 extra bits of 8191 is
    // 24,577 + 8,191 = 32,768.
    const Case cases[] = {
        {"only the end code, of one bit", dynamic(literalLengths({{256, 1}}), {0}, {{256}}), true},
        {"one literal of one bit and the end, one distance code of one bit",
         dynamic(literalLengths({{a, 1}, {256, 1}}), {1}, {{a}, {a}, {256}}), true},
        {"a match through the one distance code of one bit",
         dynamic(literalLengths({{a, 1}, {256, 2}, {257, 2}}), {1}, {{a}, {257, 0, 0, 0}, {256}}),
         true},
        {"the missing half of a distance code of one code",
         dynamic(literalLengths({{a, 1}, {256, 2}, {257, 2}}), {1}, {{a}, {257, 0, 0, 1}, {256}},
                 {1, 1}),
         false},
        {"a match with no distance code",
         dynamic(literalLengths({{a, 1}, {256, 2}, {257, 2}}), {0}, {{a}, {257, 0, 0, 0}, {256}},
                 {1}),
         false},
        {"a literal code of two bits that leaves a code unused",
         dynamic(literalLengths({{a, 2}, {256, 1}}), {1}, {{a}, {256}}), false},
        {"a distance code of two bits that leaves a code unused",
         dynamic(literalLengths({{a, 1}, {256, 1}}), {2, 1}, {{a}, {256}}), false},
        {"more literal codes than fit",
         dynamic(literalLengths({{a, 1}, {b, 1}, {256, 1}}), {1}, {{a}, {256}}), false},
        {"no end code", dynamic(literalLengths({{a, 1}, {b, 1}}), {1}, {{a}, {256}}), false},
        {"287 literal codes",
         dynamicBlock(true, 287, 1, {{18, 127}, {18, 127}, {1, 0}}, {}, {}, {}), false},
        {"31 distance codes",
         dynamicBlock(true, 257, 31, {{18, 127}, {18, 107}, {1, 0}}, {}, {}, {}), false},
        {"a repeat with no length before it", dynamicBlock(true, 257, 1, {{16, 0}}, {}, {}, {}),
         false},
        {"a repeat past the last length",
         dynamicBlock(true, 257, 1, {{18, 127}, {18, 107}, {1, 0}, {17, 0}}, {}, {}, {}), false},
        {"a match as far back as the data", staticBlock({a, b, 257, Distance + 1, 256}), true},
        {"a match one further back", staticBlock({a, b, 257, Distance + 2, 256}), false},
        {"the longest match from the farthest distance after a stored block",
         staticBlock({285, Distance + 29, extra(8191, 13), 256}, afterStored), true},
        {"the farthest distance after a byte less",
         staticBlock({285, Distance + 29, extra(8191, 13), 256}, afterShorter), false},
        {"literal/length symbol 286", staticBlock({a, 286, 256}), false},
        {"distance symbol 30", staticBlock({a, 257, Distance + 30, 256}), false},
        {"an empty stored final block", QByteArray("\x01\x00\x00\xff\xff", 5), true},
        {"a stored block whose length check fails", QByteArray("\x01\x00\x00\xff\xfe", 5), false},
        {"a stored block longer than the stream", QByteArray("\x01\x05\x00\xfa\xff", 5) + "abcd",
         false},
        {"a byte after the final block", QByteArray("\x01\x00\x00\xff\xff\x00", 6), false},
        {"a block of type 3", QByteArray("\x07\x00", 2), false},
        {"a stream with no final block", QByteArray("\x00\x00\x00\xff\xff\x00\x00\x00\xff\xff", 10),
         false},
        {"nothing", QByteArray(), false},
    };
    DeflateWalker walker;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const std::string refusal = expectWalkAsZlib(walker, c.stream);
        // A stream counts as taken exactly when zlib gave no refusal, and the walk must already
        // have matched zlib on it.
        EXPECT_EQ(refusal.empty(), c.taken) << refusal;
    }
}

// Data that barely compresses (random bytes over 240 of the 256 values: about one percent)
// or not at all is stored after a look at samples, without a full pass; data with a
// compressible part anywhere in it, or too small to be worth a look, is still compressed.
TEST(ZipDeflatePieces, DataThatDoesNotCompressIsStoredAfterALookAtSamples)
{
    // Reducing each random byte modulo 240 leaves 240 distinct values, enough structure for only a
    // sliver of compression.
    const auto narrowNoise = [](qsizetype size) {
        QByteArray bytes = noise(size, 11);
        for (char &b : bytes)
            b = static_cast<char>(static_cast<unsigned char>(b) % 240);
        return bytes;
    };
    struct Case
    {
        const char *label;
        QByteArray data;
        bool stored;
    };
    const Case cases[] = {
        {"noise", noise(MiB, 12), true},
        {"noise over 240 values", narrowNoise(MiB), true},
        {"noise with text at its end", noise(MiB - 100'000, 14) + text(100'000), false},
        {"text with noise at its end", text(200'000) + noise(MiB - 200'000, 13), false},
        {"small noise over 240 values", narrowNoise(100'000), false},
        {"text", text(MiB), false},
    };
    ZipPieceCoder coder(6);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const auto size = static_cast<std::size_t>(c.data.size());
        // The sampling check must predict storing, and deflateWhole must report compressing
        // exactly when the data is not stored.
        EXPECT_EQ(coder.looksIncompressible(c.data.constData(), size), c.stored);
        QByteArray whole;
        EXPECT_EQ(coder.deflateWhole(c.data.constData(), size, whole), !c.stored);
        QByteArray piece;
        coder.deflatePiece(c.data.constData(), size, true, piece);
        if (c.stored)
            EXPECT_EQ(piece.size(), c.data.size() + (c.data.size() / 65535 + 1) * 5);
        else
            EXPECT_LT(piece.size(), c.data.size());
        EXPECT_TRUE(inflateWhole(piece, c.data.size()) == c.data);
    }
}

// Entries over what is inflated in memory stream through zlib; Info-ZIP's archive of the
// same files (its own deflate) reads through both paths as well, and ours passes unzip.
TEST(ZipDeflatePieces, LargeEntriesStreamAndPeerArchivesReadThroughBothPaths)
{
    test::TempTree tree;
    const QDateTime when(QDate(2023, 7, 1), QTime(8, 0, 1), QTimeZone::utc());
    const std::vector<FixtureFile> files = {
        {QStringLiteral("large.txt"), text(9 * MiB + 5), when},
        {QStringLiteral("small.txt"), text(70'000), when},
        {QStringLiteral("mixed.dat"), noise(300'000, 3) + text(MiB), when},
    };
    const QString source = tree.folder(QStringLiteral("source"));
    writeFixture(source, files);

    ZipWriterSettings settings;
    settings.archivePath = tree.path(QStringLiteral("ours.zip"));
    ZipWriter writer(settings);
    addFixture(writer, source, files);
    ASSERT_EQ(writer.run(), ZipResult::Success);
    const ToolRun unzip =
        runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), settings.archivePath});
    EXPECT_EQ(unzip.exitCode, 0) << unzip.output.toStdString();
    EXPECT_EQ(checkWithLibzip(settings.archivePath, QString(), files), QString());
    EXPECT_EQ(checkWithOurReader(settings.archivePath, QString(),
                                 tree.folder(QStringLiteral("ours-restored")), files),
              QString());

    const QString peer = tree.path(QStringLiteral("peer.zip"));
    QStringList zipArguments{QStringLiteral("-q"), QStringLiteral("-6"), peer};
    for (const FixtureFile &f : files)
        zipArguments << f.name;
    // sh runs the script with source as $0 and the zip arguments as "$@", so zip works inside the
    // source folder and stores the bare file names.
    const QStringList shell{QStringLiteral("-c"), QStringLiteral("cd \"$0\" && exec zip \"$@\""),
                            source};
    const ToolRun zipped = runTool(QStringLiteral("sh"), shell + zipArguments);
    ASSERT_EQ(zipped.exitCode, 0) << zipped.output.toStdString();
    EXPECT_EQ(
        checkWithOurReader(peer, QString(), tree.folder(QStringLiteral("peer-restored")), files),
        QString());
}

} // namespace
} // namespace quorin::zip
