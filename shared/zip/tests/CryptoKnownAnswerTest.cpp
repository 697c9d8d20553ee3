// The encryption primitives against archives made by 7-Zip: its stored (uncompressed)
// entries are decrypted by hand from the local header, and re-encrypting with the same
// salt or header bytes must give back 7-Zip's bytes exactly.

#include "testsupport/TempTree.h"
#include "zip/WinZipAes.h"
#include "zip/ZipCrypto.h"

#include <QFile>
#include <QProcess>
#include <QtEndian>

#include <gtest/gtest.h>

#include <array>
#include <zlib.h>

using namespace quorin::zip;

namespace {

// The local header fields this test needs; data is the entry's stored bytes, which for encrypted
// entries also hold the encryption header, or the salt, verifier and authentication code.
struct LocalEntry
{
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t dosTime = 0;
    std::uint32_t crc = 0;
    QByteArray extra;
    QByteArray data;
};

// Parses only the first local header, at offset 0, in the standard little-endian layout: flags at
// 6, method 8, time 10, CRC 14, compressed size 18, name and extra lengths 26 and 28, after a
// 30-byte fixed part. It relies on the sizes being in the header itself.
LocalEntry firstLocalEntry(const QByteArray &zip)
{
    const auto *p = reinterpret_cast<const uchar *>(zip.constData());
    LocalEntry e;
    EXPECT_EQ(qFromLittleEndian<quint32>(p), 0x04034b50U);
    e.flags = qFromLittleEndian<quint16>(p + 6);
    e.method = qFromLittleEndian<quint16>(p + 8);
    e.dosTime = qFromLittleEndian<quint16>(p + 10);
    e.crc = qFromLittleEndian<quint32>(p + 14);
    const quint32 compressed = qFromLittleEndian<quint32>(p + 18);
    const quint16 nameLength = qFromLittleEndian<quint16>(p + 26);
    const quint16 extraLength = qFromLittleEndian<quint16>(p + 28);
    e.extra = zip.mid(30 + nameLength, extraLength);
    e.data = zip.mid(30 + nameLength + extraLength, static_cast<qsizetype>(compressed));
    return e;
}

// Writes the contents as src/plain.bin and archives them with 7zz without compression (-mx0), so
// the stored data is just the plain bytes encrypted, using the given method and password. It runs
// from src so the entry name is plain.bin, and returns the archive's bytes.
QByteArray sevenZipStored(const quorin::test::TempTree &tree, const QByteArray &contents,
                          const QString &password, const QString &method)
{
    tree.file(QStringLiteral("src/plain.bin"), contents);
    const QString zip = tree.path(QStringLiteral("out-%1.zip").arg(method));
    QProcess p;
    p.setWorkingDirectory(tree.path(QStringLiteral("src")));
    p.start(QStringLiteral("7zz"),
            {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-mx0"),
             QStringLiteral("-mem=") + method, QStringLiteral("-p") + password, zip,
             QStringLiteral("plain.bin")});
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    return quorin::test::TempTree::read(zip);
}

// Deterministic bytes, so every run encrypts the same plain data; for example i = 300 gives (2100
// + 1) & 0xFF = 53.
QByteArray sampleContents()
{
    QByteArray data;
    for (int i = 0; i < 70000; ++i) // longer than one key-stream refill, odd length
        data.append(static_cast<char>((i * 7 + i / 251) & 0xFF));
    return data;
}

} // namespace

