/*
 * Compares and splits absolute paths with plain string tests on whole folder names. The root "/"
 * is the one special case throughout, because it already ends in the slash every other folder
 * needs added.
 */
#include "jobeditor/source/SelectionPaths.h"

namespace quorin::jobeditor::paths {

namespace {
const QString Root = QStringLiteral("/");
}

bool isInside(const QString &path, const QString &folder)
{
    if (folder == Root)
        return path.size() > 1 && path.startsWith(Root);
    // The slash after the prefix keeps "/database" out of "/data": for "/data" (size 5) the path
    // must be longer than 6 and have '/' at index 5.
    return path.size() > folder.size() + 1 && path.startsWith(folder) &&
           path[folder.size()] == QLatin1Char('/');
}

bool isAtOrInside(const QString &path, const QString &folder)
{
    return path == folder || isInside(path, folder);
}

QString parentOf(const QString &path)
{
    if (path == Root)
        return QString();
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    return slash == 0 ? Root : path.left(slash);
}

QString nameOf(const QString &path)
{
    // With no slash lastIndexOf gives -1, so the whole path is its own name.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString childTowards(const QString &folder, const QString &path)
{
    // The search starts just past the folder: childTowards("/", "/data/a") finds the slash at 5
    // and gives "/data"; with no slash left the path itself is the child.
    const qsizetype start = folder == Root ? 1 : folder.size() + 1;
    const qsizetype slash = path.indexOf(QLatin1Char('/'), start);
    return slash < 0 ? path : path.left(slash);
}

QString allFilesIn(const QString &folder)
{
    return folder == Root ? QStringLiteral("/*") : folder + QStringLiteral("/*");
}

QString excludeLine(const QString &path, bool isFolder)
{
    return (isFolder ? allFilesIn(path) : path) + QStringLiteral(" /EXCLUDE");
}

} // namespace quorin::jobeditor::paths
