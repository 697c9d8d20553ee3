// Every method, encryption and layout the writer offers, checked by independent readers
// (7-Zip, Info-ZIP unzip, libzip) and by our own reader: each restores every byte and time.

#include "zip/tests/ZipWriterTestTools.h"

#include "testsupport/TempTree.h"
#include "zip/ZipFormat.h"
#include "zip/ZipRecords.h"
#include "zip/ZipSink.h"
#include "zip/ZipWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quorin::zip {
namespace {

using namespace writertest;

// Plain is a single backup.zip, Split cuts the archive into numbered parts of at most
// MinimumPartSize, and SelfRestoring writes a stub in front of it.
enum class Layout { Plain, Split, SelfRestoring };

// One matrix cell; level goes to the writer as given, 0 for Store.
struct RoundTripCase
{
    ZipMethod method;
    int level;
    ZipEncryption encryption;
    Layout layout;
};

// gtest needs unique names of letters, digits and underscores, e.g. Deflate at level 6 with Aes256
// split gives "Deflate6_Aes256_Split"; only Deflate carries its level, so the extra Deflate1 and
// Deflate9 cases differ from Deflate6.
std::string caseName(const testing::TestParamInfo<RoundTripCase> &info)
{
    const RoundTripCase &c = info.param;
    std::string name;
    switch (c.method) {
    case ZipMethod::Store:
        name = "Store";
        break;
    case ZipMethod::Deflate:
        name = "Deflate" + std::to_string(c.level);
        break;
    case ZipMethod::Bzip2:
        name = "Bzip2";
        break;
    }
    switch (c.encryption) {
    case ZipEncryption::None:
        name += "_Plain";
        break;
    case ZipEncryption::Traditional:
        name += "_Traditional";
        break;
    case ZipEncryption::Aes128:
        name += "_Aes128";
        break;
    case ZipEncryption::Aes192:
        name += "_Aes192";
        break;
    case ZipEncryption::Aes256:
        name += "_Aes256";
        break;
    default:
        name += "_Other";
        break;
    }
    switch (c.layout) {
    case Layout::Plain:
        name += "_File";
        break;
    case Layout::Split:
        name += "_Split";
        break;
    case Layout::SelfRestoring:
        name += "_SelfRestoring";
        break;
    }
    return name;
}

// Three methods times five encryptions times three layouts give 45 cases; two unencrypted
// single-file Deflate cases at levels 1 and 9 make 47.
std::vector<RoundTripCase> allCases()
{
    std::vector<RoundTripCase> cases;
    const std::pair<ZipMethod, int> methods[] = {
        {ZipMethod::Store, 0}, {ZipMethod::Deflate, 6}, {ZipMethod::Bzip2, 9}};
    const ZipEncryption encryptions[] = {ZipEncryption::None, ZipEncryption::Traditional,
                                         ZipEncryption::Aes128, ZipEncryption::Aes192,
                                         ZipEncryption::Aes256};
    for (const auto &[method, level] : methods)
        for (ZipEncryption encryption : encryptions)
            for (Layout layout : {Layout::Plain, Layout::Split, Layout::SelfRestoring})
                cases.push_back({method, level, encryption, layout});
    cases.push_back({ZipMethod::Deflate, 1, ZipEncryption::None, Layout::Plain});
    cases.push_back({ZipMethod::Deflate, 9, ZipEncryption::None, Layout::Plain});
    return cases;
}

class ZipWriterRoundTrip : public testing::TestWithParam<RoundTripCase>
{
};

// Writes the fixture into one archive and checks the files on disk for the layout. It then has
// 7-Zip test and extract the archive, Info-ZIP unzip and libzip read it where they are run, and
// our reader extract it. Every checker returns an empty string when all matches.
TEST_P(ZipWriterRoundTrip, IndependentReadersRestoreEveryByteAndTime)
{
    const RoundTripCase c = GetParam();
    test::TempTree tree;
    const auto files = fixtureFiles();
    const QString source = tree.folder(QStringLiteral("source"));
    writeFixture(source, files);
    const QString out = tree.folder(QStringLiteral("out"));
    const QString archive = QDir(out).filePath(QStringLiteral("backup.zip"));
    // An empty password means no encryption; the set one has non-ASCII letters and is handed
    // unchanged to every reader, so all must agree on its bytes.
    const QString password =
        c.encryption == ZipEncryption::None ? QString() : QStringLiteral("s3cret-Pässword");
    // Seeded, so the 40,000-byte stub is the same each run and can be compared byte for byte at
    // the archive's front.
    const QByteArray stub = noise(40'000, 9);

    ZipWriterSettings settings;
    settings.archivePath = archive;
    settings.method = c.method;
    settings.level = c.level;
    settings.encryption = c.encryption;
    settings.password = password;
    if (c.layout == Layout::Split)
        settings.partSize = ZipWriterSettings::MinimumPartSize;
    if (c.layout == Layout::SelfRestoring) {
        settings.stubPath = tree.file(QStringLiteral("stub/qorsfx32.bin"), stub);
        // These texts are looked for below as "string1=" and "button0=" lines of a "qorsfx-texts"
        // block in the archive.
        settings.stubTexts = {
            {QString::fromLatin1(format::sfxkey::Title),
             QStringLiteral("Quorin Ferrovale Self-Restorer")},
            {QString::fromLatin1(format::sfxkey::OkButton), QStringLiteral("OK")}};
    }
    ZipWriter writer(settings);
    RecordingEvents events;
    writer.setEvents(&events);
    addFixture(writer, source, files);
    ASSERT_EQ(writer.run(), ZipResult::Success);
    // One finished status per fixture file, the empty file included.
    ASSERT_EQ(events.finished.size(), files.size());

    const QStringList written = filesBelow(out);
    // Every part but the last is backup.zNN from 01, e.g. the third is backup.z03, none larger
    // than the part size; more than two files means at least two numbered parts, and filesBelow's
    // sorting puts them before backup.zip.
    if (c.layout == Layout::Split) {
        ASSERT_GT(written.size(), 2) << written.join(QLatin1Char(' ')).toStdString();
        for (int i = 0; i + 1 < written.size(); ++i) {
            EXPECT_EQ(written[i], QStringLiteral("backup.z%1").arg(i + 1, 2, 10, QLatin1Char('0')));
            EXPECT_LE(QFileInfo(QDir(out).filePath(written[i])).size(),
                      ZipWriterSettings::MinimumPartSize);
        }
        EXPECT_EQ(written.last(), QStringLiteral("backup.zip"));
        QFile first(QDir(out).filePath(written.first()));
        ASSERT_TRUE(first.open(QIODevice::ReadOnly));
        // The first part opens with the split marker, not a local header.
        EXPECT_EQ(format::get32(first.read(4).constData()), format::SplitMarkerSig);
    } else {
        ASSERT_EQ(written, QStringList{QStringLiteral("backup.zip")});
    }
    if (c.layout == Layout::SelfRestoring) {
        QFile file(archive);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The stub must come back unchanged at offset 0, and readAll then starts right after it.
        EXPECT_EQ(file.read(stub.size()), stub);
        EXPECT_TRUE(QFileInfo(archive).isExecutable());
        const QByteArray all = file.readAll();
        EXPECT_TRUE(
            all.contains("qorsfx-texts\nstring1=Quorin Ferrovale Self-Restorer\nbutton0=OK"));
    }

    const QString pw = QStringLiteral("-p") + (password.isEmpty() ? QStringLiteral("-") : password);
    const ToolRun sevenTest = runTool(QStringLiteral("7zz"), {QStringLiteral("t"), pw, archive});
    EXPECT_EQ(sevenTest.exitCode, 0) << sevenTest.output.toStdString();
    // 7-Zip warns about any stub in front of an archive; it must find this one exactly
    // where it ends, and nothing else may be wrong.
    const QString &sevenOutput = sevenTest.output;
    // "arning" and "rror" match both "Warning"/"warning" and "Error"/"error"; only a
    // self-restoring archive may be warned about, and the stub size 7-Zip reports must be exactly
    // the 40,000 bytes written.
    if (c.layout == Layout::SelfRestoring)
        EXPECT_TRUE(
            sevenOutput.contains(QStringLiteral("Embedded Stub Size = %1").arg(stub.size())));
    else
        EXPECT_FALSE(sevenOutput.contains(QStringLiteral("arning")));
    EXPECT_FALSE(sevenOutput.contains(QStringLiteral("ERROR")) ||
                 sevenOutput.contains(QStringLiteral("rror")) ||
                 sevenOutput.contains(QStringLiteral("Unexpected")))
        << sevenTest.output.toStdString();

    EXPECT_EQ(
        checkWithSevenZip(archive, password, tree.folder(QStringLiteral("7z-restored")), files),
        QString());

    const bool aes =
        c.encryption != ZipEncryption::None && c.encryption != ZipEncryption::Traditional;
    // Info-ZIP unzip is run only on single-file archives without AES; -t tests every entry and -P
    // gives the password on the command line.
    if (!aes && c.layout != Layout::Split) {
        QStringList args{QStringLiteral("-t")};
        if (!password.isEmpty())
            args << QStringLiteral("-P") << password;
        args << archive;
        const ToolRun unzip = runTool(QStringLiteral("unzip"), args);
        EXPECT_EQ(unzip.exitCode, 0) << unzip.output.toStdString();
    }
    // libzip also reads only single-file archives, self-restoring ones included, while our reader
    // below takes every layout.
    if (c.layout != Layout::Split) {
        EXPECT_EQ(checkWithLibzip(archive, password, files), QString());
    }

    EXPECT_EQ(
        checkWithOurReader(archive, password, tree.folder(QStringLiteral("our-restored")), files),
        QString());
}

INSTANTIATE_TEST_SUITE_P(Matrix, ZipWriterRoundTrip, testing::ValuesIn(allCases()), caseName);

// A central directory of thousands of records: several of the writer's blocks, and in a split
// set several parts, with the end record's count of records on its own part. Read back by
// 7-Zip, Info-ZIP unzip and our reader, encrypted or not.
TEST(ZipWriterCentralDirectory, ThousandsOfRecordsAcrossPartsAreReadBack)
{
    // partSize 0 keeps the traditional-encrypted archive in one file, so only it is tested by
    // unzip; the other two are split at the minimum part size.
    struct Case
    {
        ZipEncryption encryption;
        std::int64_t partSize;
    };
    const Case cases[] = {
        {ZipEncryption::None, ZipWriterSettings::MinimumPartSize},
        {ZipEncryption::Aes256, ZipWriterSettings::MinimumPartSize},
        {ZipEncryption::Traditional, 0},
    };
    test::TempTree tree;
    const QDateTime modified = fixtureFiles()[1].modified;
    std::vector<FixtureFile> files;
    // 4000 entries, 400 to each of folder-0 to folder-9, entry i holding 10 + i % 90 bytes of text
    // (entry 95 holds 15); the long names make the central directory span parts.
    for (int i = 0; i < 4000; ++i)
        files.push_back({QStringLiteral("folder-%1/a-rather-long-name-for-entry-number-%2.txt")
                             .arg(i / 400)
                             .arg(i),
                         text(10 + i % 90), modified});
    const QString source = tree.folder(QStringLiteral("source"));
    writeFixture(source, files);
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.encryption));
        // One output folder per case, so filesBelow counts only this case's parts.
        const QString out =
            tree.folder(QStringLiteral("out-%1").arg(static_cast<int>(c.encryption)));
        ZipWriterSettings settings;
        settings.archivePath = QDir(out).filePath(QStringLiteral("many.zip"));
        settings.encryption = c.encryption;
        settings.password = c.encryption == ZipEncryption::None ? QString() : QStringLiteral("pw");
        settings.partSize = c.partSize;
        ZipWriter writer(settings);
        addFixture(writer, source, files);
        ASSERT_EQ(writer.run(), ZipResult::Success);

