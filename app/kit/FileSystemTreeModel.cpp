#include "kit/FileSystemTreeModel.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

namespace quorin::kit {

KindOnlyIconProvider::KindOnlyIconProvider()
    : m_folder(QApplication::style()->standardIcon(QStyle::SP_DirIcon)),
      m_drive(QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon)),
      m_computer(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon)),
      m_file(QApplication::style()->standardIcon(QStyle::SP_FileIcon))
{}

QIcon KindOnlyIconProvider::icon(IconType type) const
{
    switch (type) {
    case Folder:
        return m_folder;
    case Drive:
        return m_drive;
    case Computer:
        return m_computer;
    default:
        return m_file;
    }
}

QIcon KindOnlyIconProvider::icon(const QFileInfo &info) const
{
    if (info.isRoot())
        return icon(Drive);
    return icon(info.isDir() ? Folder : File);
}

QString KindOnlyIconProvider::type(const QFileInfo &info) const
{
    return info.isDir() ? QStringLiteral("Folder") : QStringLiteral("File");
}

FileSystemTreeModel::FileSystemTreeModel(QDir::Filters filters, QObject *parent)
    : QFileSystemModel(parent)
{
    setIconProvider(&icons);
    setFilter(filters);
    setReadOnly(true);
    setRootPath(QStringLiteral("/"));
}

namespace {

class SightWatcher : public QObject
{
public:
    SightWatcher(QTreeView &view, std::function<void()> fit) : QObject(&view), m_fit(std::move(fit))
    {
        m_soon.setSingleShot(true);
        m_soon.setInterval(0);
        connect(&m_soon, &QTimer::timeout, this, [this] { m_fit(); });
        const auto fitSoon = [this] {
            m_soon.start();
        };
        for (auto signal : {&QTreeView::expanded, &QTreeView::collapsed})
            connect(&view, signal, this, fitSoon);
        connect(view.verticalScrollBar(), &QScrollBar::valueChanged, this, fitSoon);
        QAbstractItemModel *model = view.model();
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(model, signal, this, fitSoon);
        connect(model, &QAbstractItemModel::layoutChanged, this, fitSoon);
        connect(model, &QAbstractItemModel::modelReset, this, fitSoon);
        view.viewport()->installEventFilter(this);
        m_soon.start();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            m_soon.start();
        return false;
    }

private:
    std::function<void()> m_fit;
    QTimer m_soon;
};

} // namespace

void FitWhenRowsInSightChange(QTreeView &view, std::function<void()> fit)
{
    new SightWatcher(view, std::move(fit));
}

void ShowFolderTree(QTreeView &view, QAbstractItemModel &model)
{
    view.setModel(&model);
    view.setHeaderHidden(true);
    view.setUniformRowHeights(true);
    for (int column = 1; column < model.columnCount(); ++column)
        view.hideColumn(column);
    // The names' column is as wide as the view and as the names in sight need: a folder deep
    // down a long path so stays inside its column, where the view finds it (a row indented
    // past its column's end made the next arrow key lose the view's current folder).
    view.header()->setStretchLastSection(false);
    FitWhenRowsInSightChange(view, [&view] {
        const int need = static_cast<QAbstractItemView &>(view).sizeHintForColumn(0);
        view.header()->resizeSection(0, std::max(view.viewport()->width(), need));
    });
}

namespace {

// Keeps a view open at a path: again each time a folder on the way has been read and each
// time the view is shown (a hidden view cannot scroll), until the path's folder has been read
// and the view has been opened at it while shown.
class TreeOpener : public QObject
{
public:
    TreeOpener(QTreeView &view, std::function<void()> open, bool folderRead)
        : QObject(&view), m_view(view), m_open(std::move(open)), m_folderRead(folderRead)
    {
        setObjectName(QStringLiteral("openTreeAt"));
        view.installEventFilter(this);
    }
    void open(bool folderRead)
    {
        m_folderRead = m_folderRead || folderRead;
        m_open();
        if (m_folderRead && m_view.isVisible())
            deleteLater();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &m_view && event->type() == QEvent::Show)
            QTimer::singleShot(0, this, [this] { open(false); });
        return QObject::eventFilter(watched, event);
    }

private:
    QTreeView &m_view;
    std::function<void()> m_open;
    bool m_folderRead;
};

} // namespace

void OpenTreeAt(QTreeView &view, QFileSystemModel &files, const QString &path,
                std::function<QModelIndex(const QModelIndex &)> toView)
{
    if (!toView)
        toView = [](const QModelIndex &index) {
            return index;
        };
    // One opener per view: a newer path replaces the older.
    delete view.findChild<TreeOpener *>(QStringLiteral("openTreeAt"), Qt::FindDirectChildrenOnly);
    const QString folder = QFileInfo(path).path();
    const bool folderRead = files.rowCount(files.index(folder)) > 0;
    auto *opener = new TreeOpener(
        view,
        [&view, &files, path, toView] {
            const QModelIndex item = toView(files.index(path));
            for (QModelIndex up = item.parent(); up.isValid(); up = up.parent())
                view.expand(up);
            view.scrollTo(item, QAbstractItemView::PositionAtCenter);
        },
        folderRead);
    QObject::connect(&files, &QFileSystemModel::directoryLoaded, opener,
                     [opener, path, folder](const QString &loaded) {
                         const QString prefix =
                             loaded.endsWith(QLatin1Char('/')) ? loaded : loaded + QLatin1Char('/');
                         if (path == loaded || path.startsWith(prefix))
                             opener->open(loaded == folder);
                     });
    opener->open(false);
}

} // namespace quorin::kit
