/*
 * Reads the mounted removable volumes once, so entry text, mount points and lookups all index the
 * same list.
 */
#include "jobeditor/RemovableDriveList.h"

namespace quorin {

RemovableDriveList::RemovableDriveList(const RemovableVolumes &volumes)
    : m_volumes(volumes.Mounted())
{}

QStringList RemovableDriveList::Entries() const
{
    QStringList entries;
    for (const RemovableVolume &volume : m_volumes)
        entries << volume.mountPoint + QLatin1Char(' ') + volume.label;
    return entries;
}

QString RemovableDriveList::MountPoint(int index) const
{
    // A negative or past-end index, such as -1 for no selection, gives an empty path.
    return index >= 0 && index < Count() ? m_volumes[std::size_t(index)].mountPoint : QString();
}

int RemovableDriveList::IndexOf(const QString &path) const
{
    return VolumeHolding(m_volumes, path);
}

} // namespace quorin
