#pragma once
// Read-only btrfs snapshots, made through the filesystem's own calls (no outside program).
//
// A volume can be snapshotted when
//  - it is on btrfs and its mount point is the top of a subvolume;
//  - it holds no other subvolume (a snapshot would show those as empty folders, and their
//    files would silently be missing from the backup), apart from earlier snapshots in its
//    ".quorin-shadow" folder;
//  - the user may snapshot it: the kernel lets the owner of a subvolume (or root) do so,
//    given write access to its ".quorin-shadow" folder.
// The snapshots go into "<volume>/.quorin-shadow/" (mode 0700), which lies on the same
// filesystem, as a snapshot must.
//
// Releasing deletes the snapshot subvolume. Where the kernel refuses that to a user (without
// root or the "user_subvol_rm_allowed" mount option), the snapshot is made writable (its
// owner may), emptied and removed as an empty subvolume. That removal never leaves the
// snapshot: it does not follow links and does not enter anything on another device.

#include "shadowclient/VolumeSnapshotter.h"

namespace quorin::shadow {

class BtrfsSnapshotter : public VolumeSnapshotter
{
public:
    static inline const char *FolderName = ".quorin-shadow";

    std::optional<QString> snapshot(const QString &volume, const QString &folderName,
                                    QString &why) override;
    bool release(const QString &snapshotPath, QString &why) override;
    std::optional<QString> filesystemRefuses(const QString &volume) const override;
};

} // namespace quorin::shadow
