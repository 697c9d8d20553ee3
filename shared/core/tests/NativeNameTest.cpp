#include "core/NativeName.h"

#include <gtest/gtest.h>

using namespace quorin;

TEST(NativeName, EveryNameComesBackAsItsOwnBytes)
{
    struct Case
    {
        QByteArray bytes;
        bool valid; // valid UTF-8: the QString is the usual one
    };
    const Case cases[] = {
        {"plain.txt", true},
        {"Gr\xc3\xb6\xc3\x9f"
         "e \xe2\x82\xac.txt",
         true},
        {"emoji \xf0\x9f\x98\x80", true},
        {"latin1 caf\xe9.txt", false}, // a Latin-1 byte
        {"\xff\xfe", false},           // bytes UTF-8 never holds
        {"cut \xe2\x82", false},       // a sequence cut off at the end
        {"overlong \xc0\xaf", false},
        {"surrogate \xed\xa0\x80", false}, // UTF-8 of a surrogate is no name Qt holds
        {"mixed \xe9 and \xc3\xa9", false},
        {"line\nbreak", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        const QString name = NativeName::decode(c.bytes);
        EXPECT_EQ(NativeName::encode(name), c.bytes);
        // Appended to what a buffer holds already, as the catalog and the archive state do.
        QByteArray buffer = "kept/";
        NativeName::appendEncoded(buffer, name);
        EXPECT_EQ(buffer, "kept/" + c.bytes);
        EXPECT_EQ(NativeName::holdsRawBytes(name), !c.valid);
        if (c.valid)
            EXPECT_EQ(name, QString::fromUtf8(c.bytes));
    }
    // A QString that no name decodes to (a lone surrogate, a pair made of a raw byte) is
    // encoded the same way by both.
    for (const QString &odd : {QString(QChar(0xD800)), QStringLiteral("a") + QChar(0xDFFF),
                               QString(QChar(0xD83D)) + QChar(0xDC80) + QStringLiteral("z")}) {
        QByteArray buffer;
        NativeName::appendEncoded(buffer, odd);
        EXPECT_EQ(buffer, NativeName::encode(odd)) << odd.size();
    }
    // Two names that differ only in a raw byte stay two names.
    EXPECT_NE(NativeName::decode("a\xe9"), NativeName::decode("a\xe8"));
}
