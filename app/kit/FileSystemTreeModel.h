#pragma once
// The file system as the folder trees show it (the source tree, the folder picker): a
// QFileSystemModel that takes each item's icon and type text from its kind alone. It never
// opens a file to guess its type, so expanding /proc or /dev cannot hang the window on a file
// that never ends or blocks.

#include <QAbstractFileIconProvider>
#include <QFileSystemModel>

#include <functional>

class QTreeView;

namespace quorin::kit {

// The icons are made once, on the thread that makes the provider: the model asks for them on
// its reading thread.
class KindOnlyIconProvider : public QAbstractFileIconProvider
{
public:
    KindOnlyIconProvider();
    QIcon icon(IconType type) const override;
    QIcon icon(const QFileInfo &info) const override;
    QString type(const QFileInfo &info) const override;

private:
    QIcon m_folder, m_drive, m_computer, m_file;
};

namespace detail {
// Built before the model and gone after it: the model's reading thread may ask it for an
// icon until the model has stopped that thread.
struct IconsFirst
{
    KindOnlyIconProvider icons;
};
} // namespace detail

// Adds no signals of its own (no Q_OBJECT), so its icon provider can be the first base.
class FileSystemTreeModel : private detail::IconsFirst, public QFileSystemModel
{
public:
    // Starts reading at "/"; `filters` as QFileSystemModel::setFilter.
    explicit FileSystemTreeModel(QDir::Filters filters, QObject *parent = nullptr);
};

// Shows the model's names (its first column, no header) in the view. Rows that come, go or
// are sorted anew while folders are read or refreshed never move the rows in sight: the row
// under the pointer (else the current row in sight, else the top row) stays where it is.
void ShowFolderTree(QTreeView &view, QAbstractItemModel &model);
// Calls fit soon after the rows in sight may need other column widths: folders opened or
// closed, rows come or go, the view scrolled or resized (once for many of them), and once now.
// Lives as long as the view.
void FitWhenRowsInSightChange(QTreeView &view, std::function<void()> fit);
// Opens the folders down to `path` and scrolls it into view, again as each folder on the way
// is read (the model reads folders on a thread of its own), until its own folder is read or
// the user clicks, scrolls or types in the view.
// `toView` maps an index of `files` to the view's model when the view shows a proxy.
void OpenTreeAt(QTreeView &view, QFileSystemModel &files, const QString &path,
                std::function<QModelIndex(const QModelIndex &)> toView = {});

} // namespace quorin::kit
