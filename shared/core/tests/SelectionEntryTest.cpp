/*
 * Checks SelectionEntry against fixed selection lines. The first test parses each line of a table
 * and compares the path, the subfolder flag, the attribute mask and the date window, using one
 * fixed `now` for the relative day switch. The second test checks that toString gives back the
 * exact line it parsed. The third test checks the auto-exclude list and the mapping between local
 * paths and archive entry names.
 */
#include "core/SelectionEntry.h"

#include <gtest/gtest.h>

using namespace quorin;

namespace {
QDateTime at(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}
} // namespace

TEST(SelectionEntry, ReadsSwitchesByTable)
{
    // Fixed reference time, so that the expected /ACCESSDAY bound does not depend on the clock.
    const QDateTime now = at(2005, 6, 10, 14, 0);
    struct Case
    {
        QString line;
        QString path;
        bool subdirs;
        int attributes;
        QDateTime min;
        QDateTime max;
        bool malformed;
    };
    // Bounds expected when a line has no date switch.
    const QDateTime from1980 = at(1980, 1, 1);
    const QDateTime to9999 = at(9999, 12, 31);
    // The expected values show the rules: /READONLY adds 1 and /MODIFIED adds 32, so both give 33.
    // /AFTER:03/04/05 gives a minimum of 2005-03-03 and /BEFORE:03/31/05 a maximum of 2005-04-01,
    // one day outside each. Year 99 reads as 1999 and 29 as 2029. /ACCESSDAY:007 gives 2005-06-02
    // 14:00 from now 2005-06-10 14:00. Single-digit date fields are not taken as a switch, so that
    // text stays in the path and the entry is malformed.
    const Case cases[] = {
        {"/home/ann/Documents/* /SUBDIR /MODIFIED", "/home/ann/Documents/*", true, 32, from1980,
         to9999, false},
        {"/home/ann/a.txt /READONLY", "/home/ann/a.txt", false, 1, from1980, to9999, false},
        {"/home/ann/a.txt /MODIFIED /READONLY", "/home/ann/a.txt", false, 33, from1980, to9999,
         false},
        {"/home/ann/a.txt", "/home/ann/a.txt", false, 0, from1980, to9999, false},
        {"/srv/x/*.doc /AFTER:03/04/05 /BEFORE:03/31/05", "/srv/x/*.doc", false, 0, at(2005, 3, 3),
         at(2005, 4, 1), false},
        {"/srv/x/* /SUBDIR /ACCESSDAY:007", "/srv/x/*", true, 0, at(2005, 6, 2, 14, 0), to9999,
         false},
        {"/srv/old/* /AFTER:01/01/99 /BEFORE:12/31/29", "/srv/old/*", false, 0, at(1998, 12, 31),
         at(2030, 1, 1), false},
        // Folders whose names look like switches stay part of the path.
        {"/data/ /SUBDIR/x/* /SUBDIR", "/data/ /SUBDIR/x/*", true, 0, from1980, to9999, false},
        {"/srv/x/* /AFTER:13/45/05 /BEFORE:03/31/05", "/srv/x/*", false, 0, {}, {}, true},
        {"/srv/x/* /AFTER:3/4/05", "/srv/x/* /AFTER:3/4/05", false, 0, {}, {}, true},
        {"/srv/x/* /ACCESSDAY:0x7", "/srv/x/*", false, 0, {}, {}, true},
        {"  /padded/file  ", "/padded/file", false, 0, from1980, to9999, false},
    };
    for (const auto &c : cases) {
        const SelectionEntry e = SelectionEntry::parse(c.line);
        // Adds the input line to any failure report from this iteration.
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(e.isMalformed(), c.malformed);
        EXPECT_EQ(e.path, c.path);
        // For a malformed entry only the malformed flag and the kept path are checked.
        if (c.malformed)
            continue;
        EXPECT_EQ(e.subdirectories, c.subdirs);
        EXPECT_EQ(e.requiredAttributes(), c.attributes);
        EXPECT_EQ(e.minimumDate(now), c.min);
        EXPECT_EQ(e.maximumDate(), c.max);
        EXPECT_FALSE(e.exclude);
    }
}

TEST(SelectionEntry, WritesWhatItReads)
{
    // Each line is written in the switch order that toString emits, since the test compares the
    // text exactly.
    const QStringList lines = {
        "/home/ann/Documents/* /SUBDIR /MODIFIED /READONLY /AFTER:03/04/05 /BEFORE:03/31/05",
        "/home/ann/Documents/*.txt /SUBDIR /ACCESSDAY:120",
        "/home/ann/Pictures/raw/*.cr2 /EXCLUDE",
        "*.??$ /EXCLUDE",
        "/home/ann/one file",
    };
    for (const QString &line : lines)
        EXPECT_EQ(SelectionEntry::parse(line).toString(), line);

    const SelectionEntry ex = SelectionEntry::parse("/home/ann/tmp/* /EXCLUDE");
    EXPECT_TRUE(ex.exclude);
    EXPECT_EQ(ex.path, "/home/ann/tmp/*");
}

TEST(SelectionEntry, AutoExcludesAndEntryNames)
{
    // The indices below depend on the list having exactly five entries in this order.
    ASSERT_EQ(AutoExcludes().size(), 5);
    EXPECT_EQ(AutoExcludes()[0].sDescription, "Power management");
    EXPECT_EQ(AutoExcludes()[1].sExtension, "/swapfile");
    EXPECT_EQ(AutoExcludes()[4].sExtension, "*.~*");

    // fromPath drops the leading slash and toPath puts it back. The round trip must keep non-ASCII
    // letters and spaces.
    EXPECT_EQ(ArchiveEntryName::fromPath("/home/ann/a.txt"), "home/ann/a.txt");
    EXPECT_EQ(ArchiveEntryName::toPath("home/ann/a.txt"), "/home/ann/a.txt");
    EXPECT_EQ(ArchiveEntryName::toPath(ArchiveEntryName::fromPath("/x/ä b/c")), "/x/ä b/c");
}
