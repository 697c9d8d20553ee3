// The reader against archives made by independent tools (7-Zip, Info-ZIP zip, Python's
// zipfile): round trips, split and spanned sets, damage, passwords, unsafe names and links,
// abort, and the replace rules.

#include "testsupport/TempTree.h"
#include "testsupport/ZoneFor.h"
#include "zip/ZipCrypto.h"
#include "zip/ZipReader.h"
#include "zip/ZipReaderEvents.h"
#include "zip/ZipRestoredFile.h"
#include "zip/tests/ZipTestTools.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace quorin::zip;
using namespace quorin::zip::test;
using quorin::test::TempTree;

namespace {

// The one password for every encrypted archive here. It is passed to 7zz glued to "-p", given to
// readers as an answer or through setPassword, and it is the value every wrong candidate password
// must differ from.
const QString Password = QStringLiteral("Corr3ct horse");

// Reads the permission bits of a path with stat. The mask 07777 drops the file-type bits but keeps
// setuid, setgid and sticky, so a regular file of mode 0100755 gives 0755 and a setuid one gives
// 04755. The suid check depends on seeing those bits.
int modeOf(const QString &path)
{
    // Value-initialised, so every field starts at zero before stat fills it.
    struct stat st
    {
    };
    ::stat(QFile::encodeName(path).constData(), &st);
    return static_cast<int>(st.st_mode & 07777);
}

// Extracts everything and checks each sample file's bytes, time and mode.
void expectRestored(const QString &root, const std::vector<SampleFile> &files)
{
    // Resolves each name below root with its archive path, so this helper fits KeepPaths output
    // only. Times are compared in whole seconds, because sub-second parts are not compared.
    for (const SampleFile &f : files) {
        SCOPED_TRACE(f.name.toStdString());
        const QString path = QDir(root).filePath(f.name);
        // An ASSERT here returns from this helper only. The calling test goes on, and the checks
        // below never read a missing path.
        ASSERT_TRUE(QFileInfo::exists(path));
        EXPECT_EQ(TempTree::read(path), f.contents);
        EXPECT_EQ(QFileInfo(path).lastModified().toSecsSinceEpoch(), f.modified.toSecsSinceEpoch());
        EXPECT_EQ(modeOf(path), f.mode);
    }
}

// Lists the sample names in sampleFiles() order. The same list is the 7zz file list and the names
// given to extract, so the two always agree.
QStringList sampleNames()
{
    QStringList names;
    for (const SampleFile &f : sampleFiles())
        names.append(f.name);
    return names;
}

// Makes an archive of the sample files with 7-Zip; extra switches choose method and encryption.
QString sevenZip(const TempTree &tree, const QString &name, const QStringList &switches)
{
    // Writes the sample files into src again on every call. 7zz runs with src as its working
    // folder, so the names are stored relative to it, such as sub/b.bin.
    writeSamples(tree.path(QStringLiteral("src")), sampleFiles());
    const QString archive = tree.path(name);
    QStringList args{QStringLiteral("a"), QStringLiteral("-tzip"), archive};
    args << switches << sampleNames();
    // EXPECT rather than ASSERT, because this function returns a value. On failure the path is
    // still returned, and the caller's open then fails visibly.
    EXPECT_EQ(run(QStringLiteral("7zz"), args, tree.path(QStringLiteral("src"))), 0);
    return archive;
}

// XORs the byte at offset `at` with 0x10, so the byte always changes: 0x41 becomes 0x51. The file
// is opened read-write so its size stays the same.
void flipByte(const QString &path, qint64 at)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(at);
    char c = 0;
    f.getChar(&c);
    // Seeks back because getChar moved the position one byte past the byte being flipped.
    f.seek(at);
    f.putChar(static_cast<char>(c ^ 0x10));
}

} // namespace

TEST(ZipReaderRoundTrip, SevenZipArchivesOfEveryMethodAndEncryption)
{
    struct Case
    {
        const char *method;
        const char *encryption;
        ZipEncryption expected;
    };
    // Crosses 7-Zip's methods with no encryption, traditional encryption and both AES strengths.
    // Each row pairs the "-mem=" switch with the encryption the reader must report.
    const Case cases[] = {
        {"Copy", nullptr, ZipEncryption::None},
        {"Deflate", nullptr, ZipEncryption::None},
        {"BZip2", nullptr, ZipEncryption::None},
        {"Copy", "ZipCrypto", ZipEncryption::Traditional},
        {"Deflate", "ZipCrypto", ZipEncryption::Traditional},
        {"BZip2", "ZipCrypto", ZipEncryption::Traditional},
        {"Copy", "AES128", ZipEncryption::Aes128},
        {"Deflate", "AES128", ZipEncryption::Aes128},
        {"BZip2", "AES256", ZipEncryption::Aes256},
        {"Deflate", "AES256", ZipEncryption::Aes256},
    };
    // Each case gets its own TempTree, so archives and extracted files never mix between cases.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.method) + "/" + (c.encryption ? c.encryption : "none"));
        TempTree tree;
        // "-mm=" picks the method. "-mem=" and "-p" are added only for encrypted rows, and the
        // password is glued to "-p" as 7zz expects.
        QStringList switches{QStringLiteral("-mm=") + QLatin1String(c.method)};
        if (c.encryption)
            switches << QStringLiteral("-mem=") + QLatin1String(c.encryption)
                     << QStringLiteral("-p") + Password;
        const QString archive = sevenZip(tree, QStringLiteral("out.zip"), switches);

        // One right answer is queued. In an unencrypted case it is never asked for.
        RecordingEvents events;
        events.passwordAnswers = {Password};
        ZipReader reader;
        reader.setEvents(&events);
        ASSERT_EQ(reader.open(archive), ZipResult::Success) << reader.errorText().toStdString();
        ASSERT_EQ(reader.entries().size(), 4U);
        for (const ZipEntryInfo &e : reader.entries()) {
            // For a zero-size entry in an encrypted case, the expected value is the entry's own,
            // so any value passes. Only entries with data must carry the row's encryption.
            EXPECT_EQ(e.encryption, e.size == 0 && c.encryption ? e.encryption : c.expected);
            // The encrypted flag must agree with the kind: set for every kind except None.
            EXPECT_EQ(e.encrypted, e.encryption != ZipEncryption::None);
        }
        EXPECT_EQ(reader.test(), ZipResult::Success) << reader.errorText().toStdString();
        // The last progress report must count all four entries and equal bytes processed and
        // total, so progress reaches its end.
        ASSERT_FALSE(events.progressReports.empty());
        EXPECT_EQ(events.progressReports.back().filesProcessed, 4);
        EXPECT_EQ(events.progressReports.back().bytesProcessed,
                  events.progressReports.back().bytesTotal);

        const QString out = tree.path(QStringLiteral("out"));
        // The options are target folder, path mode and skip-existing. This call keeps paths and
        // does not skip.
        EXPECT_EQ(reader.extract(sampleNames(), {out, ZipReader::PathMode::KeepPaths, false}),
                  ZipResult::Success)
            << reader.errorText().toStdString();
        expectRestored(out, sampleFiles());
        EXPECT_EQ(filesUnder(out), sampleNames()) << "no temporary file may stay behind";
        // The accepted password is kept for the rest of the archive: asked once at most.
        EXPECT_EQ(events.passwordAskedAfterWrong.size(), c.encryption ? 1U : 0U);
    }
}

// Flatten drops the folders of the chosen entries, so only their last name parts land in the
// target.
TEST(ZipReaderRoundTrip, FlattenedIntoOneFolderAndChosenByExactName)
{
    TempTree tree;
    const QString archive = sevenZip(tree, QStringLiteral("out.zip"), {});
    ZipReader reader;
    RecordingEvents events;
    reader.setEvents(&events);
    ASSERT_EQ(reader.open(archive), ZipResult::Success);
    const QString out = tree.path(QStringLiteral("flat"));
    EXPECT_EQ(reader.extract({QStringLiteral("sub/b.bin"), QStringLiteral("sub/deep/run.sh")},
                             {out, ZipReader::PathMode::Flatten, false}),
              ZipResult::Success);
    EXPECT_EQ(filesUnder(out), (QStringList{QStringLiteral("b.bin"), QStringLiteral("run.sh")}));
    // Index 1 of sampleFiles() is sub/b.bin, as the damage tests also assume.
    EXPECT_EQ(TempTree::read(QDir(out).filePath(QStringLiteral("b.bin"))),
              sampleFiles()[1].contents);

    // "sub/B.bin" differs by case and "b.bin" is only a suffix: neither matches.
    EXPECT_EQ(
        reader.extract({QStringLiteral("sub/B.bin"), QStringLiteral("b.bin")},
                       {tree.path(QStringLiteral("none")), ZipReader::PathMode::KeepPaths, false}),
        ZipResult::NothingToDo);
    // Each requested name that matches no entry is reported as failed, in the order it was asked.
    EXPECT_EQ(events.failed, (QStringList{QStringLiteral("sub/B.bin"), QStringLiteral("b.bin")}));
    EXPECT_TRUE(filesUnder(tree.path(QStringLiteral("none"))).isEmpty());
}

TEST(ZipReaderSets, SplitSetsFromInfoZipAndSevenZip)
{
    struct Case
    {
        const char *label;
        bool sevenZip;
    };
    // Two makers of split sets, each run once with its own tree.
    for (const Case &c : {Case{"zip -s 64k", false}, Case{"7zz -v100k", true}}) {
        SCOPED_TRACE(c.label);
        TempTree tree;
        writeSamples(tree.path(QStringLiteral("src")), sampleFiles());
        QString archive = tree.path(QStringLiteral("set.zip"));
        if (c.sevenZip) {
            // "-mx0" stores without compression, and "-v100k" cuts volumes of 100 KiB named
            // set.zip.001, set.zip.002 and so on.
            QStringList args{QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-mx0"),
                             QStringLiteral("-v100k"), archive};
            ASSERT_EQ(
                run(QStringLiteral("7zz"), args + sampleNames(), tree.path(QStringLiteral("src"))),
                0);
            // Asserts that a second volume exists, so the case really tests a split set.
            ASSERT_TRUE(QFileInfo::exists(archive + QStringLiteral(".002")));
        } else {
            // "-0" stores, and "-s 64k" splits into set.z01, set.z02 and so on, with set.zip as
            // the last part.
            QStringList args{QStringLiteral("-q"), QStringLiteral("-0"), QStringLiteral("-s"),
                             QStringLiteral("64k"), archive};
            ASSERT_EQ(
                run(QStringLiteral("zip"), args + sampleNames(), tree.path(QStringLiteral("src"))),
                0);
            ASSERT_TRUE(QFileInfo::exists(tree.path(QStringLiteral("set.z02"))));
        }
        ZipReader reader;
        // The same base path goes to open in both cases. Open must succeed from it and report more
        // than one part.
        ASSERT_EQ(reader.open(archive), ZipResult::Success) << reader.errorText().toStdString();
        EXPECT_GT(reader.partCount(), 1);
        EXPECT_EQ(reader.test(), ZipResult::Success) << reader.errorText().toStdString();
        const QString out = tree.path(QStringLiteral("out"));
        EXPECT_EQ(reader.extract(reader.entryNames(), {out, ZipReader::PathMode::KeepPaths, false}),
                  ZipResult::Success);
        for (const SampleFile &f : sampleFiles())
            EXPECT_EQ(TempTree::read(QDir(out).filePath(f.name)), f.contents)
                << f.name.toStdString();
    }
}

