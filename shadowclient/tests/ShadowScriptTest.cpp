// The script's device lines, the folders a run may read, and the mapping between original
// paths and paths through the snapshots.
#include "shadow/ShadowPathMap.h"
#include "shadow/ShadowScript.h"
#include "testsupport/TempTree.h"
#include "shadow/cShadowCopyStarter.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>

#include <gtest/gtest.h>

using namespace quorin::shadow;

// Of the seven script lines, three parse: the match on "SET SHADOW_DEVICE_" is case-sensitive and
// must start the line, a line without "=" is skipped, and the path runs to the end of the line
// with only the line break removed ("\r\n" or "\n"). So the results are symbols '1', '3' and 'C',
// with an empty path allowed for 'C'.
TEST(ShadowScript, DeviceLines)
{
    const QByteArray script = "@echo off\r\n"
                              "SET SHADOW_DEVICE_1=/vol/.quorin-shadow/run-a-1\r\n"
                              "set shadow_device_2=/lower/case\n"
                              "SET SHADOW_DEVICE_3=/with blank at end \n"
                              "SET SHADOW_DEVICE_4/no/equals\n"
                              "SET SHADOW_DEVICE_C=\n"
                              " SET SHADOW_DEVICE_5=/leading/blank";
    const auto lines = ShadowScript::parseDeviceLines(script);
    // ASSERT rather than EXPECT, so that a short result stops the test before lines[2] is indexed.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].symbol, QLatin1Char('1'));
    EXPECT_EQ(lines[0].path, QStringLiteral("/vol/.quorin-shadow/run-a-1"));
    // The trailing blank is part of the path and is kept.
    EXPECT_EQ(lines[1].path, QStringLiteral("/with blank at end "));
    EXPECT_EQ(lines[2].symbol, QLatin1Char('C'));
    EXPECT_EQ(lines[2].path, QString());

    // What the helper writes, the engine reads back, for every symbol.
    for (int i = 0; i < ShadowScript::MaxVolumes; ++i) {
        // symbolFor gives a symbol for each index from 0 to MaxVolumes - 1, and nothing past that
        // range (see the check after the loop).
        const QChar symbol = *ShadowScript::symbolFor(i);
        const auto back = ShadowScript::parseDeviceLines(
            ShadowScript::deviceLine(symbol, QStringLiteral("/p")).toUtf8());
        ASSERT_EQ(back.size(), 1u);
        // Round trip: a line built by deviceLine and parsed again must give back the index the
        // symbol was made from.
        EXPECT_EQ(ShadowScript::indexOfSymbol(back[0].symbol), i);
    }
    EXPECT_FALSE(ShadowScript::symbolFor(ShadowScript::MaxVolumes));
}

// isRunDevice accepts a path only when all of these hold: it is absolute and already clean, it
// names an existing real folder (not a link or a file), and its name is "<token>-<symbol>" for
// this very symbol.
TEST(ShadowScript, OnlyFoldersMadeForThisRunAreRead)
{
    quorin::test::TempTree tree;
    const QString token = QStringLiteral("run-Ab12Cd");
    const QString good = tree.folder(QStringLiteral("snaps/run-Ab12Cd-2"));
    tree.folder(QStringLiteral("elsewhere"));
    // A link whose name fits the run pattern but that points at an unrelated folder; the name
    // alone must not be enough.
    QFile::link(tree.path(QStringLiteral("elsewhere")),
                tree.path(QStringLiteral("snaps/run-Ab12Cd-3")));
    tree.file(QStringLiteral("snaps/run-Ab12Cd-4"), "a file");

    struct Case
    {
        QString path;
        QChar symbol;
        bool used;
    };
    const Case cases[] = {
        {good, QLatin1Char('2'), true},
        {good, QLatin1Char('1'), false}, // named for another volume
        {tree.path(QStringLiteral("elsewhere")), QLatin1Char('2'), false}, // not named for this run
        {tree.path(QStringLiteral("snaps/run-Ab12Cd-3")), QLatin1Char('3'), false}, // a link
        {tree.path(QStringLiteral("snaps/run-Ab12Cd-4")), QLatin1Char('4'), false}, // a file
        {tree.path(QStringLiteral("snaps/run-Ab12Cd-5")), QLatin1Char('5'), false}, // missing
        {tree.path(QStringLiteral("snaps/x/../run-Ab12Cd-2")), QLatin1Char('2'),
         false},                                                         // not clean
        {QStringLiteral("snaps/run-Ab12Cd-2"), QLatin1Char('2'), false}, // relative
    };
    for (const Case &c : cases)
        EXPECT_EQ(ShadowScript::isRunDevice(c.path, token, c.symbol), c.used)
            << c.path.toStdString();
    // With an empty token, no folder counts as belonging to the run, not even the good one.
    EXPECT_FALSE(ShadowScript::isRunDevice(good, QString(), QLatin1Char('2')));

    // runTokenOf takes the name of the script's parent folder. A hidden name (leading dot) or a
    // name with a blank gives an empty token.
    EXPECT_EQ(ShadowScript::runTokenOf(QStringLiteral("/data/shadow/run-Ab12Cd/script")), token);
    EXPECT_EQ(ShadowScript::runTokenOf(QStringLiteral("/data/shadow/.hidden/script")), QString());
    EXPECT_EQ(ShadowScript::runTokenOf(QStringLiteral("/data/shadow/a b/script")), QString());
}

