// The catalog line format: hostile paths, exact sizes and dates read back unchanged, and
// malformed lines are refused.

#include "catalog/CatalogField.h"
#include "core/NativeName.h"
#include "catalog/CatalogLine.h"
#include "catalog/cCatalog.h"
#include "testsupport/ZoneFor.h"

#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace quorin;

namespace {

QByteArray bytes(const char *text, std::size_t length)
{
    return QByteArray(text, qsizetype(length));
}
#define RAW(s) bytes(s, sizeof(s) - 1)

// Paths a Linux file system may hold: any byte but NUL, "/" only between names.
const QByteArray HostilePaths[] = {
    RAW("/home/ann/plain.txt"),
    RAW("/home/ann/tab\there.txt"),
    RAW("/home/ann/line\nbreak.txt"),
    RAW("/home/ann/carriage\rreturn"),
    RAW("/home/ann/back\\slash\\"),
    RAW("/home/ann/looks\\tescaped\\x41"),
    RAW("/home/ann/pipe|name|"),
    RAW("/home/ann/\xc3\xbcnic\xc3\xb6"
        "de/\xe6\x97\xa5\xe6\x9c\xac.txt"),
    RAW("/home/ann/invalid\xff\xfe utf8"),
    RAW("/home/ann/cut\xc3"),
    RAW("/home/ann/overlong\xc0\xaf"),
    RAW("/home/ann/surrogate\xed\xa0\x80"),
    RAW("/home/ann/control\x01\x1f\x7f"),
    RAW("/home/ann/ space and ; semicolon "),
};

} // namespace

TEST(CatalogLine, HostilePathsReadBackExactly)
{
    const QDateTime date(QDate(2026, 5, 4), QTime(13, 14, 15));
    for (const QByteArray &path : HostilePaths) {
        const QString text = cCatalog::MakeLine(QStringLiteral("260504131415"), path, 12, 33, date);
        SCOPED_TRACE(path.toHex().toStdString());
        EXPECT_EQ(text.count(cCatalog::FieldSeparator()), 4);
        EXPECT_FALSE(text.contains(QLatin1Char('\n')));
        EXPECT_FALSE(text.contains(QLatin1Char('\r')));
        // The catalog file stays valid UTF-8 text.
        EXPECT_EQ(QString::fromUtf8(text.toUtf8()), text);
        EXPECT_FALSE(text.contains(QChar::ReplacementCharacter));

        const auto line = CatalogLine::parse(text);
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(line->nativePath, path);
        EXPECT_EQ(line->path(), NativeName::decode(path));
        EXPECT_EQ(NativeName::encode(line->path()), path);
        EXPECT_EQ(line->stamp, QStringLiteral("260504131415"));
        EXPECT_EQ(line->size, 12u);
        EXPECT_EQ(line->attributes, 33);
        EXPECT_EQ(line->fileDate, date);
    }
}

TEST(CatalogLine, QStringPathGoesThroughEncodeName)
{
    const QString path = QStringLiteral("/data/r\u00e9sum\u00e9\t|x.doc");
    const auto line =
        CatalogLine::parse(cCatalog::MakeLine(QStringLiteral("s"), path, 1, 0, QDateTime()));
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->nativePath, QFile::encodeName(path));
    EXPECT_EQ(line->path(), path);
    EXPECT_FALSE(line->fileDate.isValid());
}

TEST(CatalogLine, SizesAreExact)
{
    const std::uint64_t sizes[] = {0,
                                   1,
                                   4294967295ull,
                                   4294967296ull,
                                   4294967297ull,
                                   6000000000123ull,
                                   (1ull << 53) + 1,
                                   std::numeric_limits<std::uint64_t>::max()};
    for (const std::uint64_t size : sizes) {
        const auto line = CatalogLine::parse(
            cCatalog::MakeLine(QStringLiteral("s"), QByteArray("/f"), size, 0, {}));
        ASSERT_TRUE(line.has_value()) << size;
        EXPECT_EQ(line->size, size);
    }
}

TEST(CatalogLine, DatesKeepTheirTimeInEveryLocale)
{
    struct Case
    {
        QDateTime written;
        QDateTime expected;
        const char *text;
    };
    const Case cases[] = {
        // Midnight keeps its time: the date alone is never written.
        {QDateTime(QDate(2026, 3, 1), QTime(0, 0, 0), Qt::UTC),
         QDateTime(QDate(2026, 3, 1), QTime(0, 0, 0), Qt::UTC), "2026-03-01T00:00:00Z"},
        {QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59), Qt::OffsetFromUTC, 3600),
         QDateTime(QDate(2026, 12, 31), QTime(22, 59, 59), Qt::UTC), "2026-12-31T23:59:59+01:00"},
        // Milliseconds are dropped, the second stays.
        {QDateTime(QDate(2027, 1, 1), QTime(0, 0, 5, 999), Qt::UTC),
         QDateTime(QDate(2027, 1, 1), QTime(0, 0, 5), Qt::UTC), "2027-01-01T00:00:05Z"},
    };
    const QLocale previous;
    for (const QLocale &locale :
         {QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::Arabic, QLocale::Egypt),
          QLocale(QLocale::English, QLocale::UnitedStates)}) {
        QLocale::setDefault(locale);
        for (const Case &c : cases) {
            const QString text =
                cCatalog::MakeLine(QStringLiteral("s"), QByteArray("/f"), 0, 0, c.written);
            EXPECT_TRUE(text.endsWith(QString::fromLatin1(c.text))) << text.toStdString();
            const auto line = CatalogLine::parse(text);
            ASSERT_TRUE(line.has_value());
            EXPECT_EQ(line->fileDate, c.expected) << c.text;
        }
    }
    QLocale::setDefault(previous);

    // A local midnight reads back as the same local midnight.
    const QDateTime localMidnight(QDate(2026, 7, 1), QTime(0, 0, 0));
    const auto line = CatalogLine::parse(
        cCatalog::MakeLine(QStringLiteral("s"), QByteArray("/f"), 0, 0, localMidnight));
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->fileDate, localMidnight);
    EXPECT_EQ(line->fileDate.time(), QTime(0, 0, 0));
}