// Info-ZIP's split set stands in for a spanned set whose parts sit on separate disks.
TEST(ZipReaderSets, SpannedPartIsAskedForAndMissingPartIsReported)
{
    TempTree tree;
    writeSamples(tree.path(QStringLiteral("src")), sampleFiles());
    const QString archive = tree.path(QStringLiteral("span.zip"));
    ASSERT_EQ(run(QStringLiteral("zip"),
                  QStringList{QStringLiteral("-q"), QStringLiteral("-0"), QStringLiteral("-s"),
                              QStringLiteral("64k"), archive} +
                      sampleNames(),
                  tree.path(QStringLiteral("src"))),
              0);
    const QString part2 = tree.path(QStringLiteral("span.z02"));
    const QString away = tree.path(QStringLiteral("other-disk.z02"));
    // Moving set.z02 away stands for a disk that is not inserted. The three blocks below depend on
    // this starting state.
    ASSERT_TRUE(QFile::rename(part2, away));

    { // The user "inserts" the disk: the part reappears and the restore completes.
        RecordingEvents events;
        // Answers yes only after putting the part back, and only when asked for exactly that path.
        // Any other question gets a no.
        events.diskAnswer = [&](int, const QString &path) {
            return path == part2 && QFile::rename(away, part2);
        };
        ZipReader reader;
        reader.setEvents(&events);
        ASSERT_EQ(reader.open(archive), ZipResult::Success);
        const QString out = tree.path(QStringLiteral("out1"));
        EXPECT_EQ(reader.extract(reader.entryNames(), {out, ZipReader::PathMode::KeepPaths, false}),
                  ZipResult::Success);
        // Exactly one question, for disk number 2.
        EXPECT_EQ(events.disksAsked, std::vector<int>{2});
        expectRestored(out, sampleFiles());
        // Moves the part away again, so the following blocks find it missing.
        ASSERT_TRUE(QFile::rename(part2, away));
    }
    { // Opened while the first disk is in: the last disk is asked for as disk 0.
        const QString last = tree.path(QStringLiteral("last-disk.zip"));
        // Without the last part, open has no central directory to read at the archive path. Its
        // answer brings the part back.
        ASSERT_TRUE(QFile::rename(archive, last));
        RecordingEvents events;
        // The answer ignores both the disk number and the path and simply restores the part.
        events.diskAnswer = [&](int, const QString &) {
            return QFile::rename(last, archive);
        };
        ZipReader reader;
        reader.setEvents(&events);
        EXPECT_EQ(reader.open(archive), ZipResult::Success);
        EXPECT_EQ(events.disksAsked, std::vector<int>{0});
    }
    { // The disk never comes: the entry that needs it is not restored, nothing half-written stays.
        // No diskAnswer is set here. The expected InsertDiskCancelled shows the question counts as
        // refused.
        RecordingEvents events;
        ZipReader reader;
        reader.setEvents(&events);
        ASSERT_EQ(reader.open(archive), ZipResult::Success);
        EXPECT_EQ(reader.test(), ZipResult::InsertDiskCancelled);
        const QString out = tree.path(QStringLiteral("out2"));
        EXPECT_EQ(reader.extract(reader.entryNames(), {out, ZipReader::PathMode::KeepPaths, false}),
                  ZipResult::InsertDiskCancelled);
        // sub/b.bin is the entry checked as needing the missing part. The loop below also rejects
        // any leftover ".part" file.
        EXPECT_FALSE(QFileInfo::exists(QDir(out).filePath(QStringLiteral("sub/b.bin"))));
        for (const QString &name : filesUnder(out))
            EXPECT_FALSE(name.endsWith(QLatin1String(".part"))) << name.toStdString();
        EXPECT_FALSE(events.disksAsked.empty());
    }
}

namespace {

// One wrong traditional password in 256 passes an entry's header check by chance (the
// CRC then decides). 7-Zip's headers are random, so the tests pick their wrong passwords by
// what the header check of this archive's entries says of them.
// Where an entry's data (its encryption header first) begins in a one-part archive.
qsizetype dataOffset(const QByteArray &archive, const ZipEntryInfo &entry)
{
    // localHeaderOffset counts from the start of the one file, so this works for one-part archives
    // only.
    const auto at = static_cast<qsizetype>(entry.localHeaderOffset);
    // Reads a little-endian 16-bit value: bytes 0x09 0x00 give 9.
    const auto u16 = [&](qsizetype i) {
        return quint16(quint8(archive[i]) | (quint8(archive[i + 1]) << 8));
    };
    // 30 is the fixed size of a local header. The name length at offset 26 and the extra-field
    // length at 28 follow it. Example: header at 0, name length 5, extra length 20 gives data at
    // 55.
    return at + 30 + u16(at + 26) + u16(at + 28);
}

bool passesHeaderCheck(const QByteArray &archive, const ZipEntryInfo &entry,
                       const QString &password)
{
    // The encryption header is the first thing in the entry's data.
    const qsizetype header = dataOffset(archive, entry);
    // The key is built from the UTF-8 bytes of the password, the same bytes the reader is expected
    // to use.
    ZipCrypto crypto(password.toUtf8());
    // Flag bit 0x08 (sizes and CRC after the data) decides which check byte checkByteFor gives for
    // this entry.
    return crypto.checkHeader(
        archive.constData() + header,
        ZipCrypto::checkByteFor(entry.crc, entry.dosTime, (entry.flags & 0x08) != 0));
}

// Wrong passwords for which the header check of `passing` holds and that of every other
// encrypted entry fails (none passing: every entry's check fails).
std::vector<QString> wrongTraditionalPasswords(const QString &archive, std::size_t count,
                                               const QString &passing = {})
{
    // A bare probe reader with no events and no password: only the central directory's entries are
    // needed.
    ZipReader probe;
    // An unreadable archive gives an empty list, so a caller's size assertion fails instead of
    // using missing passwords.
    if (probe.open(archive) != ZipResult::Success)
        return {};
    const QByteArray bytes = TempTree::read(archive);
    std::vector<QString> chosen;
    // Tries "wrong 0", "wrong 1" and so on. It stops at count or after 100000 tries, so the list
    // may be shorter than count.
    for (int n = 0; chosen.size() < count && n < 100000; ++n) {
        const QString candidate = QStringLiteral("wrong %1").arg(n);
        bool fits = true;
        for (const ZipEntryInfo &entry : probe.entries())
            if (entry.encrypted)
                fits &= passesHeaderCheck(bytes, entry, candidate) == (entry.name == passing);
        if (fits)
            chosen.push_back(candidate);
    }
    return chosen;
}

} // namespace

TEST(ZipReaderDamage, DamagedArchivesAreReportedAndNeverRestored)
{
    // The first three kinds flip a byte in sub/b.bin's data. Truncation cuts the end of the file.
    // The two wrong-password kinds leave the archive sound.
    enum class Damage {
        FlipDeflate,
        FlipAes,
        FlipTraditional,
        TruncateLastPart,
        WrongPasswordAes,
        WrongPasswordTraditional
    };
    struct Case
    {
        const char *label;
        Damage damage;
        QStringList switches;
        ZipResult expected;
    };
    // AES-256 over Deflate. The wrong-password and flipped-byte AES cases share these switches.
    const QStringList aes{QStringLiteral("-mm=Deflate"), QStringLiteral("-mem=AES256"),
                          QStringLiteral("-p") + Password};
    const QStringList traditional{QStringLiteral("-mm=Deflate"), QStringLiteral("-mem=ZipCrypto"),
                                  QStringLiteral("-p") + Password};
    // Each case names the result both test() and extract() must give, except truncation, which is
    // checked at open.
    const Case cases[] = {
        {"flipped byte, deflate",
         Damage::FlipDeflate,
         {QStringLiteral("-mm=Deflate")},
         ZipResult::CorruptData},
        {"flipped byte, AES", Damage::FlipAes, aes, ZipResult::CorruptData},
        {"flipped byte, traditional", Damage::FlipTraditional, traditional, ZipResult::CorruptData},
        {"truncated last part",
         Damage::TruncateLastPart,
         {QStringLiteral("-mm=Deflate")},
         ZipResult::NotAnArchive},
        {"wrong password, AES", Damage::WrongPasswordAes, aes, ZipResult::InvalidPassword},
        {"wrong password, traditional", Damage::WrongPasswordTraditional, traditional,
         ZipResult::InvalidPassword},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        TempTree tree;
        const QString archive = sevenZip(tree, QStringLiteral("d.zip"), c.switches);
        const QString out = tree.path(QStringLiteral("out"));
        // An older copy of the damaged file is in the target folder and must survive.
        tree.file(QStringLiteral("out/sub/b.bin"), "older copy");
        switch (c.damage) {
        case Damage::FlipDeflate:
        case Damage::FlipAes:
        case Damage::FlipTraditional: {
            // b.bin's data starts after a.txt's; flip a byte in its middle.
            ZipReader probe;
            ASSERT_EQ(probe.open(archive), ZipResult::Success);
            // The offset below is computed for sub/b.bin only, so the assertion stops the case if
            // the second entry is something else.
            const ZipEntryInfo &b = probe.entries()[1];
            ASSERT_EQ(b.name, QStringLiteral("sub/b.bin"));
            // Skips the 30 fixed header bytes, the 9-byte name sub/b.bin and a further fixed
            // count, then half the compressed size. The flip lands inside b.bin's stored data.
            flipByte(archive,
                     static_cast<qint64>(b.localHeaderOffset + 30 + 9 + 36 + b.compressedSize / 2));
            break;
        }
        case Damage::TruncateLastPart:
            // Cuts the last 10 bytes, where the end of central directory record sits, so open
            // itself must fail.
            ASSERT_TRUE(QFile::resize(archive, QFileInfo(archive).size() - 10));
            break;
        // The wrong-password cases damage nothing.
        default:
            break;
        }

        RecordingEvents events;
        const bool wrongPassword =
            c.damage == Damage::WrongPasswordAes || c.damage == Damage::WrongPasswordTraditional;
        // AES cases get two wrong answers. Right-password cases queue the one password.
        events.passwordAnswers = wrongPassword ? std::vector<QString>{QStringLiteral("wrong one"),
                                                                      QStringLiteral("wrong two")}
                                               : std::vector<QString>{Password};
        // For traditional encryption, two candidates are picked so that every entry's header check
        // fails. The wrong password is then known at the header, not by chance through the CRC.
        if (c.damage == Damage::WrongPasswordTraditional)
            events.passwordAnswers = wrongTraditionalPasswords(archive, 2);
        // Kept aside so the error-text check at the end sees the answers as given, whatever the
        // events object does with its queue.
        const std::vector<QString> answers = events.passwordAnswers;
        ZipReader reader;
        reader.setEvents(&events);
        const ZipResult opened = reader.open(archive);
        // A truncated archive is checked at open only; the later checks need an open reader.
        if (c.damage == Damage::TruncateLastPart) {
            EXPECT_EQ(opened, c.expected);
            continue;
        }
        ASSERT_EQ(opened, ZipResult::Success);
        EXPECT_EQ(reader.test(), c.expected) << reader.errorText().toStdString();
        EXPECT_EQ(reader.extract({QStringLiteral("sub/b.bin")},
                                 {out, ZipReader::PathMode::KeepPaths, false}),
                  c.expected);
        // The older copy is intact and is the only file in out, so no partial or temporary file
        // stayed.
        EXPECT_EQ(TempTree::read(QDir(out).filePath(QStringLiteral("sub/b.bin"))),
                  QByteArray("older copy"));
        EXPECT_EQ(filesUnder(out), QStringList{QStringLiteral("sub/b.bin")});
        EXPECT_TRUE(events.failed.contains(QStringLiteral("sub/b.bin")));
        if (wrongPassword) {
            // test(): asked, told it was wrong twice, then the user gave up: no more questions
            // in that run. extract() asks once more and the user gives up again.
            EXPECT_EQ(events.passwordAskedAfterWrong, (std::vector<bool>{false, true, true, true}));
            // Guards against wrongTraditionalPasswords having found fewer than two candidates.
            ASSERT_EQ(answers.size(), 2u);
            // The error text must not show any password the user typed.
            for (const QString &answer : answers)
                EXPECT_FALSE(reader.errorText().contains(answer));
        }
    }
}

