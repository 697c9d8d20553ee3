// The source tree's selection: clicks on a small tree in memory, the lines they leave, and the
// ticks a fresh selection shows for those lines (as after the job is saved and opened again).

#include "jobeditor/source/SourceSelection.h"

#include "jobeditor/tests/MemoryListing.h"

#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

namespace quorin::jobeditor {
// Drives SourceSelection over a fixed in-memory tree. Each table case loads its starting lines
// with SetLines, applies its clicks and compares the lines left behind. It then loads those lines
// into a fresh selection and checks the tick State of chosen paths, so every case proves the
// written lines alone reproduce what was shown. PrintTo gives gtest readable TickState names in
// failure messages. A second test checks HasIncludes over blanks, exclusions only, paths that are
// not absolute and an unreadable date switch.
void PrintTo(TickState tick, std::ostream *os)
{
    *os << (tick == TickState::Checked   ? "ticked"
            : tick == TickState::Partial ? "partly ticked"
                                         : "clear");
}
} // namespace quorin::jobeditor

using namespace quorin;
using namespace quorin::jobeditor;

namespace {

// Built once on first call and shared, read-only, by every case and both selections of a case.
// /data and /database sit side by side so that matching on bare string prefixes would show up as a
// wrong tick. /media/stick holds a single file for the one-item-folder case.
const test::MemoryListing &tree()
{
    static const test::MemoryListing listing({
        QStringLiteral("/data/a.txt"),
        QStringLiteral("/data/b.txt"),
        QStringLiteral("/data/Temp/x.tmp"),
        QStringLiteral("/data/Temp/keep/k.txt"),
        QStringLiteral("/data/sub/a.txt"),
        QStringLiteral("/database/d.txt"),
        QStringLiteral("/home/ann/notes.txt"),
        QStringLiteral("/media/stick/photo.jpg"),
    });
    return listing;
}

// Part is what a folder shows when only some of what lies below it is selected, and what any item
// shows when a filter switch such as /MODIFIED or a date narrows its line.
constexpr TickState Off = TickState::Unchecked;
constexpr TickState On = TickState::Checked;
constexpr TickState Part = TickState::Partial;

// One table row. what names the case for SCOPED_TRACE; start is loaded before any click; clicks
// are paths toggled in order; lines is the exact expected output, order included; ticks are
// checked on the reopened selection, not on the clicked one.
struct Case
{
    const char *what;
    QStringList start;
    QStringList clicks;
    QStringList lines;
    std::vector<std::pair<QString, TickState>> ticks;
};

// A whole /data folder with everything below it, the line a single click on a clear /data leaves.
const QString DataAll = QStringLiteral("/data/* /SUBDIR");
// The same folder with an extra filter switch, which makes each item of /data show partly ticked
// rather than ticked.
const QString Modified = QStringLiteral("/data/* /SUBDIR /MODIFIED");

// A row starting with ... repeats the clicks of the row above and adds one. Worked example, the
// collapse row: ticking a.txt, b.txt, Temp and sub, the four direct items of /data, replaces their
// four lines with the single DataAll line. / stays partly ticked because /database, /home and
// /media are still clear. Lines the tree cannot show, such as a Windows path, a relative pattern
// or a lowercase switch, pass through untouched and in place.
const Case Cases[] = {
    {"a folder under a clear parent, ticked",
     {},
     {"/data"},
     {DataAll},
     {{"/data", On}, {"/data/sub/a.txt", On}, {"/database", Off}, {"/", Part}}},
    {"... and cleared again", {}, {"/data", "/data"}, {}, {{"/data", Off}, {"/", Off}}},
    {"a sub-folder of a ticked folder, cleared",
     {},
     {"/data", "/data/Temp"},
     {DataAll, "/data/Temp/* /EXCLUDE"},
     {{"/data", Part}, {"/data/Temp", Off}, {"/data/Temp/keep/k.txt", Off}, {"/data/a.txt", On}}},
    {"... and ticked again: only its exclusion goes",
     {},
     {"/data", "/data/Temp", "/data/Temp"},
     {DataAll},
     {{"/data", On}, {"/data/Temp/keep", On}}},
    {"a deeper exclusion shows on every folder above it",
     {},
     {"/data", "/data/Temp/keep"},
     {DataAll, "/data/Temp/keep/* /EXCLUDE"},
     {{"/data", Part}, {"/data/Temp", Part}, {"/data/Temp/x.tmp", On}, {"/data/Temp/keep", Off}}},
    {"clearing and ticking the folder above drops the deeper exclusion",
     {},
     {"/data", "/data/Temp/keep", "/data/Temp", "/data/Temp"},
     {DataAll},
     {{"/data", On}, {"/data/Temp/keep/k.txt", On}}},
    {"a deeper exclusion keeps its parent from collapsing",
     {"/data/a.txt", "/data/sub/* /SUBDIR", "/data/Temp/* /SUBDIR", "/data/Temp/keep/* /EXCLUDE"},
     {"/data/b.txt"},
     {"/data/a.txt", "/data/sub/* /SUBDIR", "/data/Temp/* /SUBDIR", "/data/b.txt",
      "/data/Temp/keep/* /EXCLUDE"},
     {{"/data", Part}, {"/data/Temp", Part}, {"/data/Temp/keep/k.txt", Off}}},
    {"ticking inside a cleared folder leaves out the items beside it",
     {},
     {"/data", "/data/Temp", "/data/Temp/keep"},
     {DataAll, "/data/Temp/x.tmp /EXCLUDE"},
     {{"/data/Temp", Part},
      {"/data/Temp/keep", On},
      {"/data/Temp/keep/k.txt", On},
      {"/data/Temp/x.tmp", Off}}},
    {"three of four items ticked",
     {},
     {"/data/a.txt", "/data/b.txt", "/data/Temp"},
     {"/data/a.txt", "/data/b.txt", "/data/Temp/* /SUBDIR"},
     {{"/data", Part}, {"/data/sub", Off}, {"/data/Temp/x.tmp", On}}},
    {"the fourth collapses them into the folder, one level only",
     {},
     {"/data/a.txt", "/data/b.txt", "/data/Temp", "/data/sub"},
     {DataAll},
     {{"/data", On}, {"/", Part}}},
    {"the only item of a folder keeps its own entry",
     {},
     {"/media/stick"},
     {"/media/stick/* /SUBDIR"},
     {{"/media", Part}, {"/media/stick/photo.jpg", On}}},
    {"the whole file system",
     {},
     {"/"},
     {"/* /SUBDIR"},
     {{"/", On}, {"/database/d.txt", On}, {"/media/stick", On}}},
    {"the whole file system but one folder",
     {},
     {"/", "/home"},
     {"/* /SUBDIR", "/home/* /EXCLUDE"},
     {{"/", Part}, {"/home/ann/notes.txt", Off}, {"/database", On}, {"/data", On}}},
    {"/data is not /database",
     {"/database/* /SUBDIR"},
     {"/data", "/data"},
     {"/database/* /SUBDIR"},
     {{"/data", Off}, {"/database", On}}},
    {"one file left out names that file only",
     {},
     {"/data", "/data/a.txt"},
     {DataAll, "/data/a.txt /EXCLUDE"},
     {{"/data/a.txt", Off}, {"/data/sub/a.txt", On}, {"/data", Part}}},
    {"a partly ticked folder is cleared with all below it",
     {"/data/Temp/keep/* /SUBDIR"},
     {"/data"},
     {},
     {{"/data/Temp/keep", Off}}},
    {"clearing a folder that a redundant entry names still leaves it out",
     {DataAll, "/data/sub/* /SUBDIR"},
     {"/data/sub"},
     {DataAll, "/data/sub/* /EXCLUDE"},
     {{"/data/sub", Off}, {"/data/sub/a.txt", Off}}},
    {"a filter shows as partly ticked",
     {Modified},
     {},
     {Modified},
     {{"/data", Part}, {"/data/a.txt", Part}, {"/data/Temp", Part}, {"/database", Off}}},
    {"dates are filters too",
     {"/data/* /SUBDIR /AFTER:01/01/26 /BEFORE:12/31/26"},
     {},
     {"/data/* /SUBDIR /AFTER:01/01/26 /BEFORE:12/31/26"},
     {{"/data", Part}, {"/data/b.txt", Part}}},
    {"a folder ticked under a filter gets its own entry; the filter stays",
     {Modified},
     {"/data/Temp", "/data/Temp"},
     {Modified, "/data/Temp/* /SUBDIR"},
     {{"/data", Part}, {"/data/Temp", On}, {"/data/a.txt", Part}}},
    {"a file cleared under a filter is left out",
     {Modified},
     {"/data/a.txt"},
     {Modified, "/data/a.txt /EXCLUDE"},
     {{"/data/a.txt", Off}, {"/data/b.txt", Part}}},
    {"... and ticked again is backed up whatever the filter",
     {Modified},
     {"/data/a.txt", "/data/a.txt"},
     {Modified, "/data/a.txt"},
     {{"/data/a.txt", On}}},
    {"a pattern selects only the names it matches",
     {"/data/*.txt /SUBDIR"},
     {},
     {"/data/*.txt /SUBDIR"},
     {{"/data", Part}, {"/data/sub/a.txt", On}, {"/data/Temp/x.tmp", Off}, {"/data/Temp", Part}}},
    {"without /SUBDIR only the folder's own files",
     {"/data/*.txt"},
     {},
     {"/data/*.txt"},
     {{"/data/a.txt", On}, {"/data/sub", Off}, {"/data/sub/a.txt", Off}}},
    {"a file ticked alone in its folder",
     {},
     {"/data/sub/a.txt"},
     {"/data/sub/a.txt"},
     {{"/data/sub", Part}, {"/data", Part}}},
    {"duplicates, switches in folder names and lines the tree cannot show stay as they are",
     {DataAll, "/data/*.doc /SUBDIR", DataAll, "C:\\Data\\* /SUBDIR", "/data/EXCLUDE/* /SUBDIR",
      "/data/x /exclude", "/data/Temp/* /EXCLUDE", "*.tmp /EXCLUDE"},
     {},
     {DataAll, "/data/*.doc /SUBDIR", DataAll, "C:\\Data\\* /SUBDIR", "/data/EXCLUDE/* /SUBDIR",
      "/data/x /exclude", "/data/Temp/* /EXCLUDE", "*.tmp /EXCLUDE"},
     {{"/data", Part}, {"/data/a.txt", On}, {"/data/Temp", Off}, {"/data/sub", Part}}},
    {"clearing every item of a folder drops the folder's own entry",
     {DataAll},
     {"/data/a.txt", "/data/b.txt", "/data/Temp", "/data/sub"},
     {},
     {{"/data", Off}, {"/data/a.txt", Off}, {"/", Off}}},
    {"... and leaves the folder out when an entry above takes it, one level only",
     {"/* /SUBDIR"},
     {"/media/stick/photo.jpg"},
     {"/* /SUBDIR", "/media/stick/* /EXCLUDE"},
     {{"/media/stick", Off}, {"/media", Part}, {"/data", On}}},
    {"exclusions given first still come last",
     {"/data/Temp/* /EXCLUDE", DataAll},
     {},
     {DataAll, "/data/Temp/* /EXCLUDE"},
     {{"/data/Temp", Off}}},
};

} // namespace

