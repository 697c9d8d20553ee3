#pragma once
// How a run reads its files through the snapshots and names them by their original paths.
//
// drives[i] is a volume (its mount point) and devices[i] the folder its files are read
// from: the volume's snapshot, or the volume itself when it has none. A path belongs to the
// volume with the longest mount point it lies in (volumes may sit inside each other, as
// "/home" inside "/"), so a file on a volume without a snapshot is read live even when an
// outer volume has one.

#include <QString>
#include <QStringList>

namespace quorin::shadow {

class ShadowPathMap
{
public:
    ShadowPathMap() = default;
    // Pairs beyond the shorter list are ignored.
    ShadowPathMap(QStringList drives, QStringList devices);

    // Where to read an original path: inside its volume's snapshot, or the path itself.
    QString toReadPath(const QString &originalPath) const;
    // The original path of a path that toReadPath gave (through the snapshot of its volume);
    // a path under no snapshot is returned unchanged.
    QString toOriginalPath(const QString &readPath) const;

    // True when at least one volume is read through a snapshot.
    bool hasSnapshots() const;

private:
    // The pair whose `roots` entry (volume or device) is the longest prefix of the path.
    qsizetype bestMatch(const QString &path, const QStringList &roots) const;
    static QString rebase(const QString &path, const QString &from, const QString &to);

    QStringList m_drives;
    QStringList m_devices;
};

} // namespace quorin::shadow
