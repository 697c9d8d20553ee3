// Archives written by the module's own writer, read back by the reader: every method and
// encryption, split sets, and a self-restoring file (with a file of several pieces) run as
// the real stub.

#include "core/QuorinPaths.h"
#include "testsupport/TempTree.h"
#include "zip/ZipFormat.h"
#include "zip/ZipReader.h"
#include "zip/tests/ZipTestTools.h"
#include "zip/ZipWriter.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quorin::zip;
using namespace quorin::zip::test;
using quorin::test::TempTree;

namespace {

// Shared by every encrypted case here: the writer encrypts with it, the reader's events answer
// prompts with it, and the stub reads it from standard input.
const QString Password = QStringLiteral("writer pw");

// The samples and more files.
std::vector<SampleFile> samplesAnd(const std::vector<SampleFile> &more)
{
    // The shared samples come first and the extra files follow in the given order, so writing and
    // checking walk the same list.
    std::vector<SampleFile> files = sampleFiles();
    files.insert(files.end(), more.begin(), more.end());
    return files;
}

// Writes the source files under "src", then adds each one with its bare name as the stored name;
// the settings are moved into the writer and the writer's run result is returned.
ZipResult writeSamples(const TempTree &tree, ZipWriterSettings settings,
                       const std::vector<SampleFile> &more = {})
{
    writeSamples(tree.path(QStringLiteral("src")), samplesAnd(more));
    ZipWriter writer(std::move(settings));
    for (const SampleFile &f : samplesAnd(more))
        writer.addFile(tree.path(QStringLiteral("src/") + f.name), f.name);
    return writer.run();
}

// For each expected file this compares contents, modification time to the second and permission
// bits against the sample.
void expectSamples(const QString &root, const std::vector<SampleFile> &more = {})
{
    for (const SampleFile &f : samplesAnd(more)) {
        SCOPED_TRACE(f.name.toStdString());
        const QString path = QDir(root).filePath(f.name);
        ASSERT_TRUE(QFileInfo::exists(path));
        EXPECT_EQ(TempTree::read(path), f.contents);
        EXPECT_EQ(QFileInfo(path).lastModified().toSecsSinceEpoch(), f.modified.toSecsSinceEpoch());
        struct stat st
        {
        };
        ::stat(QFile::encodeName(path).constData(), &st);
        // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file
        // type bits that st_mode also carries.
        EXPECT_EQ(static_cast<int>(st.st_mode & 07777), f.mode);
    }
}

// Only the shared samples' names, used as the list of entries to extract.
QStringList names()
{
    QStringList list;
    for (const SampleFile &f : sampleFiles())
        list.append(f.name);
    return list;
}

} // namespace

TEST(WriterReaderRoundTrip, EveryMethodAndEncryptionAndSplitSets)
{
    struct Case
    {
        ZipMethod method;
        ZipEncryption encryption;
        std::int64_t partSize;
    };
    // A partSize of 65536 asks for a split set; zero writes a single file.
    const Case cases[] = {
        {ZipMethod::Store, ZipEncryption::None, 0},
        {ZipMethod::Deflate, ZipEncryption::None, 0},
        {ZipMethod::Bzip2, ZipEncryption::None, 0},
        {ZipMethod::Store, ZipEncryption::Traditional, 0},
        {ZipMethod::Deflate, ZipEncryption::Traditional, 0},
        {ZipMethod::Bzip2, ZipEncryption::Aes128, 0},
        {ZipMethod::Deflate, ZipEncryption::Aes192, 0},
        {ZipMethod::Deflate, ZipEncryption::Aes256, 0},
        {ZipMethod::Store, ZipEncryption::None, 65536},
        {ZipMethod::Deflate, ZipEncryption::Aes256, 65536},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "method " << static_cast<int>(c.method) << " encryption "
                     << static_cast<int>(c.encryption) << " parts " << c.partSize);
        TempTree tree;
        ZipWriterSettings settings;
        settings.archivePath = tree.path(QStringLiteral("w.zip"));
        settings.method = c.method;
        settings.encryption = c.encryption;
        // With no encryption the password stays empty, so the writer gets none.
        settings.password = c.encryption == ZipEncryption::None ? QString() : Password;
        settings.partSize = c.partSize;
        ASSERT_EQ(writeSamples(tree, settings), ZipResult::Success);

        RecordingEvents events;
        // The reader's password prompt is answered from this list, so an encrypted archive opens
        // without interaction.
        events.passwordAnswers = {Password};
        ZipReader reader;
        reader.setEvents(&events);
        ASSERT_EQ(reader.open(settings.archivePath), ZipResult::Success)
            << reader.errorText().toStdString();
        if (c.partSize) {
            // A split case must really produce more than one part; otherwise it would test nothing
            // beyond the single-file path.
            EXPECT_GT(reader.partCount(), 1);
        }
        // Every entry must report the encryption the writer was told to use.
        for (const ZipEntryInfo &e : reader.entries())
            EXPECT_EQ(e.encryption, c.encryption) << e.name.toStdString();
        EXPECT_EQ(reader.test(), ZipResult::Success) << reader.errorText().toStdString();
        const QString out = tree.path(QStringLiteral("out"));
        EXPECT_EQ(reader.extract(names(), {out, ZipReader::PathMode::KeepPaths, false}),
                  ZipResult::Success)
            << reader.errorText().toStdString();
        expectSamples(out);
        // The wrong-password callback may fire at most once across open, test and extract.
        EXPECT_LE(events.passwordAskedAfterWrong.size(), 1U);
    }
}