TEST(ZipReaderDamage, RightPasswordAfterAWrongOneRestores)
{
    TempTree tree;
    const QString archive =
        sevenZip(tree, QStringLiteral("p.zip"),
                 {QStringLiteral("-mem=AES128"), QStringLiteral("-p") + Password});
    RecordingEvents events;
    events.passwordAnswers = {QStringLiteral("nope"), Password};
    ZipReader reader;
    reader.setEvents(&events);
    ASSERT_EQ(reader.open(archive), ZipResult::Success);
    // The reader knows a password is needed straight after open, before any answer is given.
    EXPECT_TRUE(reader.needsPassword());
    const QString out = tree.path(QStringLiteral("out"));
    EXPECT_EQ(reader.extract(sampleNames(), {out, ZipReader::PathMode::KeepPaths, false}),
              ZipResult::Success);
    // Two questions: the first fresh, the second after the wrong "nope".
    EXPECT_EQ(events.passwordAskedAfterWrong, (std::vector<bool>{false, true}));
    expectRestored(out, sampleFiles());
}

// A wrong traditional password that passes an entry's header check counts as wrong once the
// entry's data comes out wrong, unless that password already decrypted an entry correctly:
// the password is asked for again and the entry read again, whichever way it is read (whole
// in memory, decoded while streamed into memory or into a file, or tested). The same password
// given again, or none, leaves damage as damage.
TEST(ZipReaderDamage, WrongTraditionalPasswordThatPassesTheHeaderCheckIsAskedAgain)
{
    TempTree tree;
    QByteArray text;
    // About 2000 short lines of text that compresses well, for the small entry read whole in
    // memory.
    for (int i = 0; i < 2000; ++i)
        text += "line " + QByteArray::number(i) + " of the first file\n";
    // Three sizes for the three ways of reading named in the cases: whole in memory, streamed into
    // memory and streamed into a file.
    const std::vector<SampleFile> files = {
        {QStringLiteral("a.txt"), text, QDateTime(QDate(2024, 3, 9), QTime(14, 30, 10)), 0644},
        {QStringLiteral("medium.bin"), pseudoRandom(2 * 1024 * 1024, 5),
         QDateTime(QDate(2024, 3, 9), QTime(14, 30, 12)), 0644},
        {QStringLiteral("large.bin"), pseudoRandom(9 * 1024 * 1024, 6),
         QDateTime(QDate(2024, 3, 9), QTime(14, 30, 14)), 0644},
    };
    writeSamples(tree.path(QStringLiteral("src")), files);
    const QString archive = tree.path(QStringLiteral("t.zip"));
    ASSERT_EQ(
        run(QStringLiteral("7zz"),
            {QStringLiteral("a"), QStringLiteral("-tzip"), archive, QStringLiteral("-mm=Deflate"),
             QStringLiteral("-mem=ZipCrypto"), QStringLiteral("-p") + Password,
             QStringLiteral("a.txt"), QStringLiteral("medium.bin"), QStringLiteral("large.bin")},
            tree.path(QStringLiteral("src"))),
        0);
    const QString damaged = tree.path(QStringLiteral("damaged.zip"));
    // The damaged copy is separate, so the intact archive serves the first five cases.
    ASSERT_TRUE(QFile::copy(archive, damaged));
    {
        ZipReader probe;
        ASSERT_EQ(probe.open(damaged), ZipResult::Success);
        const ZipEntryInfo &first = probe.entries().front();
        ASSERT_EQ(first.name, QStringLiteral("a.txt"));
        // Flips a byte past the encryption header (ZipCrypto::HeaderSize bytes), halfway through
        // a.txt's compressed data. The right password still passes the header check, but the data
        // comes out wrong.
        flipByte(damaged, dataOffset(TempTree::read(damaged), first) + ZipCrypto::HeaderSize +
                              static_cast<qint64>(first.compressedSize) / 2);
    }

    struct Case
    {
        const char *what;
        QString archive;
        // Used both as the single name to extract and, when empty, to switch to test().
        QString entry;   // extracted alone; empty: the whole archive tested
        bool wrongFirst; // a wrong password that passes the entry's header check comes first
        std::vector<QString> answers; // after it
        ZipResult expected;
        std::vector<bool> askedAfterWrong;
    };
    // Five cases on the intact archive put a header-passing wrong password first. The two damaged
    // ones give the right password twice, which must not turn damage into a password question that
    // succeeds.
    const Case cases[] = {
        {"whole in memory",
         archive,
         QStringLiteral("a.txt"),
         true,
         {Password},
         ZipResult::Success,
         {false, true}},
        {"streamed into memory",
         archive,
         QStringLiteral("medium.bin"),
         true,
         {Password},
         ZipResult::Success,
         {false, true}},
        {"streamed into a file",
         archive,
         QStringLiteral("large.bin"),
         true,
         {Password},
         ZipResult::Success,
         {false, true}},
        {"tested", archive, QString(), true, {Password}, ZipResult::Success, {false, true}},
        {"given up after it",
         archive,
         QStringLiteral("a.txt"),
         true,
         {},
         ZipResult::CorruptData,
         {false, true}},
        {"damaged, the same password again",
         damaged,
         QStringLiteral("a.txt"),
         false,
         {Password, Password},
         ZipResult::CorruptData,
         {false, true}},
        {"damaged and tested, the same password again",
         damaged,
         QString(),
         false,
         {Password, Password},
         ZipResult::CorruptData,
         {false, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The entry whose header check the wrong password must pass. For test() it is a.txt, the
        // first entry read.
        const QString first = c.entry.isEmpty() ? QStringLiteral("a.txt") : c.entry;
        RecordingEvents events;
        if (c.wrongFirst) {
            // One candidate passing only `first`'s check, so the wrong password is caught only
            // when that entry's data proves wrong.
            const std::vector<QString> wrong = wrongTraditionalPasswords(c.archive, 1, first);
            ASSERT_EQ(wrong.size(), 1u);
            events.passwordAnswers.push_back(wrong.front());
        }
        // The wrong candidate, if any, comes first, then the case's own answers in order.
        events.passwordAnswers.insert(events.passwordAnswers.end(), c.answers.begin(),
                                      c.answers.end());
        ZipReader reader;
        reader.setEvents(&events);
        ASSERT_EQ(reader.open(c.archive), ZipResult::Success);
        const QString out = tree.path(QStringLiteral("out"));
        // Emptied before every case, so filesUnder sees only this case's output.
        QDir(out).removeRecursively();
        if (c.entry.isEmpty()) {
            EXPECT_EQ(reader.test(), c.expected) << reader.errorText().toStdString();
        } else {
            EXPECT_EQ(reader.extract({c.entry}, {out, ZipReader::PathMode::KeepPaths, false}),
                      c.expected)
                << reader.errorText().toStdString();
            // Dereferenced only on success, where c.entry is one of the three files, so the
            // iterator is valid there.
            const auto file = std::find_if(files.begin(), files.end(),
                                           [&](const SampleFile &f) { return f.name == c.entry; });
            if (c.expected == ZipResult::Success)
                expectRestored(out, {*file});
            // On failure nothing may be in out, not even a part file of the entry.
            EXPECT_EQ(filesUnder(out),
                      c.expected == ZipResult::Success ? QStringList{c.entry} : QStringList())
                << "no part file is left";
        }
        EXPECT_EQ(events.passwordAskedAfterWrong, c.askedAfterWrong);
    }

    // The engine's check of what it wrote: the password is set and nobody answers the question;
    // the damaged first entry stays damage, and the others prove the password.
    RecordingEvents silent;
    ZipReader verifier;
    verifier.setEvents(&silent);
    // Set before open, with no answers queued, so every question the reader asks goes unanswered.
    verifier.setPassword(Password);
    ASSERT_EQ(verifier.open(damaged), ZipResult::Success);
    // a.txt is damaged. The two intact entries decrypt with the same password, so the failure is
    // CorruptData, not a password problem.
    EXPECT_EQ(verifier.test(), ZipResult::CorruptData);
    EXPECT_EQ(silent.failed, QStringList{QStringLiteral("a.txt")});
    // A single question, asked after a.txt's data came out wrong, and left unanswered.
    EXPECT_EQ(silent.passwordAskedAfterWrong, std::vector<bool>{true});
}

TEST(ZipReaderSafety, CraftedNamesAndLinksAreRefused)
{
    TempTree tree;
    const QString archive = tree.path(QStringLiteral("evil.zip"));
    // Five names that try to leave the folder or are malformed, and one plain ok.txt. There is
    // also a Unix symlink entry (create_system 3, mode 0o120777 in the high 16 bits), a name below
    // the planted trap link, and a file carrying setuid and setgid (06000) on 0755.
    const QString script = QStringLiteral(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for name in ['../x', '/etc/quorin-evil-x', 'a//b', 'ok/../../y', 'win\\..\\..\\z', 'ok.txt']:
        z.writestr(zipfile.ZipInfo(name), b'payload')
    link = zipfile.ZipInfo('link')
    link.create_system = 3
    link.external_attr = (0o120777 << 16)
    z.writestr(link, '../../outside')
    z.writestr(zipfile.ZipInfo('trap/evil.txt'), b'through a link')
    suid = zipfile.ZipInfo('suid')
    suid.create_system = 3
    suid.external_attr = (0o106755 << 16)
    z.writestr(suid, b'#!/bin/sh\n')
)");
    ASSERT_EQ(run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, archive},
                  tree.root()),
              0);
    // Extraction goes into box/out, so "../x" would land at box/x, which is checked below.
    const QString out = tree.folder(QStringLiteral("box/out"));
    // A link planted in the target folder must not lead the extraction outside.
    tree.folder(QStringLiteral("box/elsewhere"));
    // trap inside out points at box/elsewhere, so trap/evil.txt would be written there if links
    // were followed.
    ASSERT_TRUE(QFile::link(tree.path(QStringLiteral("box/elsewhere")),
                            QDir(out).filePath(QStringLiteral("trap"))));
    // An existing target that is a link is replaced as a link: the file it points at stays.
    const QString victim = tree.file(QStringLiteral("box/elsewhere/victim"), "untouched");
    // ok.txt starts as a link to victim. Restoring ok.txt must replace the link, not write into
    // victim.
    ASSERT_TRUE(QFile::link(victim, QDir(out).filePath(QStringLiteral("ok.txt"))));

    RecordingEvents events;
    ZipReader reader;
    reader.setEvents(&events);
    ASSERT_EQ(reader.open(archive), ZipResult::Success);
    // Both modes use the same reader and the same out folder, so the second run meets what the
    // first one restored.
    for (ZipReader::PathMode mode :
         {ZipReader::PathMode::KeepPaths, ZipReader::PathMode::Flatten}) {
        // Cleared per mode, so each comparison sees one run's reports only.
        events.failed.clear();
        events.failures.clear();
        EXPECT_EQ(reader.extract(reader.entryNames(), {out, mode, false}),
                  ZipResult::SomeFilesFailed);
        EXPECT_EQ(TempTree::read(QDir(out).filePath(QStringLiteral("ok.txt"))),
                  QByteArray("payload"));
        QStringList refused{QStringLiteral("../x"), QStringLiteral("/etc/quorin-evil-x"),
                            QStringLiteral("a//b"), QStringLiteral("ok/../../y"),
                            QStringLiteral("win\\..\\..\\z")};
        // Flatten puts trap/evil.txt as evil.txt directly in out, no longer below the link, so
        // only KeepPaths refuses it.
        if (mode == ZipReader::PathMode::KeepPaths)
            refused << QStringLiteral("trap/evil.txt");
        EXPECT_EQ(events.failed, refused);
        // Every failure in both runs must be UnsafeEntryName, not some other error.
        for (ZipResult r : events.failures)
            EXPECT_EQ(r, ZipResult::UnsafeEntryName);
    }
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/etc/quorin-evil-x")));
    EXPECT_FALSE(QFileInfo::exists(tree.path(QStringLiteral("box/x"))));
    EXPECT_FALSE(QFileInfo::exists(tree.path(QStringLiteral("y"))));
    // A link entry comes back as the same link; nothing was written through it.
    EXPECT_TRUE(QFileInfo(QDir(out).filePath(QStringLiteral("link"))).isSymLink());
    // readlink adds no terminating NUL, so the buffer is cut to the returned length. A -1 result
    // is clamped to an empty buffer.
    QByteArray linkTarget(256, '\0');
    linkTarget.resize(std::max<ssize_t>(
        0, ::readlink(QFile::encodeName(QDir(out).filePath(QStringLiteral("link"))).constData(),
                      linkTarget.data(), linkTarget.size())));
    EXPECT_EQ(linkTarget, QByteArray("../../outside"));
    EXPECT_EQ(TempTree::read(victim), QByteArray("untouched"));
    // ok.txt is now a regular file holding the payload, and victim still says "untouched".
    EXPECT_FALSE(QFileInfo(QDir(out).filePath(QStringLiteral("ok.txt"))).isSymLink());
    EXPECT_EQ(filesUnder(tree.path(QStringLiteral("box/elsewhere"))),
              QStringList{QStringLiteral("victim")});
    // The setuid and setgid bits of mode 06755 are dropped, leaving 0755.
    EXPECT_EQ(modeOf(QDir(out).filePath(QStringLiteral("suid"))), 0755)
        << "no setuid, setgid or sticky bit";
}

