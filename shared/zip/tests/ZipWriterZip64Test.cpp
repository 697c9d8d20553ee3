// Zip64: more entries than the classic end record counts, and files over 4 GiB (sparse on
// disk) that push the sizes and the offsets after them past 32 bits, stored and deflated
// in pieces on every thread. Slow: label "slow".

#include "zip/tests/ZipWriterTestTools.h"

#include "testsupport/TempTree.h"
#include "zip/ZipFormat.h"
#include "zip/ZipReader.h"
#include "zip/ZipWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <zip.h>

#include <fcntl.h>
#include <unistd.h>

namespace quorin::zip {
namespace {

using namespace writertest;

// Reads the last 200 bytes, or the whole file when it is smaller, and looks for both the Zip64 end
// record and its locator signature as put32 writes them.
bool endsWithZip64Records(const QString &archive)
{
    QFile file(archive);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // std::max keeps the seek at 0 for archives shorter than 200 bytes.
    file.seek(std::max<qint64>(0, file.size() - 200));
    QByteArray sig64;
    format::put32(sig64, format::Zip64EndSig);
    QByteArray locator;
    format::put32(locator, format::Zip64LocatorSig);
    const QByteArray tail = file.readAll();
    return tail.contains(sig64) && tail.contains(locator);
}

TEST(ZipWriterZip64, MoreThan65535Entries)
{
    test::TempTree tree;
    const QString source = tree.folder(QStringLiteral("many"));
    // 70,000 is past 65,535, the most the classic end record's 16-bit entry count can hold.
    constexpr int Count = 70'000;
    ZipWriterSettings settings;
    settings.archivePath = tree.path(QStringLiteral("many.zip"));
    ZipWriter writer(settings);
    for (int i = 0; i < Count; ++i) {
        // Files are spread over 100 folders by i % 100; for i = 250 the name is "d50/f250.txt",
        // whose folder was made at i = 50, so only the first 100 iterations need mkpath.
        const QString name = QStringLiteral("d%1/f%2.txt").arg(i % 100).arg(i);
        const QString path = QDir(source).filePath(name);
        if (i < 100)
            QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::number(i) + '\n');
        file.close();
        writer.addFile(path, name);
    }
    ASSERT_EQ(writer.run(), ZipResult::Success);
    EXPECT_TRUE(endsWithZip64Records(settings.archivePath));

    // "-p-" gives 7-Zip a dash for a password, so it never asks for one; its summary must count
    // every file.
    const ToolRun seven = runTool(
        QStringLiteral("7zz"), {QStringLiteral("t"), QStringLiteral("-p-"), settings.archivePath});
    EXPECT_EQ(seven.exitCode, 0) << seven.output.toStdString();
    EXPECT_TRUE(seven.output.contains(QStringLiteral("Files: %1").arg(Count)))
        << seven.output.toStdString();
    const ToolRun unzip =
        runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), settings.archivePath});
    EXPECT_EQ(unzip.exitCode, 0) << unzip.output.toStdString();

    int error = 0;
    // ZIP_CHECKCONS makes libzip check the central directory against the local headers while
    // opening.
    zip_t *za = zip_open(QFile::encodeName(settings.archivePath).constData(),
                         ZIP_CHECKCONS | ZIP_RDONLY, &error);
    ASSERT_NE(za, nullptr) << error;
    EXPECT_EQ(zip_get_num_entries(za, 0), Count);
    zip_discard(za);

    ZipReader reader;
    ASSERT_EQ(reader.open(settings.archivePath), ZipResult::Success);
    EXPECT_EQ(reader.entries().size(), static_cast<std::size_t>(Count));
    EXPECT_EQ(reader.test(), ZipResult::Success);
}