TEST(ShadowPathMap, ReadsThroughSnapshotsAndNamesByOriginalPaths)
{
    // "/" has a snapshot, "/home" (a volume inside it) is read live, "/srv" has one too.
    const ShadowPathMap map({QStringLiteral("/"), QStringLiteral("/home"), QStringLiteral("/srv")},
                            {QStringLiteral("/.quorin-shadow/run-x-1"), QStringLiteral("/home"),
                             QStringLiteral("/srv/.quorin-shadow/run-x-3")});
    struct Case
    {
        QString original;
        QString read;
    };
    // Matching goes by whole path components: "/homework" is not inside "/home", so it falls back
    // to the snapshot of "/". "/home" maps to itself, so it is read live.
    const Case cases[] = {
        {QStringLiteral("/etc/hosts"), QStringLiteral("/.quorin-shadow/run-x-1/etc/hosts")},
        {QStringLiteral("/home/ann/a.txt"), QStringLiteral("/home/ann/a.txt")},
        {QStringLiteral("/homework/a.txt"),
         QStringLiteral("/.quorin-shadow/run-x-1/homework/a.txt")},
        {QStringLiteral("/srv/www/index.html"),
         QStringLiteral("/srv/.quorin-shadow/run-x-3/www/index.html")},
        {QStringLiteral("/srv"), QStringLiteral("/srv/.quorin-shadow/run-x-3")},
    };
    // Each pair is checked in both directions, so toOriginalPath must exactly undo toReadPath.
    for (const Case &c : cases) {
        EXPECT_EQ(map.toReadPath(c.original), c.read) << c.original.toStdString();
        EXPECT_EQ(map.toOriginalPath(c.read), c.original) << c.read.toStdString();
    }
    EXPECT_TRUE(map.hasSnapshots());
    // A map in which every read path equals its original has no snapshots.
    EXPECT_FALSE(ShadowPathMap({QStringLiteral("/a")}, {QStringLiteral("/a")}).hasSnapshots());
}

TEST(ShadowCopyStarter, VolumesOfIncludeEntries)
{
    quorin::test::TempTree tree;
    const QString a = tree.folder(QStringLiteral("a"));
    // The volume holding the temporary tree, found the same way the starter is expected to find
    // it, so the two can be compared.
    const QString volume = QDir::cleanPath(QStorageInfo(a).rootPath());
    // The volume is worked out from the fixed leading folders of each entry. Wildcards, text after
    // a blank, and folders that don't exist still resolve to the volume of "a", and "a" is listed
    // only once. Relative entries add no volume.
    const QStringList entries = {
        a + QStringLiteral("/*.txt /SUBDIR"),
        a + QStringLiteral("/missing/deeper/*"),
        QStringLiteral("/proc/self/status"),
        QStringLiteral("relative/path"),
    };
    const QStringList volumes = cShadowCopyStarter::volumesOf(entries);
    // The first two entries share a volume, so the count is two. If the tree itself lived on
    // "/proc", both volumes would be the same and the count would be one.
    ASSERT_EQ(volumes.size(), volume == QLatin1String("/proc") ? 1 : 2);
    // Volumes come back in the order the entries first name them.
    EXPECT_EQ(volumes[0], volume);
    EXPECT_EQ(volumes.last(), QStringLiteral("/proc"));
    EXPECT_EQ(cShadowCopyStarter::helperNameFor(8), QStringLiteral("qorvscxp"));
    EXPECT_EQ(cShadowCopyStarter::helperNameFor(9), QStringLiteral("qorvscadv"));
    // 7 has no helper name and yields an empty string.
    EXPECT_EQ(cShadowCopyStarter::helperNameFor(7), QString());
}
