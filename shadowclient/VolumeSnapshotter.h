#pragma once
// Makes and releases the point-in-time copies of volumes for the snapshot helper.

#include <QString>

#include <optional>

namespace quorin::shadow {

class VolumeSnapshotter
{
public:
    virtual ~VolumeSnapshotter() = default;
    // Makes a read-only snapshot of the volume (a mount point) in a new folder named
    // `folderName`, and returns that folder's path; or nothing, with the reason in `why`.
    virtual std::optional<QString> snapshot(const QString &volume, const QString &folderName,
                                            QString &why) = 0;
    // Releases a snapshot made by snapshot(). False, with the reason in `why`, when it stays.
    virtual bool release(const QString &snapshotPath, QString &why) = 0;
    // Why the volume's kind of filesystem can never hold such a snapshot, decided at once from
    // its type alone; nothing when it may (snapshot() can still refuse it).
    virtual std::optional<QString> filesystemRefuses(const QString &volume) const
    {
        (void)volume;
        return std::nullopt;
    }
};

} // namespace quorin::shadow
