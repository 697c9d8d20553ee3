// The destination page's removable disks, from the volumes a fake says are mounted.

#include "jobeditor/RemovableDriveList.h"

#include "testsupport/FakeRemovableVolumes.h"
#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

using namespace quorin;

// Builds a RemovableDriveList over three fake mounted volumes and checks three things. Each
// display entry is the mount point, a space, then the label, so the unlabeled volume's entry ends
// in a bare space. MountPoint returns an empty string for indexes outside 0 to 2. IndexOf matches
// whole path components and prefers the deepest mount holding a path: the STICK1 path maps to 1,
// not 0, while an unmounted sibling, an unrelated path or an empty string gives -1. An empty fake
// yields zero entries.
TEST(RemovableDriveList, EntriesAndTheEntryThatHoldsAStoredPath)
{
    const test::FakeRemovableVolumes volumes({
        {QStringLiteral("/media/ann/STICK"), QStringLiteral("STICK"), 1000},
        {QStringLiteral("/media/ann/STICK1"), QString(), -1},
        {QStringLiteral("/media/ann/STICK/inner"), QStringLiteral("INNER"), 5},
    });
    const RemovableDriveList list(volumes);
    EXPECT_EQ(list.Entries(), (QStringList{QStringLiteral("/media/ann/STICK STICK"),
                                           QStringLiteral("/media/ann/STICK1 "),
                                           QStringLiteral("/media/ann/STICK/inner INNER")}));
    EXPECT_EQ(list.MountPoint(1), QStringLiteral("/media/ann/STICK1"));
    EXPECT_TRUE(list.MountPoint(3).isEmpty());
    EXPECT_TRUE(list.MountPoint(-1).isEmpty());

    const std::pair<const char *, int> cases[] = {
        {"/media/ann/STICK", 0},
        {"/media/ann/STICK/", 0},
        {"/media/ann/STICK/backup/Docs", 0},
        {"/media/ann/STICK1/x", 1},         // not STICK: a name that only begins the same
        {"/media/ann/STICK/inner/deep", 2}, // the deepest volume that holds it
        {"/media/ann/STICK2", -1},
        {"/home/ann", -1},
        {"", -1},
    };
    for (const auto &[path, index] : cases)
        EXPECT_EQ(list.IndexOf(QString::fromLatin1(path)), index) << path;

    EXPECT_EQ(RemovableDriveList(test::FakeRemovableVolumes()).Count(), 0);
}