        QFile last(settings.archivePath);
        ASSERT_TRUE(last.open(QIODevice::ReadOnly));
        const QByteArray lastPart = last.readAll();
        ASSERT_GT(lastPart.size(), 22);
        // With no archive comment the 22-byte end record ends the last part; its entry count for
        // this part sits at +8 and the total at +10.
        const char *end = lastPart.constData() + lastPart.size() - 22; // no comment
        ASSERT_EQ(format::get32(end), format::EndOfCentralSig);
        if (c.partSize > 0) {
            EXPECT_GT(filesBelow(out).size(), 4); // the directory alone fills more than one
            // The count for the last part must equal the central records in it, found by their
            // "PK\x01\x02" signature.
            EXPECT_EQ(format::get16(end + 8), lastPart.count(QByteArray("PK\x01\x02", 4)));
        }
        // 4000 fits the 16-bit total, so the real count is stored there.
        EXPECT_EQ(format::get16(end + 10), files.size());

        const QString pw = QStringLiteral("-p") +
                           (settings.password.isEmpty() ? QStringLiteral("-") : settings.password);
        const ToolRun seven =
            runTool(QStringLiteral("7zz"), {QStringLiteral("t"), pw, settings.archivePath});
        EXPECT_EQ(seven.exitCode, 0) << seven.output.toStdString();
        EXPECT_TRUE(seven.output.contains(QStringLiteral("Files: %1").arg(files.size())))
            << seven.output.toStdString();
        if (c.partSize == 0) {
            const ToolRun unzip =
                runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), QStringLiteral("-P"),
                                                  settings.password, settings.archivePath});
            EXPECT_EQ(unzip.exitCode, 0) << unzip.output.toStdString();
        }
        EXPECT_EQ(
            checkWithOurReader(
                settings.archivePath, settings.password,
                tree.folder(QStringLiteral("restored-%1").arg(static_cast<int>(c.encryption))),
                files),
            QString());
    }
}

