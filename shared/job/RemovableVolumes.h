#pragma once
// The mounted removable volumes (USB sticks, memory cards, removable disks) for the destination
// page's list of removable disks and for the restore runner: each with its mount point, label
// and free space. A volume counts as removable when the kernel marks the disk that holds it
// removable (the "removable" flag in sysfs); which volumes are mounted comes from QStorageInfo.
//
// The windows and the restore runner take a RemovableVolumes&, so their tests put a fake in
// (testsupport/FakeRemovableVolumes.h). Nothing here throws.

#include <QByteArray>
#include <QString>

#include <vector>

namespace quorin {

struct RemovableVolume
{
    QString mountPoint;    // "/media/ann/STICK": the volume's "root", shown as it is
    QString label;         // the file system's label; empty when it has none
    qint64 bytesFree = -1; // room for the current user; -1 when it cannot be read
    bool operator==(const RemovableVolume &) const = default;
};

class RemovableVolumes
{
public:
    virtual ~RemovableVolumes() = default;
    // The removable volumes mounted now, ordered by mount point.
    virtual std::vector<RemovableVolume> Mounted() const = 0;
};

// The volume whose mount point holds the path (the deepest one when volumes lie inside each
// other), as an index into the list; -1 when none does. "/media/ann/STICK1/x" is not held by
// "/media/ann/STICK".
int VolumeHolding(const std::vector<RemovableVolume> &volumes, const QString &path);

class SystemRemovableVolumes : public RemovableVolumes
{
public:
    // sysBlockFolder: where the kernel lists the block devices; another folder for tests.
    explicit SystemRemovableVolumes(
        const QString &sysBlockFolder = QStringLiteral("/sys/class/block"));

    std::vector<RemovableVolume> Mounted() const override;

    // Whether the disk that holds a block device ("/dev/sdb1", or the disk "/dev/sdb" itself)
    // is marked removable. False for devices the kernel does not list (network and virtual
    // file systems, device-mapper volumes).
    bool IsRemovableDevice(const QByteArray &device) const;

private:
    QString m_sysBlockFolder;
};

} // namespace quorin
