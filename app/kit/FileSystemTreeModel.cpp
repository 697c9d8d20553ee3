#include "kit/FileSystemTreeModel.h"

#include <QApplication>
#include <QEnterEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <optional>
#include <utility>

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

namespace {

// Keeps the rows in sight where they are while folders are read and refreshed: rows that come,
// go or are sorted anew above them scroll the view by as much. The row held in place is the one
// under the pointer (the one about to be clicked), else the current row when in sight, else the
// top row. The model reads folders on a thread of its own and sorts new rows in later, so rows
// change at any time, also between the user's aim and click. Where the view cannot scroll so
// far (its top reached), the rows move as little as it can.
class RowKeeper : public QObject
{
public:
    // Made before the view is given the model: its "about to" handlers then see the rows' places
    // before the view forgets them (the view drops its rows when rows are about to be removed).
    RowKeeper(QTreeView &view, QAbstractItemModel &model)
        : QObject(&view), m_view(view), m_model(model)
    {
        const auto hold = [this] {
            holdRow();
        };
        connect(&model, &QAbstractItemModel::rowsAboutToBeInserted, this, hold);
        connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this, hold);
        connect(&model, &QAbstractItemModel::layoutAboutToBeChanged, this, hold);
        view.viewport()->setMouseTracking(true);
        view.viewport()->installEventFilter(this);
    }
    // After the view's own handlers: the view has taken the change in when the row is put back.
    void followView()
    {
        const auto keep = [this] {
            keepRow();
        };
        connect(&m_model, &QAbstractItemModel::rowsInserted, this, keep);
        connect(&m_model, &QAbstractItemModel::rowsRemoved, this, keep);
        connect(&m_model, &QAbstractItemModel::layoutChanged, this, keep);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Enter:
            m_pointer = static_cast<QEnterEvent *>(event)->position().toPoint();
            break;
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            m_pointer = static_cast<QMouseEvent *>(event)->position().toPoint();
            break;
        case QEvent::Leave:
            m_pointer.reset();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void holdRow()
    {
        if (m_held.isValid() || !m_view.isVisible())
            return;
        const QRect sight = m_view.viewport()->rect();
        QModelIndex row;
        if (m_pointer && sight.contains(*m_pointer))
            row = m_view.indexAt(*m_pointer);
        if (!row.isValid() && m_view.visualRect(m_view.currentIndex()).intersects(sight))
            row = m_view.currentIndex();
        if (!row.isValid())
            row = m_view.indexAt(QPoint(sight.left(), sight.top()));
        if (!row.isValid())
            return;
        m_held = row.siblingAtColumn(0);
        m_heldTop = m_view.visualRect(m_held).top();
    }
    void keepRow()
    {
        const QPersistentModelIndex held = std::exchange(m_held, {});
        if (!held.isValid())
            return;
        const QRect now = m_view.visualRect(held); // lays the rows out anew first
        const int shift = now.top() - m_heldTop;
        if (now.isEmpty() || shift == 0)
            return;
        QScrollBar &bar = *m_view.verticalScrollBar();
        const bool perItem = m_view.verticalScrollMode() == QAbstractItemView::ScrollPerItem;
        bar.setValue(bar.value() + (perItem ? shift / now.height() : shift));
    }

    QTreeView &m_view;
    QAbstractItemModel &m_model;
    std::optional<QPoint> m_pointer; // in the viewport, while it is there
    QPersistentModelIndex m_held;
    int m_heldTop = 0;
};

} // namespace

void FitWhenRowsInSightChange(QTreeView &view, std::function<void()> fit)
{
    new SightWatcher(view, std::move(fit));
}

void ShowFolderTree(QTreeView &view, QAbstractItemModel &model)
{
    // Before the view's own connections: the rows' places are read while the view has them.
    auto *keeper = new RowKeeper(view, model);
    view.setModel(&model);
    keeper->followView();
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
// and the view has been opened at it while shown, or until the user clicks, scrolls or types
// in the view: from then on the rows stay where the user has them.
class TreeOpener : public QObject
{
public:
    TreeOpener(QTreeView &view, std::function<void()> open, bool folderRead)
        : QObject(&view), m_view(view), m_open(std::move(open)), m_folderRead(folderRead)
    {
        setObjectName(QStringLiteral("openTreeAt"));
        view.installEventFilter(this);
        view.viewport()->installEventFilter(this);
        connect(view.verticalScrollBar(), &QScrollBar::sliderPressed, this, [this] { stop(); });
    }
    void open(bool folderRead)
    {
        if (m_stopped)
            return;
        m_folderRead = m_folderRead || folderRead;
        m_open();
        if (m_folderRead && m_view.isVisible())
            stop();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (watched == &m_view && type == QEvent::Show)
            QTimer::singleShot(0, this, [this] { open(false); });
        else if ((watched == m_view.viewport() &&
                  (type == QEvent::MouseButtonPress || type == QEvent::Wheel)) ||
                 (watched == &m_view && type == QEvent::KeyPress))
            stop();
        return QObject::eventFilter(watched, event);
    }

private:
    void stop()
    {
        m_stopped = true;
        deleteLater();
    }

    QTreeView &m_view;
    std::function<void()> m_open;
    bool m_folderRead;
    bool m_stopped = false;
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
