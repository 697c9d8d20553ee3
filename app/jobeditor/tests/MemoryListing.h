/*
 * Builds a folder tree in memory from a list of paths and answers the two FolderListing queries
 * from it: which items sit directly inside a folder, and whether a path is a folder. The root,
 * every listed path and every folder above it are keys of one sorted map whose value marks
 * folders, so Items returns children in the map's key order.
 */
#pragma once
// A file system in memory for the source tree's tests: folders end in "/" in the list.

#include "jobeditor/source/FolderListing.h"
#include "jobeditor/source/SelectionPaths.h"

#include <QStringList>

#include <map>

namespace quorin::test {

class MemoryListing : public jobeditor::FolderListing
{
public:
    explicit MemoryListing(const QStringList &paths)
    {
        m_folder[QStringLiteral("/")] = true;
        for (QString path : paths) {
            const bool folder = path.endsWith(QLatin1Char('/'));
            if (folder)
                path.chop(1);
            // Assigned, so a path listed twice takes the kind of its last listing. The parent loop
            // of a later item can still mark it as a folder.
            m_folder[path] = folder;
            // Every folder above an item exists too.
            for (QString up = jobeditor::paths::parentOf(path); !up.isEmpty();
                 up = jobeditor::paths::parentOf(up))
                m_folder[up] = true;
        }
    }

    std::vector<jobeditor::FolderItem> Items(const QString &folder) const override
    {
        std::vector<jobeditor::FolderItem> items;
        for (const auto &[path, isFolder] : m_folder)
            if (path != QStringLiteral("/") && jobeditor::paths::parentOf(path) == folder)
                items.push_back({path, isFolder});
        return items;
    }

    bool IsFolder(const QString &path) const override
    {
        const auto it = m_folder.find(path);
        // A path not in the map is not a folder.
        return it != m_folder.end() && it->second;
    }

private:
    std::map<QString, bool> m_folder;
};

} // namespace quorin::test