TEST(ZipWriterZip64, FileOver4GiBAndOffsetsPastIt)
{
    test::TempTree tree;
    const QString big = tree.path(QStringLiteral("big.img"));
    // 4 GiB + 5 MiB + 123 = 4,300,210,299 bytes, past 32 bits and not a whole number of MiB.
    const std::int64_t bigSize = (std::int64_t(4) << 30) + (5 << 20) + 123;
    const QByteArray head = noise(1 << 20, 3);
    const QByteArray tail = noise(1 << 20, 4);
    {
        const int fd =
            ::open(QFile::encodeName(big).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, head.constData(), static_cast<size_t>(head.size()), 0), head.size());
        ASSERT_EQ(
            ::pwrite(fd, tail.constData(), static_cast<size_t>(tail.size()), bigSize - tail.size()),
            tail.size());
        ::close(fd);
    }
    // Stored after the big entry, this file's local header starts past 4 GiB, so its offset also
    // needs Zip64.
    const QString after =
        tree.file(QStringLiteral("after.txt"), "the entry behind the large one\n");

    ZipWriterSettings settings;
    settings.archivePath = tree.path(QStringLiteral("big.zip"));
    // With Store the archive stays larger than the source, which the size check below relies on.
    settings.method = ZipMethod::Store; // the archive passes 4 GiB too
    ZipWriter writer(settings);
    RecordingEvents events;
    writer.setEvents(&events);
    writer.addFile(big, QStringLiteral("big.img"));
    writer.addFile(after, QStringLiteral("after.txt"));
    ASSERT_EQ(writer.run(), ZipResult::Success);
    ASSERT_EQ(events.finished.size(), 2u);
    // finished keeps the order of the file statuses, so index 0 is big.img.
    EXPECT_EQ(events.finished[0].size, static_cast<std::uint64_t>(bigSize));
    EXPECT_GT(QFileInfo(settings.archivePath).size(), bigSize);
    EXPECT_TRUE(endsWithZip64Records(settings.archivePath));

    const ToolRun seven = runTool(
        QStringLiteral("7zz"), {QStringLiteral("t"), QStringLiteral("-p-"), settings.archivePath});
    EXPECT_EQ(seven.exitCode, 0) << seven.output.toStdString();
    const ToolRun unzip =
        runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), settings.archivePath});
    EXPECT_EQ(unzip.exitCode, 0) << unzip.output.toStdString();

    int error = 0;
    zip_t *za = zip_open(QFile::encodeName(settings.archivePath).constData(),
                         ZIP_CHECKCONS | ZIP_RDONLY, &error);
    ASSERT_NE(za, nullptr) << error;
    zip_stat_t st;
    // libzip must report the full 64-bit size from the Zip64 fields.
    ASSERT_EQ(zip_stat(za, "big.img", 0, &st), 0);
    EXPECT_EQ(st.size, static_cast<zip_uint64_t>(bigSize));
    zip_file_t *zf = zip_fopen(za, "after.txt", 0);
    ASSERT_NE(zf, nullptr);
    // Zero-filled, so the 31 bytes read stay a terminated string that EXPECT_STREQ can compare.
    char buffer[100] = {};
    EXPECT_EQ(zip_fread(zf, buffer, sizeof buffer), 31);
    EXPECT_STREQ(buffer, "the entry behind the large one\n");
    zip_fclose(zf);
    zip_discard(za);

    ZipReader reader;
    ASSERT_EQ(reader.open(settings.archivePath), ZipResult::Success);
    ASSERT_EQ(reader.entries().size(), 2u);
    EXPECT_EQ(reader.entries()[0].size, static_cast<std::uint64_t>(bigSize));
    EXPECT_EQ(reader.test(), ZipResult::Success);
}

// 5 GiB, mostly a hole: 5,120 pieces deflated on every thread and joined, noise at both
// ends and in the middle; 7-Zip and our reader (streaming through zlib) check every byte.
TEST(ZipWriterZip64, SparseFileOf5GiBDeflatedInPieces)
{
    test::TempTree tree;
    const QString big = tree.path(QStringLiteral("sparse.img"));
    // 5 << 30 = 5,368,709,120 bytes.
    const std::int64_t bigSize = std::int64_t(5) << 30;
    {
        const int fd =
            ::open(QFile::encodeName(big).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // Three 1 MiB noise blocks sit at the start, a little past the middle (12,345 bytes off
        // any piece boundary) and at the very end, each with its own seed.
        for (const std::int64_t at : {std::int64_t(0), bigSize / 2 + 12345, bigSize - (1 << 20)}) {
            const QByteArray bytes = noise(1 << 20, static_cast<unsigned>(at % 97));
            ASSERT_EQ(::pwrite(fd, bytes.constData(), static_cast<size_t>(bytes.size()), at),
                      bytes.size());
        }
        ::close(fd);
    }

    ZipWriterSettings settings;
    settings.archivePath = tree.path(QStringLiteral("sparse.zip"));
    settings.method = ZipMethod::Deflate;
    settings.level = 6;
    ZipWriter writer(settings);
    RecordingEvents events;
    writer.setEvents(&events);
    writer.addFile(big, QStringLiteral("sparse.img"));
    ASSERT_EQ(writer.run(), ZipResult::Success);
    ASSERT_EQ(events.finished.size(), 1u);
    EXPECT_EQ(events.finished[0].size, static_cast<std::uint64_t>(bigSize));
    // The zero runs deflate to almost nothing, so 5 GiB must shrink below 64 MiB.
    EXPECT_LT(QFileInfo(settings.archivePath).size(), 64 << 20);

    // Testing every byte of 5 GiB can outlast runTool's default of 300 seconds, so 900 are
    // allowed.
    const ToolRun seven =
        runTool(QStringLiteral("7zz"),
                {QStringLiteral("t"), QStringLiteral("-p-"), settings.archivePath}, 900);
    EXPECT_EQ(seven.exitCode, 0) << seven.output.toStdString();
    ZipReader reader;
    ASSERT_EQ(reader.open(settings.archivePath), ZipResult::Success);
    EXPECT_EQ(reader.entries()[0].size, static_cast<std::uint64_t>(bigSize));
    // On failure the reader's error text is shown with the result.
    EXPECT_EQ(reader.test(), ZipResult::Success) << reader.errorText().toStdString();
}

} // namespace
} // namespace quorin::zip