TEST(ZipReaderExtract, AbortMidFileKeepsTheExistingTarget)
{
    // Larger than a file restored from memory: it streams, with progress and abort as it goes.
    TempTree tree;
    // 12 MiB of pseudo-random bytes. They barely compress, so the entry stays large and is
    // streamed.
    const QByteArray big = pseudoRandom(12 * 1024 * 1024, 3);
    tree.file(QStringLiteral("src/big.bin"), big);
    const QString archive = tree.path(QStringLiteral("big.zip"));
    // "-mx1" gives a light Deflate compression.
    ASSERT_EQ(run(QStringLiteral("7zz"),
                  {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-mx1"), archive,
                   QStringLiteral("big.bin")},
                  tree.path(QStringLiteral("src"))),
              0);
    const QString out = tree.folder(QStringLiteral("out"));
    // The existing copy in the target must survive the abort.
    tree.file(QStringLiteral("out/big.bin"), "the copy already there");

    ZipReader reader;
    RecordingEvents events;
    // Aborts at the first report that is past the start and short of the end, so the stop comes
    // mid-file.
    events.onProgress = [&](const ZipProgress &p) {
        if (p.bytesProcessed > 0 && p.bytesProcessed < p.bytesTotal)
            reader.abort();
    };
    reader.setEvents(&events);
    ASSERT_EQ(reader.open(archive), ZipResult::Success);
    EXPECT_EQ(
        reader.extract({QStringLiteral("big.bin")}, {out, ZipReader::PathMode::KeepPaths, false}),
        ZipResult::Aborted);
    EXPECT_EQ(TempTree::read(QDir(out).filePath(QStringLiteral("big.bin"))),
              QByteArray("the copy already there"));
    EXPECT_EQ(filesUnder(out), QStringList{QStringLiteral("big.bin")});
    // No entry may be reported done when the run is aborted.
    EXPECT_TRUE(events.done.isEmpty());

    // The same reader extracts in full afterwards, and test() honours abort too.
    events.onProgress = nullptr;
    // The abort from the earlier run does not carry into this extract, which succeeds.
    EXPECT_EQ(
        reader.extract({QStringLiteral("big.bin")}, {out, ZipReader::PathMode::KeepPaths, false}),
        ZipResult::Success);
    EXPECT_EQ(TempTree::read(QDir(out).filePath(QStringLiteral("big.bin"))), big);
    // Aborts as soon as any bytes are counted, to show test() checks the abort too.
    events.onProgress = [&](const ZipProgress &p) {
        if (p.bytesProcessed > 0)
            reader.abort();
    };
    EXPECT_EQ(reader.test(), ZipResult::Aborted);
}

TEST(ZipReaderExtract, SkipExistingAndReplaceQuestion)
{
    TempTree tree;
    const QString archive = sevenZip(tree, QStringLiteral("r.zip"), {});
    const QString out = tree.path(QStringLiteral("out"));
    // Puts old copies of two of the four files back before each block.
    const auto seed = [&] {
        tree.file(QStringLiteral("out/a.txt"), "old a");
        tree.file(QStringLiteral("out/sub/deep/run.sh"), "old run");
    };
    const auto readOut = [&](const char *name) {
        return TempTree::read(QDir(out).filePath(QLatin1String(name)));
    };

    {
        seed();
        RecordingEvents events;
        ZipReader reader;
        reader.setEvents(&events);
        ASSERT_EQ(reader.open(archive), ZipResult::Success);
        // The third option is skip-existing. The two seeded files are skipped and the run reports
        // FilesSkipped.
        EXPECT_EQ(reader.extract(sampleNames(), {out, ZipReader::PathMode::KeepPaths, true}),
                  ZipResult::FilesSkipped);
        EXPECT_TRUE(events.replaceAsked.isEmpty()) << "skip-existing asks nothing";
        EXPECT_EQ(events.skipped,
                  (QStringList{QStringLiteral("a.txt"), QStringLiteral("sub/deep/run.sh")}));
        EXPECT_EQ(readOut("a.txt"), QByteArray("old a"));
        // A file that did not exist is still restored under skip-existing.
        EXPECT_EQ(readOut("sub/b.bin"), sampleFiles()[1].contents);
    }
    {
        // out still holds sub/b.bin and sub/empty from the first block, plus the reseeded pair.
        // Every entry now has an existing target, so the question is asked four times, in archive
        // order.
        seed();
        RecordingEvents events;
        // Answers yes only for sub/deep/run.sh; the other three are kept and count as skipped.
        events.replaceAnswer = [](const QString &name) {
            return name == QLatin1String("sub/deep/run.sh");
        };
        ZipReader reader;
        reader.setEvents(&events);
        ASSERT_EQ(reader.open(archive), ZipResult::Success);
        EXPECT_EQ(reader.extract(sampleNames(), {out, ZipReader::PathMode::KeepPaths, false}),
                  ZipResult::FilesSkipped);
        EXPECT_EQ(events.replaceAsked,
                  (QStringList{QStringLiteral("a.txt"), QStringLiteral("sub/b.bin"),
                               QStringLiteral("sub/deep/run.sh"), QStringLiteral("sub/empty")}));
        EXPECT_EQ(readOut("a.txt"), QByteArray("old a"));
        EXPECT_EQ(readOut("sub/deep/run.sh"), sampleFiles()[2].contents);
        // The replaced file gets the archived mode 0755, not the old file's mode.
        EXPECT_EQ(modeOf(QDir(out).filePath(QStringLiteral("sub/deep/run.sh"))), 0755);
    }
}

TEST(ZipReaderOpen, ArchivesBehindAPrefixOpenWithEitherOffsetConvention)
{
    // Both offset conventions are tried on the same kind of prefixed file.
    for (bool adjusted : {false, true}) {
        SCOPED_TRACE(adjusted ? "offsets from the file start" : "offsets from the zip start");
        TempTree tree;
        const QString archive =
            sevenZip(tree, QStringLiteral("plain.zip"), {QStringLiteral("-mm=Deflate")});
        const QString joined = tree.path(QStringLiteral("restore.run"));
        QFile out(joined);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // 70001 pseudo-random bytes in front. The archive's own offsets are now off by that amount
        // unless adjusted.
        out.write(pseudoRandom(70001, 9));
        out.write(TempTree::read(archive));
        out.close();
        // Info-ZIP's "-A" rewrites the offsets to count from the start of the file.
        if (adjusted) {
            ASSERT_EQ(run(QStringLiteral("zip"),
                          {QStringLiteral("-q"), QStringLiteral("-A"), joined}, tree.root()),
                      0);
        }
        ZipReader reader;
        ASSERT_EQ(reader.open(joined), ZipResult::Success) << reader.errorText().toStdString();
        EXPECT_EQ(reader.test(), ZipResult::Success);
        const QString target = tree.path(QStringLiteral("out"));
        EXPECT_EQ(reader.extract(sampleNames(), {target, ZipReader::PathMode::KeepPaths, false}),
                  ZipResult::Success);
        expectRestored(target, sampleFiles());
    }
}