// The records come back byte for byte and in order whether they stayed in memory, went in
// part to a temporary file (read back across its buffer's edges, long names included), or
// could not go there.
TEST(ZipWriterCentralDirectory, RecordsComeBackWhereverTheyWaited)
{
    test::TempTree tree;
    // 3000 records: names are 1 + i*37 % 300 bytes (record 10 gets 71), except records 7, 507, …,
    // 2507 with 60,000 bytes; every third offset lies above 4 GiB, needing a Zip64 field, and
    // every fifth record has an AES strength.
    std::vector<ZipEntryRecord> records(3000);
    QByteArray expected;
    for (std::size_t i = 0; i < records.size(); ++i) {
        ZipEntryRecord &r = records[i];
        const qsizetype length = i % 500 == 7 ? 60'000 : 1 + static_cast<qsizetype>(i * 37 % 300);
        r.name = QByteArray(length, static_cast<char>('a' + i % 26));
        r.mtime = static_cast<std::uint32_t>(i);
        r.size = i * 1000;
        r.offset = i % 3 == 0 ? 0x1'0000'0000ull + i : i; // some with a Zip64 field
        if (i % 5 == 0)
            r.aesStrength = 3;
        expected += r.centralRecord();
    }
    struct Case
    {
        const char *what;
        QString folder;
        qsizetype kept;
        bool spills;
    };
    // kept is the directory's second argument: 1 << 30 keeps everything in memory here, 0 spills
    // from the start, 300,000 spills partway, and a spill folder that does not exist leaves all in
    // memory with spilled() at 0.
    const Case cases[] = {
        {"in memory", tree.folder(QStringLiteral("spill")), 1 << 30, false},
        {"spilled", tree.folder(QStringLiteral("spill")), 0, true},
        {"spilled after some", tree.folder(QStringLiteral("spill")), 300'000, true},
        {"no folder to spill to", tree.path(QStringLiteral("missing")), 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ZipCentralDirectory directory(c.folder, c.kept);
        for (const ZipEntryRecord &r : records)
            directory.append(r);
        EXPECT_EQ(directory.count(), records.size());
        EXPECT_EQ(directory.spilled() > 0, c.spills);
        QByteArray walked;
        std::uint64_t visited = 0;
        // Visited must reach 3000, one call per record, and returning true lets the walk go on.
        EXPECT_TRUE(directory.walk([&](const char *data, qsizetype size) {
            walked.append(data, size);
            ++visited;
            return true;
        }));
        EXPECT_EQ(visited, records.size());
        EXPECT_TRUE(walked == expected);
        EXPECT_TRUE(filesBelow(tree.path(QStringLiteral("spill"))).isEmpty()); // unnamed
        // A walk stops where it is told to.
        visited = 0;
        // The callback returns false on its 2000th call, when ++visited becomes 2000; walk then
        // returns false and makes no further call.
        EXPECT_FALSE(directory.walk([&](const char *, qsizetype) { return ++visited < 2000; }));
        EXPECT_EQ(visited, 2000u);
    }
}

} // namespace
} // namespace quorin::zip