// The engine writes its lines as bytes straight from a file's modification time: they must be
// the bytes of the line made through QDateTime, in zones with and without clock changes, around
// a change, before 1970 and after 2038, at a moment not a whole second before the epoch, and
// for a year the fixed form cannot hold.
TEST(CatalogLine, BytesOfAFileLineAreThoseOfItsText)
{
    const std::int64_t moments[] = {
        0,
        999,
        -1,            // 1969-12-31T23:59:59.999 UTC: the second before the epoch
        -1001,         // and the one before that
        1774746000000, // 2026-03-29T01:00:00Z: Berlin's clocks go forward
        1774745999999,
        1792890000000,   // 2026-10-25T01:00:00Z: and back
        2147483647000,   // 2038-01-19T03:14:07Z, the last second of 32-bit time
        2147483648500,   // the first beyond it
        -2208988800000,  // 1900-01-01
        253402300799000, // 9999-12-31T23:59:59Z
        -62200000000000, // a year before 1000: the fixed form is left to QDateTime
        1765800000123,   // 2025-12-15 with milliseconds
    };
    const std::uint64_t sizes[] = {0, 691, 4294967296ull,
                                   std::numeric_limits<std::uint64_t>::max()};
    const std::int32_t attributes[] = {0, 1, 32, 1024 + 32 + 2 + 1};
    for (const char *zone : {"UTC", "Europe/Berlin", "America/St_Johns", "Asia/Kathmandu"}) {
        const test::ZoneFor pinned(zone);
        for (const std::int64_t ms : moments) {
            for (std::size_t i = 0; i < std::size(HostilePaths); ++i) {
                const QByteArray &path = HostilePaths[i];
                const std::uint64_t size = sizes[i % std::size(sizes)];
                const std::int32_t bits = attributes[i % std::size(attributes)];
                const QString text = CatalogLine::make(QStringLiteral("261215103023"), path, size,
                                                       bits, QDateTime::fromMSecsSinceEpoch(ms))
                                         .toText();
                QByteArray out = "kept|";
                CatalogLine::appendText(out, "261215103023", path, size, bits, ms);
                SCOPED_TRACE(std::string(zone) + " " + std::to_string(ms) + " " +
                             path.toHex().toStdString());
                EXPECT_EQ(out, "kept|" + text.toUtf8());
            }
        }
    }
}

TEST(CatalogLine, MalformedLinesAreRefused)
{
    const char *lines[] = {
        "s\t/f\t1\t0",                              // four fields
        "s\t/f\t1\t0\t2026-01-01T00:00:00Z\textra", // six fields
        "s\t/f\\q\t1\t0\t",                         // unknown escape
        "s\t/f\\\t1\t0\t",                          // escape cut off by the separator
        "s\t/f\\x4\t1\t0\t",                        // short hex escape
        "s\t/f\\xZZ\t1\t0\t",                       // not hex
        "s\t/f\t-1\t0\t",                           // negative size
        "s\t/f\t1.5\t0\t",                          // not a whole number
        "s\t/f\t1\tabc\t",                          // attributes not a number
        "s\t/f\t1\t0\t01/02/26",                    // a locale date
    };
    for (const char *text : lines)
        EXPECT_FALSE(CatalogLine::parse(QString::fromUtf8(text)).has_value()) << text;
}

TEST(CatalogField, EscapesOnlyWhatMustBeEscaped)
{
    // Bytes appended are those of the text, for every path and for every single byte.
    for (const QByteArray &path : HostilePaths) {
        QByteArray out = "x";
        CatalogField::appendEscaped(out, path);
        EXPECT_EQ(out, "x" + CatalogField::escape(path).toUtf8()) << path.toHex().toStdString();
    }
    for (int b = 1; b < 256; ++b) {
        const QByteArray one(1, static_cast<char>(b));
        QByteArray out;
        CatalogField::appendEscaped(out, one);
        const QByteArray expected = b == '\\'                 ? QByteArray("\\\\")
                                    : b == '\t'               ? QByteArray("\\t")
                                    : b == '\n'               ? QByteArray("\\n")
                                    : b == '\r'               ? QByteArray("\\r")
                                    : (b < 0x20 || b >= 0x7f) ? "\\x" + one.toHex().toUpper()
                                                              : one;
        EXPECT_EQ(out, expected) << b;
    }
    EXPECT_EQ(CatalogField::escape(RAW("a|b c\xc3\xa9")), QStringLiteral("a|b c\u00e9"));
    EXPECT_EQ(CatalogField::escape(RAW("\\\t\n\r\x01\xff")),
              QStringLiteral("\\\\\\t\\n\\r\\x01\\xFF"));
}