TEST(ZipReaderOpen, NamesInCodePage437AndUtf8AndUnreadableMethods)
{
    TempTree tree;
    const QString archive = tree.path(QStringLiteral("names.zip"));
    // The first name is UTF-8, so zipfile marks it as such. The Dos subclass hands raw name bytes
    // without that mark. The third entry uses LZMA.
    const QString script = QStringLiteral(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr('caf\u00e9-\u65e5\u672c.txt', b'utf8')
    class Dos(zipfile.ZipInfo):
        def _encodeFilenameFlags(self):
            return b'caf\x82-\x9c.txt', self.flag_bits
    dos = Dos('x')
    dos.create_system = 0  # made on MS-DOS: its names are code page 437
    z.writestr(dos, b'cp437')
    z.writestr(zipfile.ZipInfo('lzma.txt'), b'lzma data ' * 50, compress_type=zipfile.ZIP_LZMA)
)");
    ASSERT_EQ(run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, archive},
                  tree.root()),
              0);
    ZipReader reader;
    RecordingEvents events;
    reader.setEvents(&events);
    ASSERT_EQ(reader.open(archive), ZipResult::Success);
    // Names come back in archive order. The DOS-made name is read as code page 437 because it has
    // no UTF-8 mark.
    EXPECT_EQ(reader.entryNames(),
              (QStringList{QString::fromUtf8("café-日本.txt"), QString::fromUtf8("café-£.txt"),
                           QStringLiteral("lzma.txt")}));
    const QString out = tree.path(QStringLiteral("out"));
    EXPECT_EQ(reader.extract(reader.entryNames(), {out, ZipReader::PathMode::KeepPaths, false}),
              ZipResult::SomeFilesFailed);
    // The code page 437 entry is written under its converted name.
    EXPECT_EQ(TempTree::read(QDir(out).filePath(QString::fromUtf8("café-£.txt"))),
              QByteArray("cp437"));
    EXPECT_EQ(events.failed, QStringList{QStringLiteral("lzma.txt")});
    // One failure, of kind UnsupportedFeature, for the LZMA entry. The other two are restored, so
    // the run reports SomeFilesFailed.
    EXPECT_EQ(events.failures, std::vector<ZipResult>{ZipResult::UnsupportedFeature});
    EXPECT_TRUE(reader.errorText().contains(QStringLiteral("LZMA")));
}

TEST(ZipReaderOpen, Zip64EndRecordsAlsoBehindAPrefix)
{
    TempTree tree;
    const QString archive = tree.path(QStringLiteral("many.zip"));
    // More than 65535 entries force the Zip64 end records; one entry carries Zip64 sizes.
    const QString script = QStringLiteral(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    with z.open('big/first.txt', 'w', force_zip64=True) as f:
        f.write(b'zip64 sized entry')
    for i in range(65540):
        z.writestr('f/%05d' % i, b'')
)");
    ASSERT_EQ(run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, archive},
                  tree.root()),
              0);
    const QString prefixed = tree.path(QStringLiteral("prefixed.run"));
    {
        QFile out(prefixed);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // 4097 pseudo-random bytes in front, with no offset adjustment.
        out.write(pseudoRandom(4097, 1));
        out.write(TempTree::read(archive));
    }
    // The plain and the prefixed file must both open, each with its own output folder.
    for (const QString &path : {archive, prefixed}) {
        SCOPED_TRACE(path.toStdString());
        ZipReader reader;
        ASSERT_EQ(reader.open(path), ZipResult::Success) << reader.errorText().toStdString();
        EXPECT_EQ(reader.entries().size(), 65541U);
        const QString target = tree.path(QFileInfo(path).fileName() + QStringLiteral("-out"));
        // Extracts the first entry, which carries the Zip64 sizes, and the very last one.
        EXPECT_EQ(reader.extract({QStringLiteral("big/first.txt"), QStringLiteral("f/65539")},
                                 {target, ZipReader::PathMode::KeepPaths, false}),
                  ZipResult::Success);
        EXPECT_EQ(TempTree::read(QDir(target).filePath(QStringLiteral("big/first.txt"))),
                  QByteArray("zip64 sized entry"));
        EXPECT_TRUE(QFileInfo::exists(QDir(target).filePath(QStringLiteral("f/65539"))));
    }
}

TEST(ZipReaderRoundTrip, StreamedTraditionalEntryChecksTheTimeByte)
{
    // Written from a pipe, the entry's sizes and CRC follow its data, so the encryption
    // header's check byte is taken from the time rather than the CRC.
    TempTree tree;
    const QString archive = tree.path(QStringLiteral("s.zip"));
    // "-" makes zip read stdin, which is fed the given bytes. The stored entry is named "-".
    ASSERT_EQ(
        run(QStringLiteral("zip"),
            {QStringLiteral("-q"), QStringLiteral("-P"), Password, archive, QStringLiteral("-")},
            tree.root(), QByteArray("streamed through a pipe\n")),
        0);
    ZipReader reader;
    // The password is set directly; no events object is involved.
    reader.setPassword(Password);
    ASSERT_EQ(reader.open(archive), ZipResult::Success);
    ASSERT_EQ(reader.entries().size(), 1U);
    // Bit 0x08 set: the sizes and CRC follow the data.
    EXPECT_TRUE(reader.entries()[0].flags & 0x08);
    const QString out = tree.path(QStringLiteral("out"));
    EXPECT_EQ(reader.extract({QStringLiteral("-")}, {out, ZipReader::PathMode::KeepPaths, false}),
              ZipResult::Success);
    EXPECT_EQ(TempTree::read(QDir(out).filePath(QStringLiteral("-"))),
              QByteArray("streamed through a pipe\n"));
}

TEST(ZipReaderDamage, RandomlyDamagedArchivesNeverYieldWrongFiles)
{
    // Whatever bytes are damaged, the reader must not crash, and every file it does
    // restore must be one of the originals, byte for byte.
    TempTree tree;
    // Traditional encryption over Deflate, so damage can hit the encryption header, the compressed
    // data or the directory.
    const QByteArray original =
        TempTree::read(sevenZip(tree, QStringLiteral("r.zip"),
                                {QStringLiteral("-mm=Deflate"), QStringLiteral("-mem=ZipCrypto"),
                                 QStringLiteral("-p") + Password}));
    // Every acceptable restored content. A file only has to match one of them, not the one its
    // name suggests.
    QSet<QByteArray> contents;
    for (const SampleFile &f : sampleFiles())
        contents.insert(f.contents);
    // A fixed-seed linear congruential generator, so every run damages the same bytes. Unsigned
    // arithmetic wraps at 2^32. From seed 12345 the first value is 13884438, so round 0 flips one
    // byte.
    unsigned seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245U + 12345U;
        return seed >> 8;
    };
    for (int round = 0; round < 150; ++round) {
        QByteArray damaged = original;
        // One to three flipped bytes per round.
        const int flips = 1 + static_cast<int>(next() % 3);
        // Half the rounds hit the central directory and end record (the last 600 bytes).
        for (int k = 0; k < flips; ++k) {
            // Odd rounds pick an offset within the last 600 bytes. Even rounds pick anywhere in
            // the file.
            const qsizetype at =
                round % 2 ? damaged.size() - 1 - static_cast<qsizetype>(next() % 600)
                          : static_cast<qsizetype>(next() % static_cast<unsigned>(damaged.size()));
            // XOR with a value from 1 to 255, never 0, so the chosen byte always changes.
            damaged[at] = static_cast<char>(damaged[at] ^ static_cast<char>(1 + next() % 255));
        }
        // Each round writes its own file and output folder, so results never mix between rounds.
        const QString path = tree.file(QStringLiteral("damaged-%1.zip").arg(round), damaged);
        const QString out = tree.path(QStringLiteral("out-%1").arg(round));
        ZipReader reader;
        reader.setPassword(Password);
        // An archive that no longer opens is fine. The test only judges what gets written.
        if (reader.open(path) != ZipResult::Success)
            continue;
        // The results of test and extract are ignored. Only what lands on disk is checked below.
        reader.test();
        reader.extract(reader.entryNames(), {out, ZipReader::PathMode::KeepPaths, false});
        // Whatever survived must hold one sample's exact bytes, and no ".part" name may remain.
        for (const QString &name : filesUnder(out)) {
            EXPECT_FALSE(name.contains(QLatin1String(".part"))) << "round " << round;
            EXPECT_TRUE(contents.contains(TempTree::read(QDir(out).filePath(name))))
                << "round " << round << ": " << name.toStdString();
        }
    }
}

// A folder on the way that is a link is followed only when it is the very link the caller
// found when it planned (the same device and inode); one that appeared or changed since is
// refused.
TEST(ZipReaderSafety, OnlyLinksNamedBeforehandAreFollowed)
{
    TempTree tree;
    const QString archive = tree.path(QStringLiteral("via.zip"));
    const QString script = QStringLiteral(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr(zipfile.ZipInfo('via/x.txt'), b'through the planned link')
)");
    ASSERT_EQ(run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, archive},
                  tree.root()),
              0);
    const QString out = tree.folder(QStringLiteral("out"));
    const QString elsewhere = tree.folder(QStringLiteral("elsewhere"));
    const QString via = QDir(out).filePath(QStringLiteral("via"));
    ASSERT_TRUE(QFile::link(elsewhere, via));
    // lstat gives the identity of the link itself, not of the folder it points at.
    const auto identity = [&] {
        struct stat info
        {
        };
        EXPECT_EQ(::lstat(QFile::encodeName(via).constData(), &info), 0);
        // A followed link is named by device and inode number, each widened to 64 bits.
        return ZipReader::FollowedLink{static_cast<std::uint64_t>(info.st_dev),
                                       static_cast<std::uint64_t>(info.st_ino)};
    };
    // Taken once, before any case runs. The third case compares against it after the link is
    // swapped.
    const ZipReader::FollowedLink planned = identity();
    // The link replaced by another one after the plan (made while the first still exists, so
    // it has an inode of its own).
    const auto replaced = [&] {
        const QString other = QDir(out).filePath(QStringLiteral("other"));
        EXPECT_TRUE(QFile::link(elsewhere, other));
        EXPECT_EQ(
            ::rename(QFile::encodeName(other).constData(), QFile::encodeName(via).constData()), 0);
    };

    struct Case
    {
        const char *what;
        std::function<void()> before;
        bool named;
        ZipResult result;
    };
    // The cases share the folders and run in order. The third one swaps the link after the second
    // has used it.
    const Case cases[] = {
        {"a link nobody named", [] {}, false, ZipResult::UnsafeEntryName},
        {"the link as planned", [] {}, true, ZipResult::Success},
        {"a link that took its place later", replaced, true, ZipResult::UnsafeEntryName},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the file from the previous case, so the existence check reflects this case only.
        QFile::remove(QDir(elsewhere).filePath(QStringLiteral("x.txt")));
        c.before();
        ZipReader reader;
        ASSERT_EQ(reader.open(archive), ZipResult::Success);
        // Names the link at path `via` with its planned identity. Without this call no link on the
        // way may be followed.
        if (c.named)
            reader.setFollowedLinks({{via, planned}});
        EXPECT_EQ(reader.extract({QStringLiteral("via/x.txt")},
                                 {out, ZipReader::PathMode::KeepPaths, false}),
                  c.result);
        // The file appears in elsewhere only when following the link is allowed.
        EXPECT_EQ(QFileInfo::exists(QDir(elsewhere).filePath(QStringLiteral("x.txt"))),
                  c.result == ZipResult::Success);
        // The link is never replaced by a real folder, whatever the case.
        EXPECT_TRUE(QFileInfo(via).isSymLink());
    }
}

