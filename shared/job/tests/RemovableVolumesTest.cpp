// The kernel's removable flag read from a sysfs tree laid out as the kernel lays it out.

#include "job/RemovableVolumes.h"

#include "testsupport/TempTree.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace quorin;

TEST(RemovableVolumes, TheFlagOfTheDiskThatHoldsTheDevice)
{
    test::TempTree tree(test::TempTree::Home::Leave);
    // devices/<bus>/block/<disk>/removable, partitions as sub-folders with a "partition" file,
    // and class/block/<name> as links to them.
    struct Disk
    {
        const char *name;
        const char *removable;
        std::vector<const char *> partitions;
    };
    // Each disk folder carries its own removable flag, while partitions carry only a "partition"
    // file. A partition's answer therefore has to come from the disk above it: sda1 and sda2 read
    // as not removable, and sdb1 as removable.
    const Disk disks[] = {
        {"sda", "0", {"sda1", "sda2"}},  {"sdb", "1", {"sdb1"}}, {"mmcblk0", "1", {"mmcblk0p1"}},
        {"nvme0n1", "0", {"nvme0n1p1"}}, {"sr0", "1", {}},
    };
    const QString classBlock = tree.folder(QStringLiteral("class/block"));
    for (const Disk &disk : disks) {
        const QString diskFolder =
            QStringLiteral("devices/pci0/block/%1").arg(QString::fromLatin1(disk.name));
        tree.file(diskFolder + QStringLiteral("/removable"), QByteArray(disk.removable) + '\n');
        // Entries under class/block are symbolic links into the devices tree, so the lookup must
        // follow a link to reach the device's folder and the disk folder above it.
        ASSERT_TRUE(QFile::link(tree.path(diskFolder),
                                QDir(classBlock).filePath(QString::fromLatin1(disk.name))));
        for (const char *partition : disk.partitions) {
            const QString partitionFolder =
                diskFolder + QLatin1Char('/') + QString::fromLatin1(partition);
            tree.file(partitionFolder + QStringLiteral("/partition"), "1\n");
            ASSERT_TRUE(QFile::link(tree.path(partitionFolder),
                                    QDir(classBlock).filePath(QString::fromLatin1(partition))));
        }
    }
    const SystemRemovableVolumes volumes(classBlock);
    // Whole disks such as /dev/sdb and /dev/sr0 answer from their own flag. A device with no entry
    // in class/block, a name outside /dev and an empty name all come back false.
    const std::pair<const char *, bool> cases[] = {
        {"/dev/sda1", false},     {"/dev/sda2", false},
        {"/dev/sdb1", true},      {"/dev/sdb", true},
        {"/dev/mmcblk0p1", true}, {"/dev/nvme0n1p1", false},
        {"/dev/sr0", true},       {"/dev/dm-0", false}, // not listed: a device-mapper volume
        {"tmpfs", false},         {"", false},
    };
    for (const auto &[device, removable] : cases)
        EXPECT_EQ(volumes.IsRemovableDevice(QByteArray(device)), removable) << device;
}
