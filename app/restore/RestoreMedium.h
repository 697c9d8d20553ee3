#pragma once
// The medium of a backup set on a removable disk: the archive's path (the catalog's location)
// lies on a mounted removable volume while the disk is in, and the restore run asks for the
// disk, naming its label, while it is not.

#include "job/RemovableVolumes.h"

#include <QString>

#include <optional>

namespace quorin {

// The mounted removable volume that holds the archive path; std::nullopt while none does.
std::optional<RemovableVolume> MountedMediumOf(const RemovableVolumes &volumes,
                                               const QString &archivePath);

} // namespace quorin