// A pipe (anything but a regular file) where the archive or a part should be: refused at once,
// never waited on, and never asked for as a missing part. Every reader of archives (the
// restore, the engine's verify, the self-restoring stub) opens them this way.
TEST(ZipReaderSets, PipeInPlaceOfTheArchiveOrAPartIsRefusedWithoutWaiting)
{
    struct Case
    {
        const char *what;
        const char *pipe; // which file of the set ("set.zip" or "set.z01") becomes a pipe
        ZipResult result;
    };
    // With the archive itself a pipe, open fails. With set.z01 a pipe, only the entries stored
    // there fail.
    for (const Case &c : {Case{"archive", "set.zip", ZipResult::NotARegularFile},
                          // the files of the other parts are restored
                          Case{"first part", "set.z01", ZipResult::SomeFilesFailed}}) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        writeSamples(tree.path(QStringLiteral("src")), sampleFiles());
        const QString archive = tree.path(QStringLiteral("set.zip"));
        QStringList args{QStringLiteral("-q"), QStringLiteral("-0"), QStringLiteral("-s"),
                         QStringLiteral("64k"), archive};
        ASSERT_EQ(
            run(QStringLiteral("zip"), args + sampleNames(), tree.path(QStringLiteral("src"))), 0);
        const QString pipe = tree.path(QString::fromLatin1(c.pipe));
        // The real file is removed first, so mkfifo can create the pipe under the same name.
        ASSERT_TRUE(QFile::remove(pipe));
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

        // Counts questions and answers yes to the first two only, so a pipe mistaken for a missing
        // part would show up in the count.
        struct Asked : ZipReaderEvents
        {
            int disks = 0;
            bool insertDisk(int, const QString &) override { return ++disks < 3; }
        } asked;
        ZipReader reader;
        reader.setEvents(&asked);
        // Runs on its own thread, so a reader blocked opening the pipe cannot hang the test
        // thread.
        auto outcome = std::async(std::launch::async, [&] {
            ZipResult result = reader.open(archive);
            if (result == ZipResult::Success)
                result =
                    reader.extract(reader.entryNames(), {tree.path(QStringLiteral("out")),
                                                         ZipReader::PathMode::KeepPaths, false});
            return result;
        });
        if (outcome.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            // Lets the blocked open end so the test reports instead of hanging.
            const int fd =
                ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
            ADD_FAILURE() << "the reader waits on the pipe";
        }
        // get() waits for the thread, which has finished or been released by the write-side open.
        EXPECT_EQ(outcome.get(), c.result);
        // The error text must name the path of the pipe.
        EXPECT_TRUE(reader.errorText().contains(pipe)) << reader.errorText().toStdString();
        EXPECT_EQ(asked.disks, 0) << "a pipe is no missing part";
    }
}

namespace {

// Writes an archive with Python's zipfile: DOS dates only, the given Unix modes (none where
// mode is 0), each file holding its own name.
void pythonArchive(const QString &archive, const QList<std::pair<QString, int>> &modes,
                   const QList<std::pair<QString, QString>> &dates = {})
{
    // zipfile's ZipInfo stores the given date and time only. A mode of 0 leaves create_system at 0
    // and no Unix mode is stored.
    QString script = QStringLiteral("import sys, zipfile\n"
                                    "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                                    "def add(name, mode, when):\n"
                                    "    i = zipfile.ZipInfo(name, when)\n"
                                    "    i.compress_type = zipfile.ZIP_DEFLATED\n"
                                    "    if mode:\n"
                                    "        i.create_system = 3\n"
                                    "        i.external_attr = (0o100000 | mode) << 16\n"
                                    "    else:\n"
                                    "        i.create_system = 0\n"
                                    "    z.writestr(i, name)\n");
    // arg(mode, 0, 8) writes the mode in octal: 0644 becomes "0o644". Mode 0 becomes "0o0", which
    // Python treats as false, so that file gets no Unix mode.
    for (const auto &[name, mode] : modes)
        script +=
            QStringLiteral("add('%1', 0o%2, (2024, 5, 6, 7, 8, 10))\n").arg(name).arg(mode, 0, 8);
    // Dated entries all get 0644. `when` is the six-number tuple given as text.
    for (const auto &[name, when] : dates)
        script += QStringLiteral("add('%1', 0o644, (%2))\n").arg(name, when);
    script += QStringLiteral("z.close()\n");
    // Runs python3 from PATH with an empty working folder; the archive path is absolute.
    ASSERT_EQ(run(QStringLiteral("python3"), {QStringLiteral("-c"), script, archive}, QString()),
              0);
}

// Gives a folder the default ACL "user::rwx, group::---, other::---": files made in it get
// no permissions for group and others, whatever mode they are made with.
bool giveDefaultAcl(const QString &folder)
{
    // One 8-byte entry: tag, permission bits, id.
    struct Entry
    {
        std::uint16_t tag;
        std::uint16_t permissions;
        std::uint32_t id;
    };
    // A 4-byte version followed by three 8-byte entries: 28 bytes with no padding, the size
    // written by setxattr below.
    struct Acl
    {
        std::uint32_t version = 2;
        Entry entries[3] = {{0x01, 07, 0xFFFFFFFF}, {0x04, 0, 0xFFFFFFFF}, {0x20, 0, 0xFFFFFFFF}};
    } acl;
    // Flags 0 create the attribute or replace it. The result is true only when setxattr succeeds.
    return ::setxattr(QFile::encodeName(folder).constData(), "system.posix_acl_default", &acl,
                      sizeof acl, 0) == 0;
}

// The process's umask for one scope.
class UmaskFor
{
public:
    // umask returns the previous mask, which is kept for the destructor.
    explicit UmaskFor(mode_t mask) : m_old(::umask(mask)) {}
    ~UmaskFor() { ::umask(m_old); }
    // Copying is deleted, so the old mask is restored exactly once.
    UmaskFor(const UmaskFor &) = delete;
    UmaskFor &operator=(const UmaskFor &) = delete;

private:
    mode_t m_old;
};

} // namespace

// Files are made with their final mode where that gives the same result as setting it after:
// the mode the archive holds, exactly, whatever the umask takes away from new files and
// whatever default ACL the folder passes on; without one, 0666 less the umask.
TEST(ZipReaderModes, ArchivedModesAreExactWhateverTheUmaskAndDefaultAcl)
{
    TempTree tree;
    // The archived modes cover group-writable, private, executable, read-only and world-open, plus
    // one file with no mode at all.
    const QList<std::pair<QString, int>> modes = {
        {QStringLiteral("rw-all"), 0666},  {QStringLiteral("usual"), 0644},
        {QStringLiteral("private"), 0600}, {QStringLiteral("run"), 0755},
        {QStringLiteral("open"), 0777},    {QStringLiteral("read-only"), 0444},
        {QStringLiteral("group"), 0660},   {QStringLiteral("none"), 0},
    };
    const QString archive = tree.path(QStringLiteral("modes.zip"));
    pythonArchive(archive, modes);

    struct Place
    {
        const char *what;
        mode_t umask;
        bool defaultAcl;
    };
    const Place places[] = {
        {"umask 022", 022, false},
        {"umask 077", 077, false},
        {"umask 0", 0, false},
        {"umask 022, a default ACL that gives group and others nothing", 022, true}};
    // Numbers the output folders, so every place gets a fresh one.
    int n = 0;
    for (const Place &place : places) {
        SCOPED_TRACE(place.what);
        const QString out = tree.folder(QStringLiteral("out%1").arg(++n));
        // If setxattr fails, the place is reported as a failure and skipped.
        if (place.defaultAcl && !giveDefaultAcl(out)) {
            ADD_FAILURE() << "no default ACL can be set in " << out.toStdString();
            continue;
        }
        // Set after the folder exists, for this extraction only, and restored at the end of each
        // pass.
        const UmaskFor mask(place.umask);
        ZipReader reader;
        ASSERT_EQ(reader.open(archive), ZipResult::Success);
        ASSERT_EQ(reader.extract(reader.entryNames(), {out, ZipReader::PathMode::KeepPaths, false}),
                  ZipResult::Success)
            << reader.errorText().toStdString();
        for (const auto &[name, mode] : modes) {
            SCOPED_TRACE(name.toStdString());
            const QString path = QDir(out).filePath(name);
            EXPECT_EQ(TempTree::read(path), name.toUtf8());
            // Archived modes must come back exactly, with or without the default ACL. The modeless
            // file gets 0666 less the umask: 022 gives 0644, 077 gives 0600, and 0 gives 0666.
            const int expected = mode != 0 ? mode : static_cast<int>(0666 & ~place.umask);
            EXPECT_EQ(modeOf(path), expected);
        }
    }
}

