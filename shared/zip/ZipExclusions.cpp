/*
 * Matches a file's path against exclusion patterns. The constructor sorts each pattern once into
 * one of three kinds: a bare name pattern, an exact path, or a folder pattern paired with a name
 * pattern. matches tries them in turn and stops at the first that holds.
 */
#include "zip/ZipExclusions.h"

#include <QDir>
#include <QFileInfo>

namespace quorin::zip {

ZipExclusions::ZipExclusions(const QList<WildcardPattern> &patterns)
{
    for (const WildcardPattern &pattern : patterns) {
        const QString &text = pattern.pattern();
        const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            m_exclusions.push_back({std::nullopt, pattern, QString()});
        else if (!WildcardPattern::hasWildcards(text))
            m_exclusions.push_back({std::nullopt, pattern, QDir::cleanPath(text)});
        else
            m_exclusions.push_back(
                {WildcardPattern(slash == 0 ? QStringLiteral("/") : text.left(slash)),
                 WildcardPattern(text.mid(slash + 1)), QString()});
    }
}

bool ZipExclusions::matches(const QString &path) const
{
    // The name and folder by the last "/" alone: this runs for every file of a run.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    for (const Exclusion &exclusion : m_exclusions) {
        if (!exclusion.exactPath.isEmpty()) {
            // Compared as spelled: the path passed in is not cleaned here, so an unclean spelling
            // of the same file does not match.
            if (path == exclusion.exactPath)
                return true;
            continue;
        }
        if (!exclusion.name.matches(name))
            continue;
        if (!exclusion.folder)
            return true;
        // Walks up from the file's folder. For /data/cache/x/f.tmp it tries /data/cache/x, then
        // /data/cache, which matches. It stops after trying "/", an empty path or ".".
        for (QString folder = QFileInfo(path).absolutePath();; folder = QFileInfo(folder).path()) {
            if (exclusion.folder->matches(folder))
                return true;
            if (folder == QStringLiteral("/") || folder.isEmpty() || folder == QStringLiteral("."))
                break;
        }
    }
    return false;
}

} // namespace quorin::zip