TEST(SourceSelection, ClicksLeaveLinesThatShowTheSameTicksWhenOpenedAgain)
{
    for (const Case &c : Cases) {
        SCOPED_TRACE(c.what);
        // A new selection per case, so no case sees lines left by an earlier one.
        SourceSelection selection(tree());
        selection.SetLines(c.start);
        for (const QString &path : c.clicks)
            selection.Click(path, tree().IsFolder(path));
        // The whole QStringList is compared, so order counts: exclusions must follow the includes
        // they narrow, as the last table row checks even when they were given first.
        EXPECT_EQ(selection.Lines(), c.lines);

        // Ticks are read from a second selection built only from the resulting lines, so state the
        // first selection keeps besides its lines cannot make a case pass.
        SourceSelection reopened(tree());
        reopened.SetLines(selection.Lines());
        for (const auto &[path, tick] : c.ticks)
            EXPECT_EQ(reopened.State(path, tree().IsFolder(path)), tick) << path.toStdString();
    }
}

// HasIncludes is true only when at least one line is an include the file list accepts. Blanks or
// exclusions alone give false, and so do a Windows-style path, a relative pattern and a line whose
// date switch cannot be read, even with /SUBDIR.
TEST(SourceSelection, SomethingIsSelectedOnlyWithAnIncludeLineTheFileListCanRead)
{
    const std::pair<QStringList, bool> cases[] = {
        {{}, false},
        {{"   "}, false},
        {{"/data/Temp/* /EXCLUDE"}, false},
        {{"/data/Temp/* /EXCLUDE", "/data/a.txt"}, true},
        {{"C:\\Data\\* /SUBDIR", "relative/*"}, false},
        {{"/data/* /SUBDIR /AFTER:13/45/26"}, false},
    };
    for (const auto &[lines, has] : cases) {
        SourceSelection selection(tree());
        selection.SetLines(lines);
        // Joining the lines with | puts the failing case's input in the message.
        EXPECT_EQ(selection.HasIncludes(), has) << lines.join(u'|').toStdString();
    }
}