TEST(CryptoKnownAnswer, WinZipAesDecryptsAndReproducesSevenZipData)
{
    struct Case
    {
        const char *method;
        AesStrength strength;
    };
    // Each strength runs as its own case, and SCOPED_TRACE labels any failure with the method
    // name.
    const std::array cases{Case{"AES128", AesStrength::Aes128}, Case{"AES192", AesStrength::Aes192},
                           Case{"AES256", AesStrength::Aes256}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        quorin::test::TempTree tree;
        const QByteArray plain = sampleContents();
        const QByteArray password = "s3cret password!";
        const LocalEntry e = firstLocalEntry(sevenZipStored(
            tree, plain, QString::fromLatin1(password), QString::fromLatin1(c.method)));
        ASSERT_EQ(e.method, winzipaes::MethodCode);
        const auto field = AesExtraField::find(e.extra);
        ASSERT_TRUE(field.has_value());
        EXPECT_EQ(field->strength, c.strength);
        EXPECT_EQ(field->actualMethod, 0);
        // The encoding must appear in the extra data byte for byte: the 11 bytes from where it
        // starts must equal it.
        EXPECT_EQ(field->encode(), e.extra.mid(e.extra.indexOf(field->encode())).left(11));

        const int saltSize = winzipaes::saltSize(c.strength);
        // The stored data is sliced below as salt, two verifier bytes, ciphertext as long as the
        // plain data, and the authentication code at the end.
        ASSERT_EQ(e.data.size(), plain.size() + winzipaes::overhead(c.strength));
        const QByteArray salt = e.data.left(saltSize);
        const QByteArray verifier = e.data.mid(saltSize, 2);
        QByteArray body = e.data.mid(saltSize + 2, plain.size());
        const QByteArray auth = e.data.right(winzipaes::AuthCodeSize);

        WinZipAesDecryptor decryptor(password, c.strength, salt);
        ASSERT_TRUE(decryptor.verifierMatches(verifier));
        // Uneven buffers, as a stream hands them over.
        qsizetype pos = 0;
        // The steps add up to 9129 bytes before the rest, and their odd sizes cross key-stream
        // boundaries mid-call, so state carried between calls is exercised.
        for (qsizetype step : {1, 15, 17, 4096, 5000}) {
            decryptor.decrypt(body.data() + pos, static_cast<std::size_t>(step));
            pos += step;
        }
        decryptor.decrypt(body.data() + pos, static_cast<std::size_t>(body.size() - pos));
        EXPECT_TRUE(decryptor.finish(auth));
        EXPECT_EQ(body, plain);

        // Encrypting with the archive's own salt must reproduce its stored bytes exactly:
        // header(), then the ciphertext, then finish()'s code.
        WinZipAesEncryptor encryptor(password, c.strength, salt);
        QByteArray again = plain;
        encryptor.encrypt(again.data(), 3);
        encryptor.encrypt(again.data() + 3, static_cast<std::size_t>(again.size() - 3));
        EXPECT_EQ(encryptor.header() + again + encryptor.finish(), e.data);

        // A one-letter change must fail at the verifier or, should the two bytes match by chance,
        // at authentication; the lambda runs only when the verifier matches.
        WinZipAesDecryptor wrong("s3cret passwOrd!", c.strength, salt);
        EXPECT_FALSE(wrong.verifierMatches(verifier) && [&] {
            QByteArray b = e.data.mid(saltSize + 2, plain.size());
            wrong.decrypt(b.data(), static_cast<std::size_t>(b.size()));
            return wrong.finish(auth);
        }());
        // One flipped bit in the ciphertext must fail the code check even with the right password.
        QByteArray tampered = e.data.mid(saltSize + 2, plain.size());
        tampered[100] = static_cast<char>(tampered[100] ^ 1);
        WinZipAesDecryptor right(password, c.strength, salt);
        right.decrypt(tampered.data(), static_cast<std::size_t>(tampered.size()));
        EXPECT_FALSE(right.finish(auth)) << "a flipped ciphertext byte must fail authentication";
    }
}

TEST(CryptoKnownAnswer, ZipCryptoDecryptsAndReproducesSevenZipData)
{
    quorin::test::TempTree tree;
    const QByteArray plain = sampleContents();
    const QByteArray password = "Tr4ditional";
    const LocalEntry e = firstLocalEntry(
        sevenZipStored(tree, plain, QString::fromLatin1(password), QStringLiteral("ZipCrypto")));
    // This encryption keeps method 0 (stored) and sets flag bit 0; the data is the encryption
    // header followed by the ciphertext.
    ASSERT_EQ(e.method, 0);
    ASSERT_TRUE(e.flags & 1U);
    ASSERT_EQ(e.data.size(), plain.size() + ZipCrypto::HeaderSize);
    // The expected check byte is derived from the CRC or the DOS time, chosen by flag bit 3 as
    // passed here.
    const std::uint8_t check = ZipCrypto::checkByteFor(e.crc, e.dosTime, (e.flags & 8U) != 0);

    ZipCrypto decrypt(password);
    QByteArray header = e.data.left(ZipCrypto::HeaderSize);
    ASSERT_TRUE(decrypt.checkHeader(header.constData(), check));
    QByteArray body = e.data.mid(ZipCrypto::HeaderSize);
    // Splitting at 5 bytes checks that the cipher state carries over between calls, and the CRC
    // compares the result with the header's stored value.
    decrypt.decrypt(body.data(), 5);
    decrypt.decrypt(body.data() + 5, static_cast<std::size_t>(body.size() - 5));
    EXPECT_EQ(body, plain);
    EXPECT_EQ(
        crc32(0, reinterpret_cast<const Bytef *>(body.constData()), static_cast<uInt>(body.size())),
        e.crc);

    // The header's first 11 plain bytes, fed back, reproduce 7-Zip's bytes exactly.
    ZipCrypto peek(password);
    // Decrypting the header gives its plain bytes; all but the last become the random input to
    // makeHeader, which together with the check byte must re-encrypt to the archive's bytes.
    QByteArray plainHeader = header;
    peek.decrypt(plainHeader.data(), ZipCrypto::HeaderSize);
    std::array<std::uint8_t, ZipCrypto::HeaderSize - 1> random{};
    for (int i = 0; i < ZipCrypto::HeaderSize - 1; ++i)
        random[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(plainHeader[i]);
    ZipCrypto encrypt(password);
    QByteArray again = plain;
    const QByteArray newHeader = encrypt.makeHeader(random, check);
    encrypt.encrypt(again.data(), static_cast<std::size_t>(again.size()));
    EXPECT_EQ(newHeader + again, e.data);

    // A random header still carries the check byte.
    ZipCrypto fresh(password);
    // This makeHeader overload picks its own random bytes; a new ZipCrypto with the same password
    // must still accept the check byte.
    const QByteArray randomHeader = fresh.makeHeader(0xA5);
    ZipCrypto reader(password);
    EXPECT_TRUE(reader.checkHeader(randomHeader.constData(), 0xA5));
}
