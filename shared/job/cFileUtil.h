#pragma once
// Drive checks on volumes: a "drive" is the mounted volume that holds a path (its mount point).
//
// Nothing here throws: a path that cannot be examined counts as missing or not ready.

#include <QString>

namespace quorin {

class cFileUtil
{
public:
    enum class DriveState : int { Missing = 1, NotReady = 2, Ready = 3 };

    // The program's shared object.
    static cFileUtil &instance();

    // Missing: the path does not exist or its volume is gone. NotReady: it exists but cannot
    // be read, its volume is not ready, or (needWrite) its volume is mounted read-only.
    // Ready otherwise. Callers compare with 1, 2, 3 through toInt().
    DriveState DriveStatus(const QString &path, bool needWrite = true) const;
    bool FileExists(const QString &path) const;
    // The volume's label, else its mount point; the path itself when no volume holds it.
    QString DriveLabel(const QString &path) const;

    static constexpr int toInt(DriveState state) { return static_cast<int>(state); }
};

} // namespace quorin
