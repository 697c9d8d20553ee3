#pragma once
// What the source selection needs to know about the file system: the items of a folder and
// whether a path is a folder. The real listing reads the disk; tests give a tree in memory.
//
// Nothing here throws: a folder that cannot be read has no items.

#include <QString>

#include <vector>

namespace quorin::jobeditor {

struct FolderItem
{
    QString path; // absolute
    bool isFolder = false;
};

class FolderListing
{
public:
    virtual ~FolderListing() = default;
    // The items directly inside the folder, in any order.
    virtual std::vector<FolderItem> Items(const QString &folder) const = 0;
    virtual bool IsFolder(const QString &path) const = 0;
};

// The file system as the source tree shows it: every entry but "." and "..", hidden ones
// included; folders reached through a link count as folders, as the file list sees them.
class FileSystemListing : public FolderListing
{
public:
    std::vector<FolderItem> Items(const QString &folder) const override;
    bool IsFolder(const QString &path) const override;
};

} // namespace quorin::jobeditor