TEST(WriterReaderRoundTrip, SelfRestoringArchiveRunsAsTheStub)
{
    TempTree tree;
    ZipWriterSettings settings;
    settings.archivePath = tree.path(QStringLiteral("job.run"));
    settings.encryption = ZipEncryption::Traditional;
    settings.password = Password;
    settings.stubPath =
        QDir(quorin::QuorinPaths::installFolder()).filePath(QStringLiteral("qorsfx32.bin"));
    settings.stubTexts = {{QLatin1String(format::sfxkey::Title), QStringLiteral("Custom title")},
                          {QLatin1String(format::sfxkey::DefaultPassword), QString()}};
    // A large file whose pieces end every way: compressed, stored as they do not shrink,
    // compressed after a stored one, and the last.
    QByteArray text;
    // Lines keep being appended until the text is at least two pieces long; the offset in each
    // line keeps lines distinct but still compressible.
    while (text.size() < ZipWriter::PieceSize * 2)
        text += "piece " + QByteArray::number(text.size()) + " of a file in several pieces\n";
    // Text, then two pieces of pseudo-random bytes that should not shrink, then text again of one
    // piece plus 300,000 bytes, so a compressed piece follows a stored one and the last piece is
    // short.
    const std::vector<SampleFile> pieces = {
        {QStringLiteral("pieces.dat"),
         text + pseudoRandom(static_cast<int>(ZipWriter::PieceSize * 2), 5) +
             text.left(ZipWriter::PieceSize + 300'000),
         QDateTime(QDate(2024, 3, 9), QTime(14, 30, 10)), 0644}};
    ASSERT_EQ(writeSamples(tree, settings, pieces), ZipResult::Success);
    // The archive is run directly below, so it must be executable; if the writer left it
    // otherwise, owner execute is added.
    ASSERT_TRUE(
        QFileInfo(settings.archivePath).isExecutable() ||
        QFile::setPermissions(settings.archivePath,
                              QFile::permissions(settings.archivePath) | QFileDevice::ExeOwner));

    // Any reader opens it; the texts travel in the comment.
    ZipReader reader;
    ASSERT_EQ(reader.open(settings.archivePath), ZipResult::Success);
    EXPECT_TRUE(reader.comment().startsWith("qorsfx-texts\n"));

    const QString out = tree.path(QStringLiteral("restored"));
    // Runs the archive itself as a program in the tree's root, feeding the password and a newline
    // on standard input; a zero exit code is required.
    EXPECT_EQ(run(settings.archivePath,
                  {QStringLiteral("--extract-to"), out, QStringLiteral("--password-stdin")},
                  tree.root(), Password.toUtf8() + '\n'),
              0);
    // The restored tree must hold the samples and the piece file with their contents, times and
    // modes.
    expectSamples(out, pieces);
}