// DOS dates are local wall times: each means the moment QDateTime gives it in the zone of the
// process, on both sides of the zone's clock changes (a missing and a doubled hour) and of
// 2038, and a zone changed between two archives is the one the second is read in.
TEST(ZipReaderTimes, DosDatesFollowTheZoneAcrossItsChangesAnd2038)
{
    TempTree tree;
    const QList<std::pair<QString, QString>> dates = {
        {QStringLiteral("winter"), QStringLiteral("2026, 1, 15, 12, 0, 0")},
        {QStringLiteral("before-spring"), QStringLiteral("2026, 3, 29, 1, 59, 58")},
        {QStringLiteral("missing-hour"), QStringLiteral("2026, 3, 29, 2, 30, 0")},
        {QStringLiteral("after-spring"), QStringLiteral("2026, 3, 29, 3, 0, 0")},
        {QStringLiteral("doubled-hour"), QStringLiteral("2026, 10, 25, 2, 30, 0")},
        {QStringLiteral("after-fall"), QStringLiteral("2026, 10, 25, 3, 0, 0")},
        {QStringLiteral("day-after"), QStringLiteral("2026, 10, 26, 2, 30, 0")},
        {QStringLiteral("past-2038"), QStringLiteral("2038, 1, 19, 4, 14, 8")},
        {QStringLiteral("summer-2038"), QStringLiteral("2038, 3, 28, 3, 0, 0")},
        {QStringLiteral("far"), QStringLiteral("2100, 7, 1, 12, 0, 0")},
    };
    const QString archive = tree.path(QStringLiteral("dates.zip"));
    // Dates only, no modes, so every entry gets 0644 and the archive order matches `dates`.
    pythonArchive(archive, {}, dates);

    // Known moments: Berlin's clock goes forward at 01:00 UTC on 2026-03-29.
    const QHash<QString, qint64> berlin = {{QStringLiteral("winter"), 1768474800},
                                           {QStringLiteral("before-spring"), 1774745998},
                                           {QStringLiteral("after-spring"), 1774746000},
                                           {QStringLiteral("past-2038"), 2147483648},
                                           {QStringLiteral("summer-2038"), 2153350800}};
    int n = 0;
    for (const char *zone : {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "UTC"}) {
        SCOPED_TRACE(zone);
        // Set without telling the C library: the reader reads the zone afresh for each archive.
        const quorin::test::ZoneFor restore("UTC");
        ::setenv("TZ", zone, 1);
        // Made after TZ is set, so this reader meets the zone the loop just chose.
        ZipReader reader;
        ASSERT_EQ(reader.open(archive), ZipResult::Success);
        const QString out = tree.folder(QStringLiteral("dates%1").arg(++n));
        ASSERT_EQ(reader.extract(reader.entryNames(), {out, ZipReader::PathMode::KeepPaths, false}),
                  ZipResult::Success);
        ::tzset();
        for (const ZipEntryInfo &entry : reader.entries()) {
            SCOPED_TRACE(entry.name.toStdString());
            // The entry's index within entries() picks its row in `dates`. This holds because both
            // list the entries in the order the script added them.
            const auto when =
                dates[static_cast<qsizetype>(&entry - &reader.entries()[0])].second.split(
                    QStringLiteral(", "));
            // QDateTime in the process zone gives the expected moment for zones without a fixed
            // value.
            const QDateTime local(QDate(when[0].toInt(), when[1].toInt(), when[2].toInt()),
                                  QTime(when[3].toInt(), when[4].toInt(), when[5].toInt()));
            // Berlin entries with a known moment use it. Every other case trusts QDateTime's own
            // conversion of the wall time.
            const qint64 expected =
                QLatin1String(zone) == QLatin1String("Europe/Berlin") && berlin.contains(entry.name)
                    ? berlin.value(entry.name)
                    : local.toSecsSinceEpoch();
            // A wall time the zone skips (in Berlin) names no moment, as for QDateTime: the file
            // keeps the time it was made at.
            const bool missing = entry.name.startsWith(QLatin1String("missing")) &&
                                 QLatin1String(zone) == QLatin1String("Europe/Berlin");
            // Only the skipped wall time, and only in Berlin, is expected to be invalid.
            EXPECT_EQ(local.isValid(), !missing);
            EXPECT_EQ(entry.modified.isValid(), !missing);
            if (missing)
                continue;
            // The entry's time, QDateTime's conversion and the restored file's time must all
            // agree.
            EXPECT_EQ(entry.modified.toSecsSinceEpoch(), expected);
            EXPECT_EQ(local.toSecsSinceEpoch(), expected);
            EXPECT_EQ(QFileInfo(QDir(out).filePath(entry.name)).lastModified().toSecsSinceEpoch(),
                      expected);
            // Shown in local time: the archive's wall time again.
            EXPECT_EQ(entry.modified.toLocalTime().time(), local.time());
        }
    }
}

TEST(ZipReaderSafety, PathsBeyondPathMaxAreRestoredAndNeverThroughALink)
{
    // 40 folders of 120 bytes: every target lies beyond what the kernel takes as one path.
    TempTree tree;
    QList<QByteArray> folders;
    // Each folder name is 118 copies of one letter plus two digits, 120 bytes in all: level 0
    // gives 118 'a' and "10", level 26 gives 'a' again with "36". Joined, they make 40 × 120 + 39
    // = 4839 bytes, past Linux's PATH_MAX of 4096.
    for (int level = 0; level < 40; ++level)
        folders << QByteArray(118, 'a' + level % 26) + QByteArray::number(level + 10);
    const QByteArray deep = folders.join('/');
    const QString archive = tree.path(QStringLiteral("deep.zip"));
    // The folder entry carries mode 0o40750, the DOS folder attribute 0x10 and its own time. Below
    // it go a 10240-byte file, a link to it, an empty folder and a name below the planted trap.
    const QString script = QStringLiteral(R"(
import sys, zipfile
deep = sys.argv[2]
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    folder = zipfile.ZipInfo(deep + '/', (2020, 1, 2, 3, 4, 6))
    folder.create_system = 3
    folder.external_attr = (0o40750 << 16) | 0x10
    z.writestr(folder, b'')
    z.writestr(zipfile.ZipInfo(deep + '/deep.txt'), bytes(range(256)) * 40)
    link = zipfile.ZipInfo(deep + '/link')
    link.create_system = 3
    link.external_attr = (0o120777 << 16)
    z.writestr(link, 'deep.txt')
    z.writestr(zipfile.ZipInfo(deep + '/empty/'), b'')
    z.writestr(zipfile.ZipInfo(deep + '/trap/evil.txt'), b'through a link')
)");
    ASSERT_EQ(run(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral("-c"), script, archive, QString::fromLatin1(deep)}, tree.root()),
              0);
    // The folders are there already, and at the bottom a link planted to lead elsewhere.
    const QString out = tree.folder(QStringLiteral("out"));
    const QString elsewhere = tree.folder(QStringLiteral("elsewhere"));
    // Walks down one folder at a time with openat, so no single path reaches the limit. mkdirat
    // errors are ignored when a folder exists. A failed step passes -1 on, so the result is then
    // -1.
    const auto openDeep = [&]() {
        int fd = ::open(QFile::encodeName(out).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (const QByteArray &name : folders) {
            ::mkdirat(fd, name.constData(), 0755);
            const int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = next;
        }
        return fd;
    };
    int fd = openDeep();
    ASSERT_GE(fd, 0);
    // The link is planted at the bottom, where trap/evil.txt would be written through it.
    ASSERT_EQ(::symlinkat(QFile::encodeName(elsewhere).constData(), fd, "trap"), 0);
    ::close(fd);

    RecordingEvents events;
    ZipReader reader;
    reader.setEvents(&events);
    ASSERT_EQ(reader.open(archive), ZipResult::Success);
    // Given only the folder: the other options take their defaults.
    EXPECT_EQ(reader.extract(reader.entryNames(), {out}), ZipResult::SomeFilesFailed);
    // Only the name below the planted link fails; every other entry is restored despite the depth.
    EXPECT_EQ(events.failed, QStringList{QString::fromLatin1(deep + "/trap/evil.txt")});
    ASSERT_EQ(events.failures.size(), 1u);
    EXPECT_EQ(events.failures[0], ZipResult::UnsafeEntryName);
    EXPECT_TRUE(QDir(elsewhere).isEmpty());

    // What the kernel finds at the bottom, reached a folder at a time.
    fd = openDeep();
    ASSERT_GE(fd, 0);
    const int file = ::openat(fd, "deep.txt", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    // 20000 bytes holds the 10240 expected in a single read.
    QByteArray contents(20000, '\0');
    contents.resize(std::max<ssize_t>(0, ::read(file, contents.data(), contents.size())));
    ::close(file);
    QByteArray expected;
    for (int i = 0; i < 256; ++i)
        expected += static_cast<char>(i);
    EXPECT_EQ(contents, expected.repeated(40));
    char target[32] = {};
    // Returns 8, the length of "deep.txt". The zeroed buffer supplies the terminator for STREQ.
    EXPECT_EQ(::readlinkat(fd, "link", target, sizeof target), 8);
    EXPECT_STREQ(target, "deep.txt");
    struct stat info
    {
    };
    // AT_SYMLINK_NOFOLLOW, so the check sees a real folder and not a link named "empty".
    EXPECT_EQ(::fstatat(fd, "empty", &info, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The folder entry's mode and time, given once its files were in.
    ASSERT_EQ(::fstat(fd, &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0750u);
    // Formatted in local time, the same way its DOS wall time was written.
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec).toString(Qt::ISODate),
              QStringLiteral("2020-01-02T03:04:06"));
    ::close(fd);
}

// The writing threads get files in batches: a file waited for is handed over with those held
// back before it, and files held back when the run is cancelled are dropped, never written.
TEST(ZipReaderExtract, FilesHeldForABatchAreWrittenWhenWaitedForAndDroppedOnCancel)
{
    TempTree tree;
    const QString folder = tree.folder(QStringLiteral("out"));
    // Each file holds its own name as data, mode 0640 with modeOnCreation set, so its content and
    // mode can be checked after writing.
    const auto fileNamed = [&](const QString &name) {
        auto file = std::make_shared<ZipRestoredFile>();
        file->folder = folder;
        file->fileName = name;
        file->target = QDir(folder).filePath(name);
        file->mode = 0640;
        file->modeOnCreation = true;
        file->data = name.toUtf8();
        return file;
    };
    {
        ZipRestoredFilePool pool(2);
        const auto first = fileNamed(QStringLiteral("first"));
        const auto second = fileNamed(QStringLiteral("second"));
        // Submitted without waiting, so both files may still be held for a batch.
        pool.submit(first, 5);
        pool.submit(second, 6);
        // Waits on another thread, so a wait that never ends cannot hang the test.
        auto waited = std::async(std::launch::async, [&] { pool.waitFor(*second); });
        if (waited.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            // Cancel ends the wait before the test stops.
            pool.cancel(); // lets the wait end
            FAIL() << "a file waited for was never handed over";
        }
        // The first file, submitted earlier, must also be written by now.
        pool.waitFor(*first);
        for (const auto &file : {first, second}) {
            EXPECT_EQ(file->result, ZipResult::Success) << file->reason.toStdString();
            EXPECT_EQ(TempTree::read(file->target), file->fileName.toUtf8());
            EXPECT_EQ(modeOf(file->target), 0640);
        }
    }
    {
        ZipRestoredFilePool pool(2);
        const auto dropped = fileNamed(QStringLiteral("dropped"));
        // Cancelled straight after submit: the held file is dropped with Aborted and never reaches
        // the disk.
        pool.submit(dropped, 7);
        pool.cancel();
        EXPECT_TRUE(pool.isDone(*dropped));
        EXPECT_EQ(dropped->result, ZipResult::Aborted);
    }
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("dropped"))));
    // Counts hidden names too, so a leftover temporary file would push the count past first and
    // second.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// Files of a few MiB are decoded and checked by the writing threads, several at once, between
