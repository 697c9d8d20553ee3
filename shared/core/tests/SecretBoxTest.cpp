#include "core/SecretBox.h"
#include "testsupport/TempTree.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace quorin;

TEST(SecretBox, RoundTripHidesTheClearText)
{
    test::TempTree tree;
    SecretBox box(SecretBox::MissingKey::Create);
    const QString secret = QStringLiteral("pässwörd|with*odd chars");
    const QString stored = box.protect(secret);
    EXPECT_TRUE(SecretBox::isProtected(stored));
    EXPECT_FALSE(stored.contains(QStringLiteral("pässwörd")));
    EXPECT_NE(stored, box.protect(secret)) << "every protection uses a fresh nonce";
    EXPECT_EQ(box.reveal(stored), secret);
    EXPECT_EQ(box.protect(QString()), QString());
    EXPECT_EQ(box.reveal(QString()), QString());

    // A second object (another program) reads the same key file.
    EXPECT_EQ(SecretBox(SecretBox::MissingKey::Refuse).reveal(stored), secret);

    const QString keyPath = tree.path(QStringLiteral("home/secret.key"));
    ASSERT_TRUE(QFileInfo::exists(keyPath));
    EXPECT_EQ(QFile::permissions(keyPath) & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(QFileInfo(keyPath).size(), 32);
}

TEST(SecretBox, RefusesAlteredOrForeignTexts)
{
    test::TempTree tree;
    SecretBox box(SecretBox::MissingKey::Create);
    const QString stored = box.protect(QStringLiteral("secret"));
    const QString prefix = stored.left(stored.indexOf(QLatin1Char(':')) + 1);
    const QByteArray blob = QByteArray::fromBase64(stored.mid(prefix.size()).toLatin1());
    // Flip one bit in the nonce, the cipher text and the tag in turn.
    for (const qsizetype at : {qsizetype(0), qsizetype(13), blob.size() - 1}) {
        QByteArray damaged = blob;
        damaged[at] = char(damaged[at] ^ 0x01);
        EXPECT_THROW(box.reveal(prefix + QString::fromLatin1(damaged.toBase64())), std::runtime_error) << at;
    }
    EXPECT_THROW(box.reveal(QStringLiteral("secret")), std::runtime_error);

    SecretBox other(tree.path(QStringLiteral("other.key")), SecretBox::MissingKey::Create);
    EXPECT_THROW(other.reveal(stored), std::runtime_error);
}
