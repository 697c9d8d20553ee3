/*
 * Passes the file tree through unchanged except for the check box of column 0, whose state is read
 * from the SourceSelection by path and whose writes become clicks on it. After every click, every
 * loaded row is announced as changed, because one click can change the ticks of parents, siblings
 * and children at once.
 */
#include "jobeditor/source/SourceTreeModel.h"

#include "jobeditor/source/SelectionPaths.h"

#include <QFileSystemModel>

namespace quorin::jobeditor {

SourceTreeModel::SourceTreeModel(const FolderListing &listing, QAbstractItemModel *files,
                                 QObject *parent)
    : QIdentityProxyModel(parent), m_listing(listing), m_selection(listing)
{
    setSourceModel(files);
}

void SourceTreeModel::SelectionReplaced()
{
    announceTicks(QModelIndex());
}

QString SourceTreeModel::FilePath(const QModelIndex &index) const
{
    return index.data(QFileSystemModel::FilePathRole).toString();
}

bool SourceTreeModel::IsFolder(const QModelIndex &index) const
{
    // Whether an item is a folder is asked of the listing, so the tree and the selection get the
    // same answer.
    return m_listing.IsFolder(FilePath(index));
}

QModelIndex SourceTreeModel::IndexOf(const QString &path) const
{
    // A QFileSystemModel can find the path itself; any other source is searched among the rows
    // loaded so far.
    if (const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel()))
        return mapFromSource(files->index(path));
    return findLoaded(QModelIndex(), path);
}

QModelIndex SourceTreeModel::findLoaded(const QModelIndex &parent, const QString &path) const
{
    for (int row = 0; row < rowCount(parent); ++row) {
        const QModelIndex child = index(row, 0, parent);
        const QString childPath = FilePath(child);
        if (childPath == path)
            return child;
        // Only the child whose folder holds the path is searched further; if the path is not found
        // there, the result is invalid, whatever rows follow.
        if (paths::isInside(path, childPath))
            return findLoaded(child, path);
    }
    return QModelIndex();
}

QVariant SourceTreeModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::CheckStateRole || index.column() != 0)
        return QIdentityProxyModel::data(index, role);
    // An invalid index has no path to look up, so it gets no check state.
    if (!index.isValid())
        return QVariant();
    switch (m_selection.State(FilePath(index), IsFolder(index))) {
    case TickState::Checked:
        return Qt::Checked;
    case TickState::Partial:
        return Qt::PartiallyChecked;
    case TickState::Unchecked:
        break;
    }
    return Qt::Unchecked;
}

bool SourceTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || index.column() != 0 || !index.isValid())
        return QIdentityProxyModel::setData(index, value, role);
    // The requested value is ignored: the selection alone decides the new state.
    m_selection.Click(FilePath(index), IsFolder(index));
    announceTicks(QModelIndex());
    emit SelectionChanged();
    return true;
}

Qt::ItemFlags SourceTreeModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result = QIdentityProxyModel::flags(index);
    if (index.isValid() && index.column() == 0)
        result |= Qt::ItemIsUserCheckable;
    // Editing is turned off, so the view never opens an editor on an item's name.
    return result & ~Qt::ItemIsEditable;
}

// Only what is loaded can be on screen; the rest reads its state when it is loaded.
void SourceTreeModel::announceTicks(const QModelIndex &parent)
{
    const int rows = rowCount(parent);
    // An empty level stops the recursion; without this check, index(rows - 1) would ask for row
    // -1.
    if (rows == 0)
        return;
    emit dataChanged(index(0, 0, parent), index(rows - 1, 0, parent), {Qt::CheckStateRole});
    for (int row = 0; row < rows; ++row) {
        const QModelIndex child = index(row, 0, parent);
        // Only rows that have children of their own are descended into.
        if (rowCount(child) > 0)
            announceTicks(child);
    }
}

} // namespace quorin::jobeditor
