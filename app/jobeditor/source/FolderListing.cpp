/*
 * Reads folders straight from the disk with QDir and QFileInfo; a folder that cannot be read gives
 * an empty list.
 */
#include "jobeditor/source/FolderListing.h"

#include <QDir>
#include <QFileInfo>

namespace quorin::jobeditor {

std::vector<FolderItem> FileSystemListing::Items(const QString &folder) const
{
    std::vector<FolderItem> items;
    const QDir dir(folder);
    const auto filter = QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot;
    // NoSort leaves the order to the file system, which the interface allows, so no time is spent
    // sorting.
    for (const QFileInfo &info : dir.entryInfoList(filter, QDir::NoSort))
        items.push_back({info.absoluteFilePath(), info.isDir()});
    return items;
}

bool FileSystemListing::IsFolder(const QString &path) const
{
    return QFileInfo(path).isDir();
}

} // namespace quorin::jobeditor
