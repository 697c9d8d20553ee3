// The deflate paths: libdeflate compresses whole entries and the pieces of large files
// (joined at block level), and inflates entries that fit in memory; zlib still streams the
// rest. Awkward inputs at every level, method and encryption pass 7-Zip and come back byte
// for byte; pieces made the old way (zlib, each piece with the 32 KiB before it as its
// dictionary) and the new way decode alike through either inflater.

#include "zip/tests/ZipWriterTestTools.h"

#include "testsupport/TempTree.h"
#include "zip/ZipChunkCoder.h"
#include "zip/ZipDecompressor.h"
#include "zip/ZipReader.h"
#include "zip/ZipWriter.h"

#include <QDir>
#include <QTimeZone>

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace quorin::zip {
namespace {

using namespace writertest;

constexpr qsizetype MiB = 1 << 20;

QByteArray zeros(qsizetype size)
{
    return QByteArray(size, '\0');
}

// Empty, one byte, on both sides of the piece size, incompressible, highly compressible,
// and pieces that compress and pieces that do not in one file.
std::vector<FixtureFile> awkwardFiles()
{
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

struct MethodCase
{
    ZipMethod method;
    int level;
};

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
    }
}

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
    deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out;
    for (qsizetype at = 0; at < data.size() || at == 0; at += ZipWriter::ChunkSize) {
        const qsizetype size = std::min<qsizetype>(ZipWriter::ChunkSize, data.size() - at);
        const bool last = at + size >= data.size();
        deflateReset(&stream);
        const qsizetype window = std::min<qsizetype>(at, 32768);
        if (window > 0)
            deflateSetDictionary(&stream,
                                 reinterpret_cast<const Bytef *>(data.constData() + at - window),
                                 static_cast<uInt>(window));
        QByteArray piece(
            static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(size))) + 64, '\0');
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData() + at));
        stream.avail_in = static_cast<uInt>(size);
        stream.next_out = reinterpret_cast<Bytef *>(piece.data());
        stream.avail_out = static_cast<uInt>(piece.size());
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
    ZipChunkCoder coder(level);
    QByteArray out;
    for (qsizetype at = 0; at < data.size() || at == 0; at += ZipWriter::ChunkSize) {
        const qsizetype size = std::min<qsizetype>(ZipWriter::ChunkSize, data.size() - at);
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
    const auto inflater = ZipDecompressor::create(8);
    QByteArray out;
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
    return inflater->finish(keep) == ZipResult::Success ? out : QByteArray("finish failed");
}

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
            EXPECT_TRUE(inflateStreaming(compressed) == c.data);
            EXPECT_TRUE(inflateWhole(compressed, c.data.size()) == c.data);
            // A stream that ends early or runs on is damage, not data.
            if (!compressed.isEmpty()) {
                EXPECT_EQ(inflateWhole(compressed.left(compressed.size() - 1), c.data.size()),
                          QByteArray("inflate failed"));
                EXPECT_EQ(inflateWhole(compressed + "x", c.data.size()),
                          QByteArray("inflate failed"));
            }
        }
    }
}

// Data that barely compresses (random bytes over 240 of the 256 values: about one percent)
// or not at all is stored after a look at samples, without a full pass; data with a
// compressible part anywhere in it, or too small to be worth a look, is still compressed.
TEST(ZipDeflatePieces, DataThatDoesNotCompressIsStoredAfterALookAtSamples)
{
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
    ZipChunkCoder coder(6);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const auto size = static_cast<std::size_t>(c.data.size());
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
