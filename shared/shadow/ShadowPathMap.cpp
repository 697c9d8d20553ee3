/*
 * Maps each path between a volume's mount point and the folder its files are read from. The pair
 * chosen is the one with the longest mount point, or device, that holds the path. Both lists are
 * cleaned once when the map is built, and every input path is cleaned too, so prefix tests compare
 * like with like. Pairs whose device equals their drive are live volumes: toReadPath returns such
 * paths as they are, and toOriginalPath ignores them.
 */
#include "shadow/ShadowPathMap.h"

#include <QDir>

namespace quorin::shadow {

namespace {
// Matches whole path components: "/home" holds "/home/a" but not "/homework".
bool liesIn(const QString &path, const QString &root)
{
    // Without this case the test would look for "//", and no cleaned path starts with that.
    if (root == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == root || path.startsWith(root + QLatin1Char('/'));
}
} // namespace

ShadowPathMap::ShadowPathMap(QStringList drives, QStringList devices)
{
    // Cleaning here turns "/home/" into "/home", so liesIn and the length comparisons see the same
    // form as the cleaned lookups.
    const auto count = std::min(drives.size(), devices.size());
    for (qsizetype i = 0; i < count; ++i) {
        m_drives << QDir::cleanPath(drives[i]);
        m_devices << QDir::cleanPath(devices[i]);
    }
}

qsizetype ShadowPathMap::bestMatch(const QString &path, const QStringList &roots) const
{
    qsizetype best = -1;
    for (qsizetype i = 0; i < roots.size(); ++i) {
        // Only a strictly longer root replaces the best one, so of equal roots the first listed
        // wins.
        if (liesIn(path, roots[i]) && (best < 0 || roots[i].size() > roots[best].size()))
            best = i;
    }
    return best;
}

QString ShadowPathMap::rebase(const QString &path, const QString &from, const QString &to)
{
    // From "/home" to "/snap/h", the path "/home/a/b" leaves "/a/b", and cleanPath folds
    // "/snap/h//a/b" into "/snap/h/a/b".
    const QString rest = from == QLatin1String("/") ? path : path.mid(from.size());
    return QDir::cleanPath(to + QLatin1Char('/') + rest);
}

QString ShadowPathMap::toReadPath(const QString &originalPath) const
{
    const QString path = QDir::cleanPath(originalPath);
    const auto best = bestMatch(path, m_drives);
    if (best < 0 || m_drives[best] == m_devices[best])
        return path;
    return rebase(path, m_drives[best], m_devices[best]);
}

QString ShadowPathMap::toOriginalPath(const QString &readPath) const
{
    const QString path = QDir::cleanPath(readPath);
    // Only snapshots count here: a live volume's "device" is the volume itself.
    qsizetype best = -1;
    for (qsizetype i = 0; i < m_devices.size(); ++i) {
        // A live pair maps a path to itself, so it can never stand for a snapshot in the reverse
        // direction.
        if (m_devices[i] == m_drives[i] || !liesIn(path, m_devices[i]))
            continue;
        if (best < 0 || m_devices[i].size() > m_devices[best].size())
            best = i;
    }
    if (best < 0)
        return path;
    return rebase(path, m_devices[best], m_drives[best]);
}

bool ShadowPathMap::hasSnapshots() const
{
    for (qsizetype i = 0; i < m_drives.size(); ++i) {
        if (m_drives[i] != m_devices[i])
            return true;
    }
    return false;
}

} // namespace quorin::shadow
