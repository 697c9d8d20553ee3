#pragma once
// The source page's folder tree: a file tree (the page's: the file system from "/" down,
// folders and files, hidden ones included) with a check box on every item whose state comes
// from the model's SourceSelection.
//
// Setting the check state of an item (the view does so when the user clicks its box) stands
// for one click on it, whatever state is asked for: the selection decides the new state
// (SourceSelection::Click). After every click all items the tree has loaded are told that
// their check state may have changed, and SelectionChanged is emitted.

#include "jobeditor/source/FolderListing.h"
#include "jobeditor/source/SourceSelection.h"

#include <QIdentityProxyModel>

namespace quorin::jobeditor {

class SourceTreeModel : public QIdentityProxyModel
{
    Q_OBJECT
public:
    // `files` gives each item's absolute path in QFileSystemModel::FilePathRole; `listing`
    // reads the same files. Neither is owned.
    SourceTreeModel(const FolderListing &listing, QAbstractItemModel *files,
                    QObject *parent = nullptr);

    SourceSelection &Selection() { return m_selection; }
    const SourceSelection &Selection() const { return m_selection; }
    // To be called after the selection was given new lines: every loaded item shows its state.
    void SelectionReplaced();

    QString FilePath(const QModelIndex &index) const;
    bool IsFolder(const QModelIndex &index) const;
    // The item of a path: from a QFileSystemModel (which reads the folders on the way as
    // needed), else among the items loaded so far; invalid when there is none.
    QModelIndex IndexOf(const QString &path) const;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    void SelectionChanged();

private:
    void announceTicks(const QModelIndex &parent);
    QModelIndex findLoaded(const QModelIndex &parent, const QString &path) const;

    const FolderListing &m_listing;
    SourceSelection m_selection;
};

} // namespace quorin::jobeditor
