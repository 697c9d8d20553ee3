/*
 * Lists mounted removable volumes by taking every mount from QStorageInfo and keeping those whose
 * device, followed through symlinks to its node, leads to a sysfs disk folder whose "removable"
 * flag reads "1". The kept volumes are sorted by mount point. VolumeHolding matches a path against
 * mount points on whole path components and prefers the longest mount point.
 */
#include "job/RemovableVolumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>

namespace quorin {

int VolumeHolding(const std::vector<RemovableVolume> &volumes, const QString &path)
{
    if (path.isEmpty())
        return -1;
    // Both sides are cleaned, so a trailing slash or "a/../" on either side does not spoil the
    // comparison.
    const QString clean = QDir::cleanPath(path);
    int found = -1;
    qsizetype foundLength = -1;
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        const QString mountPoint = QDir::cleanPath(volumes[i].mountPoint);
        // The added slash keeps "/media/ann/STICK1/x" from matching "/media/ann/STICK". The root
        // "/" already ends in a slash, so it holds every absolute path.
        const QString prefix =
            mountPoint.endsWith(QLatin1Char('/')) ? mountPoint : mountPoint + QLatin1Char('/');
        const bool holds = clean == mountPoint || clean.startsWith(prefix);
        // With "/media" and "/media/ann/STICK" both holding "/media/ann/STICK/a", the longer one
        // wins. On equal lengths the strict ">" keeps the first.
        if (holds && mountPoint.size() > foundLength) {
            found = int(i);
            foundLength = mountPoint.size();
        }
    }
    return found;
}

SystemRemovableVolumes::SystemRemovableVolumes(const QString &sysBlockFolder)
    : m_sysBlockFolder(sysBlockFolder)
{}

bool SystemRemovableVolumes::IsRemovableDevice(const QByteArray &device) const
{
    // "/dev/disk/by-label/STICK" and the like lead to the device node itself.
    const QString path = QFile::decodeName(device);
    const QString node = QFileInfo(path).canonicalFilePath();
    // When the node cannot be resolved, the name of the path as given is used.
    const QString name = QFileInfo(node.isEmpty() ? path : node).fileName();
    if (name.isEmpty())
        return false;
    // The sysfs entry of a partition lies in the folder of its disk, which holds the flag.
    QString entry = QFileInfo(QDir(m_sysBlockFolder).filePath(name)).canonicalFilePath();
    if (entry.isEmpty())
        return false;
    // For example, ".../sdb/sdb1" holds a "partition" file, so the flag is read from ".../sdb".
    if (QFileInfo::exists(QDir(entry).filePath(QStringLiteral("partition"))))
        entry = QFileInfo(entry).path();
    QFile flag(QDir(entry).filePath(QStringLiteral("removable")));
    if (!flag.open(QIODevice::ReadOnly))
        return false;
    // The flag file ends in a newline, hence the trim.
    return flag.readAll().trimmed() == "1";
}

std::vector<RemovableVolume> SystemRemovableVolumes::Mounted() const
{
    std::vector<RemovableVolume> volumes;
    for (const QStorageInfo &storage : QStorageInfo::mountedVolumes()) {
        if (!storage.isValid() || !IsRemovableDevice(storage.device()))
            continue;
        RemovableVolume volume;
        volume.mountPoint = storage.rootPath();
        volume.label = storage.name();
        volume.bytesFree = storage.isReady() ? storage.bytesAvailable() : -1;
        volumes.push_back(std::move(volume));
    }
    std::sort(volumes.begin(), volumes.end(),
              [](const RemovableVolume &a, const RemovableVolume &b) {
                  return a.mountPoint < b.mountPoint;
              });
    return volumes;
}

} // namespace quorin
