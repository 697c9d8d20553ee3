/*
 * Looks up the archive path among the currently mounted removable volumes and returns a copy of
 * the matching volume, or std::nullopt when VolumeHolding returns a negative index.
 */
#include "restore/RestoreMedium.h"

namespace quorin {

std::optional<RemovableVolume> MountedMediumOf(const RemovableVolumes &volumes,
                                               const QString &archivePath)
{
    const std::vector<RemovableVolume> mounted = volumes.Mounted();
    const int index = VolumeHolding(mounted, archivePath);
    if (index < 0)
        return std::nullopt;
    return mounted[std::size_t(index)];
}

} // namespace quorin
