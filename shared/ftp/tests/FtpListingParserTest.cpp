/*
 * Table-driven tests for the FTP listing parser: each case feeds one raw line to parseListLine
 * (Unix or DOS form) or parseMlsdLine and compares name, kind, size and, when given, the
 * modification time, while a second test runs a whole listing through parse. Lines that must give
 * no entry (".", "..", the "total" line, a device file, MLSD cdir and pdir, a line without facts)
 * expect nullopt. All LIST cases are read against one fixed date, so yearless Unix times resolve
 * the same way on every run.
 */
#include "ftp/FtpListingParser.h"

#include <gtest/gtest.h>

using namespace quorin;

namespace {

using Kind = FtpEntry::Kind;

// What one line must parse to; folders expect size 0 even where the listing shows 4096.
struct Expected
{
    const char *name;
    Kind kind;
    qint64 size;
    const char *modified; // ISO text, empty when not checked
};

} // namespace

TEST(FtpListingParser, ReadsUnixDosAndMlsdLines)
{
    // Yearless Unix times take this year unless that would put them after this day: "Dec 20 09:05"
    // lies ahead of Dec 14, so the expected year is 2025, while "Dec 14 17:30" and "Jan 2 03:04"
    // stay in 2026.
    const QDate today(2026, 12, 14);
    const struct
    {
        const char *line;
        bool mlsd;
        // nullopt: the parser must return no entry for this line.
        std::optional<Expected> expected;
    } cases[] = {
        // Unix LIST
        {"drwxr-xr-x   2 ann  staff      4096 Dec 14 17:30 with blank", false,
         Expected{"with blank", Kind::Folder, 0, "2026-12-14T17:30:00"}},
        {"-rw-r--r--   1 ann  staff   1234567 Mar  3  2024 set 1.zip", false,
         Expected{"set 1.zip", Kind::File, 1234567, "2024-03-03T00:00:00"}},
        {"-rw-r--r--   1 ann  staff         5 Dec 20 09:05 last year.txt", false,
         Expected{"last year.txt", Kind::File, 5, "2025-12-20T09:05:00"}},
        {"-rw-r--r--   1 1000 1000         77 Jan  2 03:04 numeric owner", false,
         Expected{"numeric owner", Kind::File, 77, "2026-01-02T03:04:00"}},
        {"-rw-r--r-- 1 ftp 12 Feb 28  2023 no group", false,
         Expected{"no group", Kind::File, 12, ""}},
        {"lrwxrwxrwx   1 ann  staff        11 Jan  5 10:00 link -> /srv/data", false,
         Expected{"link", Kind::Link, 11, ""}},
        {"drwxrwxrwx   2 owner    group        4096 Dec 14 17:30 #hash %pct", false,
         Expected{"#hash %pct", Kind::Folder, 0, ""}},
        {"drwxr-xr-x+  3 ann  staff      4096 Nov  1 08:00 Grüße", false,
         Expected{"Grüße", Kind::Folder, 0, ""}},
        {"-rw-r--r--   1 ann  staff         1 Dec 14 17:30  leading blank", false,
         Expected{" leading blank", Kind::File, 1, ""}},
        {"drwxr-xr-x   2 ann  staff      4096 Dec 14 17:30 .", false, std::nullopt},
        {"drwxr-xr-x   2 ann  staff      4096 Dec 14 17:30 ..", false, std::nullopt},
        {"total 24", false, std::nullopt},
        {"crw-rw-rw-   1 root root    1,   3 Dec 14 17:30 null", false, std::nullopt},
        // DOS LIST
        {"12-14-26  05:30PM       <DIR>          backup folder", false,
         Expected{"backup folder", Kind::Folder, 0, "2026-12-14T17:30:00"}},
        {"01-02-2025  12:05AM              1234 set #2.zip", false,
         Expected{"set #2.zip", Kind::File, 1234, "2025-01-02T00:05:00"}},
        {"03-04-99  11:59       99 old.txt", false,
         Expected{"old.txt", Kind::File, 99, "1999-03-04T11:59:00"}},
        // MLSD
        {"type=dir;modify=20261214173000;perm=flcdmpe; with blank", true,
         Expected{"with blank", Kind::Folder, 0, "2026-12-14T17:30:00Z"}},
        {"type=file;size=42;modify=20240303010203.123;perm=r; 100% done.zip", true,
         Expected{"100% done.zip", Kind::File, 42, "2024-03-03T01:02:03Z"}},
        {"Type=File;Size=7; name; with semicolon", true,
         Expected{"name; with semicolon", Kind::File, 7, ""}},
        {"type=OS.unix=symlink;size=9; ln", true, Expected{"ln", Kind::Link, 9, ""}},
        {"type=cdir;modify=20261214173000; .", true, std::nullopt},
        {"type=pdir;modify=20261214173000; ..", true, std::nullopt},
        {"type=dir;modify=20261214173000;  lead", true, Expected{" lead", Kind::Folder, 0, ""}},
        {"no facts here", true, std::nullopt},
    };
    for (const auto &c : cases) {
        const QString line = QString::fromUtf8(c.line);
        // Only LIST lines get the date, since only they can lack a year.
        const auto entry = c.mlsd ? FtpListingParser::parseMlsdLine(line)
                                  : FtpListingParser::parseListLine(line, today);
        if (!c.expected) {
            EXPECT_FALSE(entry.has_value()) << c.line;
            continue;
        }
        ASSERT_TRUE(entry.has_value()) << c.line;
        EXPECT_EQ(entry->name, QString::fromUtf8(c.expected->name)) << c.line;
        EXPECT_EQ(entry->kind, c.expected->kind) << c.line;
        EXPECT_EQ(entry->size, c.expected->size) << c.line;
        if (*c.expected->modified != '\0') {
            // The ISO text shows the time spec: MLSD times carry a trailing Z and drop the ".123"
            // fraction, LIST times have none; DOS "05:30PM" reads as 17:30 and "12:05AM" as 00:05,
            // a two-digit year 26 as 2026 and 99 as 1999.
            EXPECT_EQ(entry->modified.toString(Qt::ISODate),
                      QString::fromUtf8(c.expected->modified))
                << c.line;
        }
    }
}

TEST(FtpListingParser, SplitsAListingIntoLines)
{
    // CRLF and LF endings, an empty line and a "total" line are mixed, so only the two real
    // entries may survive.
    const QByteArray listing = "total 8\r\n"
                               "drwxr-xr-x   2 ann  staff      4096 Dec 14 17:30 a b\r\n"
                               "\r\n"
                               "-rw-r--r--   1 ann  staff         3 Dec 14 17:30 c\n";
    const QList<FtpEntry> entries =
        FtpListingParser::parse(listing, FtpListingParser::Format::List, QDate(2026, 12, 14));
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].name, QStringLiteral("a b"));
    EXPECT_TRUE(entries[0].isFolderLike());
    EXPECT_EQ(entries[1].name, QStringLiteral("c"));
    EXPECT_EQ(entries[1].size, 3);
}
