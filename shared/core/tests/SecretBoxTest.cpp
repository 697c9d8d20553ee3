/*
 * Tests how SecretBox seals a text into a prefixed base64 string and opens it again with a key
 * file. Sealing the same text twice gives different strings, and an empty text passes through as
 * itself. The key file holds 32 bytes and is readable only by its owner. Altered texts, unprefixed
 * texts and other keys are refused with std::runtime_error. Each test uses a fresh TempTree, and a
 * box built without a path uses the key file under that tree's home folder.
 */
#include "core/SecretBox.h"
#include "testsupport/TempTree.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <stdexcept>

#include <sys/stat.h>

using namespace quorin;

TEST(SecretBox, RoundTripHidesTheClearText)
{
    test::TempTree tree;
    // Create lets protect() make the key file when none exists; the Refuse box further down only
    // reads the file made here.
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
    // The user bits depend on who runs the test, so they are masked out; what remains must be
    // owner read and write with nothing for group or others.
    EXPECT_EQ(QFile::permissions(keyPath) & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(QFileInfo(keyPath).size(), 32);
}

TEST(SecretBox, RefusesAlteredOrForeignTexts)
{
    test::TempTree tree;
    SecretBox box(SecretBox::MissingKey::Create);
    const QString stored = box.protect(QStringLiteral("secret"));
    // The stored form is a prefix up to and including the first ':' followed by base64. Splitting
    // it lets single bits of the decoded bytes be flipped and the text put back together.
    const QString prefix = stored.left(stored.indexOf(QLatin1Char(':')) + 1);
    const QByteArray blob = QByteArray::fromBase64(stored.mid(prefix.size()).toLatin1());
    // Flip one bit in the nonce, the cipher text and the tag in turn.
    for (const qsizetype at : {qsizetype(0), qsizetype(13), blob.size() - 1}) {
        QByteArray damaged = blob;
        damaged[at] = char(damaged[at] ^ 0x01);
        EXPECT_THROW(box.reveal(prefix + QString::fromLatin1(damaged.toBase64())),
                     std::runtime_error)
            << at;
    }
    // A text without the prefix is refused instead of being returned unchanged.
    EXPECT_THROW(box.reveal(QStringLiteral("secret")), std::runtime_error);

    // A box with its own, newly made key cannot open what the default key sealed.
    SecretBox other(tree.path(QStringLiteral("other.key")), SecretBox::MissingKey::Create);
    EXPECT_THROW(other.reveal(stored), std::runtime_error);
}

TEST(SecretBox, KeyFileProblemsAreErrorsAtOnceAndOnlyProtectingMayMakeAKey)
{
    enum class Setup { Missing, Fifo, Folder, Short };
    struct Case
    {
        const char *name;
        Setup setup;
        KeyFileError::Problem problem;
    };
    const Case cases[] = {
        {"missing", Setup::Missing, KeyFileError::Problem::Missing},
        {"a FIFO", Setup::Fifo, KeyFileError::Problem::NotRegularFile},
        {"a folder", Setup::Folder, KeyFileError::Problem::NotRegularFile},
        {"too short", Setup::Short, KeyFileError::Problem::Damaged},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::TempTree tree;
        // The text is sealed with a separate key so that secret.key can be put into each broken
        // state before any box touches it.
        const QString stored =
            SecretBox(tree.path(QStringLiteral("old.key")), SecretBox::MissingKey::Create)
                .protect(QStringLiteral("pw"));
        const QString keyPath = tree.path(QStringLiteral("secret.key"));
        switch (c.setup) {
        case Setup::Missing:
            break;
        case Setup::Fifo:
            ASSERT_EQ(::mkfifo(QFile::encodeName(keyPath).constData(), 0600), 0);
            break;
        case Setup::Folder:
            tree.folder(QStringLiteral("secret.key"));
            break;
        case Setup::Short:
            // Five bytes instead of 32: the file exists but is reported as Damaged.
            tree.file(QStringLiteral("secret.key"), "short");
            break;
        }
        // A reader never blocks on the key file and never makes one.
        for (const SecretBox::MissingKey missing :
             {SecretBox::MissingKey::Refuse, SecretBox::MissingKey::Create}) {
            try {
                // Revealing must throw KeyFileError with the expected problem under both Refuse
                // and Create, and must never block on the FIFO.
                SecretBox(keyPath, missing).reveal(stored);
                ADD_FAILURE() << "revealed without a key";
            } catch (const KeyFileError &error) {
                EXPECT_EQ(error.problem(), c.problem);
            }
        }
        EXPECT_THROW(
            SecretBox(keyPath, SecretBox::MissingKey::Refuse).protect(QStringLiteral("pw")),
            KeyFileError);
        // The reveals and the refused protect() left a missing key file missing and the other
        // setups in place.
        EXPECT_EQ(QFileInfo::exists(keyPath), c.setup != Setup::Missing);
        // Empty texts need no key at all.
        EXPECT_EQ(SecretBox(keyPath, SecretBox::MissingKey::Refuse).protect(QString()), QString());
        // Only a missing key file is ever made, and only for protecting.
        const SecretBox creating(keyPath, SecretBox::MissingKey::Create);
        if (c.setup == Setup::Missing) {
            const QString made = creating.protect(QStringLiteral("new"));
            EXPECT_EQ(SecretBox(keyPath, SecretBox::MissingKey::Refuse).reveal(made),
                      QStringLiteral("new"));
            EXPECT_EQ(QFileInfo(keyPath).size(), 32);
        } else {
            // A FIFO, a folder or a short file stays as it is, and protect() with Create throws
            // instead of replacing it.
            EXPECT_THROW(creating.protect(QStringLiteral("new")), KeyFileError);
        }
    }
}