// small ones: every method and encryption comes back whole and in archive order, and a damaged
// one fails alone, its older copy kept.
TEST(ZipReaderExtract, FilesOfSeveralMiBAreDecodedBesideEachOther)
{
    QByteArray text;
    // Grows until the text reaches 3 MiB; m3.txt reuses its first 2 MiB plus 17 bytes.
    for (int i = 0; text.size() < 3 * 1024 * 1024; ++i)
        text += "line " + QByteArray::number(i) + " of a larger text file\n";
    const QDateTime when(QDate(2023, 6, 1), QTime(8, 0, 0));
    // Several-MiB files alternate with small ones, each file with its own mode, so order and modes
    // are both checked.
    const std::vector<SampleFile> files = {
        {QStringLiteral("m1.txt"), text, when, 0644},
        {QStringLiteral("s1.txt"), QByteArray("small one"), when, 0600},
        {QStringLiteral("m2.bin"), pseudoRandom(5 * 1024 * 1024, 11), when, 0640},
        {QStringLiteral("m3.txt"), text.left(2 * 1024 * 1024 + 17), when, 0644},
        {QStringLiteral("s2.bin"), pseudoRandom(4000, 12), when, 0644},
        {QStringLiteral("m4.bin"), pseudoRandom(7 * 1024 * 1024, 13), when, 0644},
    };
    QStringList names;
    for (const SampleFile &f : files)
        names << f.name;
    struct Case
    {
        const char *label;
        QStringList switches;
    };
    const Case cases[] = {
        {"deflate", {QStringLiteral("-mm=Deflate")}},
        {"stored, AES",
         {QStringLiteral("-mm=Copy"), QStringLiteral("-mem=AES256"),
          QStringLiteral("-p") + Password}},
        {"deflate, traditional",
         {QStringLiteral("-mm=Deflate"), QStringLiteral("-mem=ZipCrypto"),
          QStringLiteral("-p") + Password}},
        {"bzip2", {QStringLiteral("-mm=BZip2")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        TempTree tree;
        writeSamples(tree.path(QStringLiteral("src")), files);
        const QString archive = tree.path(QStringLiteral("m.zip"));
        QStringList args{QStringLiteral("a"), QStringLiteral("-tzip"), archive};
        ASSERT_EQ(
            run(QStringLiteral("7zz"), args + c.switches + names, tree.path(QStringLiteral("src"))),
            0);
        // A fresh reader extracts every file below folder: the result and the archive's entries.
        const auto extractInto = [&](const QString &folder, RecordingEvents &events) {
            events.passwordAnswers = {Password};
            ZipReader reader;
            reader.setEvents(&events);
            EXPECT_EQ(reader.open(archive), ZipResult::Success);
            const ZipResult result =
                reader.extract(names, {folder, ZipReader::PathMode::KeepPaths, false});
            // Returns the entries along with the result, so the caller can compute offsets after
            // the reader is gone.
            return std::make_pair(result, reader.entries());
        };
        const QString out = tree.path(QStringLiteral("out"));
        RecordingEvents events;
        const auto [result, entries] = extractInto(out, events);
        ASSERT_EQ(result, ZipResult::Success);
        expectRestored(out, files);
        QStringList archiveOrder;
        for (const ZipEntryInfo &e : entries)
            archiveOrder << e.name;
        ASSERT_EQ(events.done.size(), archiveOrder.size());
        // One done report per entry, in archive order. endsWith allows the report to carry a
        // longer path.
        for (qsizetype i = 0; i < archiveOrder.size(); ++i)
            EXPECT_TRUE(events.done[i].endsWith(archiveOrder[i])) << events.done[i].toStdString();
        ASSERT_FALSE(events.progressReports.empty());
        EXPECT_EQ(events.progressReports.back().bytesProcessed,
                  events.progressReports.back().bytesTotal);

        // A byte flipped amid m2.bin: that file fails, its older copy stays, the rest comes back.
        qint64 middle = -1;
        for (const ZipEntryInfo &e : entries)
            if (e.name == QStringLiteral("m2.bin"))
                middle = static_cast<qint64>(e.localHeaderOffset + e.compressedSize / 2);
        ASSERT_GT(middle, 0);
        flipByte(archive, middle);
        const QString again = tree.path(QStringLiteral("again"));
        tree.file(QStringLiteral("again/m2.bin"), "older copy");
        RecordingEvents second;
        EXPECT_EQ(extractInto(again, second).first, ZipResult::SomeFilesFailed);
        EXPECT_EQ(second.failed, QStringList{QStringLiteral("m2.bin")});
        EXPECT_EQ(TempTree::read(QDir(again).filePath(QStringLiteral("m2.bin"))),
                  QByteArray("older copy"));
        std::vector<SampleFile> others = files;
        // Index 2 is m2.bin, the damaged file; every other file must come back whole.
        others.erase(others.begin() + 2);
        expectRestored(again, others);
        // Six names and no extras: the failed file left no temporary file beside its older copy.
        EXPECT_EQ(filesUnder(again).size(), names.size()) << "no temporary file may stay behind";
    }
}

namespace {

struct CraftedEntry
{
    QString name;
    QByteArray data;   // a link's target for a link
    bool link = false; // else a file, or a folder for a name ending in "/"
    // Even seconds, because DOS times store seconds in two-second steps.
    QString modified = QStringLiteral("2010-05-06T07:08:10"); // local time, even seconds
};

// A zip archive of exactly these entries, in this order, written by Python's zipfile.
void craftZip(const TempTree &tree, const QString &path, const QList<CraftedEntry> &entries)
{
    // All entries travel as one compact JSON argument to the script.
    QJsonArray list;
    for (const CraftedEntry &e : entries)
        list.append(QJsonObject{{QStringLiteral("name"), e.name},
                                {QStringLiteral("data"), QString::fromUtf8(e.data)},
                                {QStringLiteral("link"), e.link},
                                {QStringLiteral("modified"), e.modified}});
    // A link gets mode 0o120777, a name ending in "/" gets 0o40755 and the DOS folder attribute,
    // and any other name gets 0o100644.
    const QString script = QStringLiteral(R"(
import datetime, json, sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for e in json.loads(sys.argv[2]):
        moment = datetime.datetime.fromisoformat(e['modified'])
        info = zipfile.ZipInfo(e['name'], moment.timetuple()[:6])
        info.create_system = 3
        folder = e['name'].endswith('/')
        mode = 0o120777 if e['link'] else 0o40755 if folder else 0o100644
        info.external_attr = (mode << 16) | (0x10 if folder else 0)
        z.writestr(info, e['data'])
)");
    ASSERT_EQ(run(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral("-c"), script, path,
                   QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))},
                  tree.root()),
              0);
}

// The modification time of the name itself (a link's own), in local time.
std::string ownTime(const QString &path)
{
    struct stat info
    {
    };
    // lstat reads the name itself, so a link's own time is seen; an absent name gives "missing".
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return "missing";
    // Whole seconds in local time as ISO text, the same form as the expected strings.
    return QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec).toString(Qt::ISODate).toStdString();
}

QStringList everythingBelow(const QString &root)
{
    QStringList names;
    // Lists every kind of name, links and hidden ones included. QDirIterator does not descend
    // through folder links unless told to, so names beyond a link never show up.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(root).relativeFilePath(it.next());
    names.sort();
    return names;
}

} // namespace

// A link entry's time is given to the link itself, never through it: the file it names keeps
// its own time, whether the same set restored it or it lies outside the folder, and a link whose
// target is missing gets its time as well.
TEST(ZipReaderSafety, ALinkTakesItsTimeAndWhatItNamesKeepsItsOwn)
{
    TempTree tree;
    const QString outsideFile = tree.file(QStringLiteral("outside/kept.txt"), "outside");
    // Access and modification time both set to 1300000000 seconds. A changed time would reveal a
    // time set through a link.
    const timespec kept[2] = {{1'300'000'000, 0}, {1'300'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(outsideFile).constData(), kept, 0), 0);
    const QString archive = tree.path(QStringLiteral("links.zip"));
    // A plain file with the default time, then links that are relative, absolute to the outside
    // file, and pointing nowhere, each with its own time.
    craftZip(
        tree, archive,
        {{QStringLiteral("file.txt"), "in the set"},
         {QStringLiteral("rel"), "file.txt", true, QStringLiteral("2001-02-03T04:05:06")},
         {QStringLiteral("abs"), outsideFile.toUtf8(), true, QStringLiteral("2002-03-04T05:06:08")},
         {QStringLiteral("dangling"), "nowhere/missing", true,
          QStringLiteral("2003-04-05T06:07:10")}});

    RecordingEvents events;
    ZipReader reader;
    reader.setEvents(&events);
    ASSERT_EQ(reader.open(archive), ZipResult::Success);
    const QString out = tree.path(QStringLiteral("out"));
    ASSERT_EQ(reader.extract(reader.entryNames(), {out}), ZipResult::Success)
        << reader.errorText().toStdString();

    struct Expected
    {
        QString path;
        QString time;
    };
    const Expected expected[] = {
        {QDir(out).filePath(QStringLiteral("file.txt")), QStringLiteral("2010-05-06T07:08:10")},
        {QDir(out).filePath(QStringLiteral("rel")), QStringLiteral("2001-02-03T04:05:06")},
        {QDir(out).filePath(QStringLiteral("abs")), QStringLiteral("2002-03-04T05:06:08")},
        {QDir(out).filePath(QStringLiteral("dangling")), QStringLiteral("2003-04-05T06:07:10")},
        {outsideFile, QDateTime::fromSecsSinceEpoch(1'300'000'000).toString(Qt::ISODate)},
    };
    for (const Expected &e : expected)
        EXPECT_EQ(ownTime(e.path), e.time.toStdString()) << e.path.toStdString();
    EXPECT_TRUE(QFileInfo(QDir(out).filePath(QStringLiteral("rel"))).isSymLink());
    EXPECT_EQ(TempTree::read(outsideFile), QByteArray("outside"));
}

// A set that holds a name below one of its own link entries is damaged: it restores nothing,
// whatever the order of its entries and whichever of its names are asked for, and nothing is
// written through the link.
TEST(ZipReaderSafety, ANameBelowALinkOfTheSameSetRestoresNothing)
{
    TempTree tree;
    const QString outside = tree.folder(QStringLiteral("outside"));
    const CraftedEntry fine{QStringLiteral("fine.txt"), "fine"};
    const CraftedEntry link{QStringLiteral("d/link"), outside.toUtf8(), true};
    const CraftedEntry below{QStringLiteral("d/link/evil.txt"), "through the link"};
    struct Case
    {
        const char *what;
        QList<CraftedEntry> entries;
        QStringList asked; // empty: every name
        QString name;      // the name below the link
    };
    // The link first or last, a name deeper below it, a folder entry of the link's own name, and
    // only the plain file asked for.
    const Case cases[] = {
        {"the link first", {fine, link, below}, {}, below.name},
        {"the name below it first", {fine, below, link}, {}, below.name},
        {"a name further below",
         {fine, link, {QStringLiteral("d/link/x/y.txt"), "deeper"}},
         {},
         QStringLiteral("d/link/x/y.txt")},
        {"a folder of the link's name",
         {fine, link, {QStringLiteral("d/link/"), ""}},
         {},
         QStringLiteral("d/link/")},
        {"only the plain file asked for", {fine, link, below}, {fine.name}, below.name},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString archive = tree.path(QStringLiteral("set%1.zip").arg(++n));
        craftZip(tree, archive, c.entries);
        RecordingEvents events;
        ZipReader reader;
        reader.setEvents(&events);
        ASSERT_EQ(reader.open(archive), ZipResult::Success);
        const QString out = tree.path(QStringLiteral("out%1").arg(n));
        // The set is refused even when only fine.txt is asked for.
        EXPECT_EQ(reader.extract(c.asked.isEmpty() ? reader.entryNames() : c.asked, {out}),
                  ZipResult::CorruptData);
        // The error text names both the name below and the link.
        EXPECT_EQ(reader.errorText(),
                  QStringLiteral("The backup set is damaged: %1 lies below its link d/link.")
                      .arg(c.name));
        // Nothing at all is restored, not even fine.txt.
        EXPECT_EQ(everythingBelow(out), QStringList());
        EXPECT_EQ(everythingBelow(outside), QStringList());
    }
}
