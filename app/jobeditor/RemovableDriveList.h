#pragma once
// The destination page's list of removable disks, read once when the page is made: one entry
// per mounted removable volume, its mount point, a blank and its label ("/media/ann/STICK
// STICK"; the mount point and the blank when it has no label). The page's RemovableDrive is the
// mount point of the selected entry; a stored DestinationPath selects the entry whose volume
// holds it. An empty list leaves the page's "Removable disk" option disabled.

#include "job/RemovableVolumes.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace quorin {

class RemovableDriveList
{
public:
    explicit RemovableDriveList(const RemovableVolumes &volumes);

    QStringList Entries() const;
    int Count() const { return int(m_volumes.size()); }
    // The mount point of an entry; empty outside the list.
    QString MountPoint(int index) const;
    // The entry whose mount point holds the path (the deepest one); -1 when no entry does.
    int IndexOf(const QString &path) const;

private:
    std::vector<RemovableVolume> m_volumes;
};

} // namespace quorin
