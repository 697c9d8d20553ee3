/*
 * Gives folder trees a file-system model whose icons come only from the kind of each entry:
 * KindOnlyIconProvider maps an entry to the style's standard folder, drive, computer or file icon,
 * and never loads a file's own icon. FileSystemTreeModel installs that provider and shows the
 * whole file system read-only. ShowFolderTree then puts any such model into a tree view with only
 * the name column, and opens the tree down to a given entry.
 */
#include "kit/FileSystemTreeModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QStyle>
#include <QTreeView>

namespace quorin::kit {

// Any kind other than folder, drive or computer, including File and Network, gets the plain file
// icon.
QIcon KindOnlyIconProvider::icon(IconType type) const
{
    switch (type) {
    case Folder:
        return QApplication::style()->standardIcon(QStyle::SP_DirIcon);
    case Drive:
        return QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon);
    case Computer:
        return QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
    default:
        return QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    }
}

QIcon KindOnlyIconProvider::icon(const QFileInfo &info) const
{
    // A root such as "/" is a drive, even though it is also a folder.
    if (info.isRoot())
        return icon(Drive);
    return icon(info.isDir() ? Folder : File);
}

QString KindOnlyIconProvider::type(const QFileInfo &info) const
{
    // Only two type texts exist, so a link to a folder reads "Folder" and anything else reads
    // "File".
    return info.isDir() ? QStringLiteral("Folder") : QStringLiteral("File");
}

FileSystemTreeModel::FileSystemTreeModel(QDir::Filters filters, QObject *parent)
    : QFileSystemModel(parent)
{
    // The provider is the model's own member, so it lives exactly as long as the model that points
    // at it.
    setIconProvider(&icons);
    setFilter(filters);
    setReadOnly(true);
    // The root is "/" whatever filters the caller passes, so every folder can be reached from the
    // top.
    setRootPath(QStringLiteral("/"));
}

void ShowFolderTree(QTreeView &view, QAbstractItemModel &model, const QModelIndex &openAt)
{
    view.setModel(&model);
    view.setHeaderHidden(true);
    view.setUniformRowHeights(true);
    // Column 0 is the name. Size, type and date are hidden, so only one column is left.
    for (int column = 1; column < model.columnCount(); ++column)
        view.hideColumn(column);
    // The ancestors are expanded and openAt itself is not. A row two levels deep therefore opens
    // its parent and grandparent and stays closed itself.
    for (QModelIndex up = openAt.parent(); up.isValid(); up = up.parent())
        view.expand(up);
    // An invalid openAt leaves the tree folded at its top.
    if (openAt.isValid())
        view.scrollTo(openAt, QAbstractItemView::PositionAtTop);
}

} // namespace quorin::kit
