/*
 * Builds the restore preview as a tree of PreviewNodes and serves it to Qt views. BuildPreviewTree
 * splits each entry's path at '/' under one top node "/" held by an invisible root, finding
 * folders through each node's `folders` hash while it builds and clearing those hashes when done.
 * The catalog overload first collects and filters the entries and keeps only the versions a
 * restore writes. RestorePreviewModel takes the finished tree over with setTree and uses raw node
 * pointers as QModelIndex internal pointers, with each node's `row` as its position under its
 * parent, so nodes must stay put while the tree is shown.
 */
#include "restore/wizard/RestorePreviewModel.h"

#include "kit/AppValues.h"
#include "kit/ImageLists.h"

#include <QApplication>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace quorin::restore {

namespace {

// The child is owned by parent.children and `row` is its place there, which index, parent and
// indexOfPath rely on. Only folders enter the hash, so a later folder of the same name as a file
// gets a node of its own.
PreviewNode *addChild(PreviewNode &parent, const QString &name, bool isFile)
{
    auto node = std::make_unique<PreviewNode>();
    node->name = name;
    node->parent = &parent;
    node->row = int(parent.children.size());
    node->isFile = isFile;
    PreviewNode *added = node.get();
    parent.children.push_back(std::move(node));
    if (!isFile)
        parent.folders.insert(name, added);
    return added;
}

// pAddPathNode: the folders of the path (made once, found again), then the file.
void addPath(PreviewNode &top, const cCatalogEntry &entry)
{
    // Empty parts are skipped, so "/a//b.txt" gives a and b.txt; a path of nothing but slashes
    // adds no node.
    const QStringList parts = entry.Path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return;
    PreviewNode *folder = &top;
    // Every part but the last is a folder: "home/ann/a.txt" finds or makes home, then ann under
    // it, and adds a.txt as a file.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const auto found = folder->folders.constFind(parts[i]);
        folder = found != folder->folders.constEnd() ? *found : addChild(*folder, parts[i], false);
    }
    PreviewNode *file = addChild(*folder, parts.last(), true);
    file->size = entry.SizeBytes();
    file->modified = entry.LastModified();
    file->setIndex = entry.SetIndex();
}

void dropFolderIndexes(PreviewNode &node)
{
    // The hashes are needed only while building; recursion goes only into folders, since files
    // never get entries.
    node.folders = {};
    for (auto &child : node.children)
        if (!child->isFile)
            dropFolderIndexes(*child);
}

} // namespace

std::unique_ptr<PreviewTree> BuildPreviewTree(const std::vector<const cCatalogEntry *> &entries)
{
    auto tree = std::make_unique<PreviewTree>();
    // The root itself is never shown; its single child "/" is the only top-level row.
    PreviewNode *top = addChild(tree->root, QStringLiteral("/"), false);
    for (const cCatalogEntry *entry : entries)
        addPath(*top, *entry);
    // One count per entry given.
    tree->files = int(entries.size());
    dropFolderIndexes(tree->root);
    return tree;
}

std::unique_ptr<PreviewTree> BuildPreviewTree(const QStringList &catalogs,
                                              const QString &includeFilter,
                                              const QString &excludeFilter, SetChoice choice,
                                              OverwriteChoice overwrite)
{
    const CollectedEntries collected = CollectEntries(catalogs, includeFilter, excludeFilter);
    // VersionsWritten keeps, for each path, the version the restore leaves, so a path held by
    // several sets appears once.
    auto tree = BuildPreviewTree(VersionsWritten(collected.entries, choice, overwrite));
    tree->unreadable = collected.unreadable;
    return tree;
}

RestorePreviewModel::RestorePreviewModel(QObject *parent) : QAbstractItemModel(parent)
{}

RestorePreviewModel::~RestorePreviewModel() = default;

const std::vector<int> &RestorePreviewModel::ColumnWidths()
{
    // Pixel widths of the four columns, in Column order.
    static const std::vector<int> widths = {200, 80, 150, 80};
    return widths;
}

QString RestorePreviewModel::SizeText(std::uint64_t bytes)
{
    // Example: 1536 bytes is 1.5 KB, plus 1 gives 2.5, which llround makes 3, so "3 KB"; 0 bytes
    // shows "1 KB".
    const QString digits =
        QString::number(static_cast<qulonglong>(std::llround(double(bytes) / 1024.0 + 1.0)));
    QString grouped;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit with a multiple of three digits still to come: "1234567"
        // becomes "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += QLatin1Char(',');
        grouped += digits[i];
    }
    return grouped + QStringLiteral(" KB");
}

void RestorePreviewModel::setTree(std::unique_ptr<PreviewTree> tree)
{
    // Views drop all indexes between beginResetModel and endResetModel; they hold raw pointers
    // into the old tree, which the move frees.
    beginResetModel();
    m_tree = std::move(tree);
    // The system image list is made once and only in a GUI application; if Create fails it is
    // dropped and files show no icon.
    if (!m_icons && qobject_cast<QApplication *>(QCoreApplication::instance())) {
        m_icons = std::make_unique<kit::cVBALSysImageList>();
        m_icons->setIconSizeX(16);
        m_icons->setIconSizeY(16);
        if (!m_icons->Create())
            m_icons.reset();
    }
    endResetModel();
}

const PreviewNode *RestorePreviewModel::nodeOf(const QModelIndex &index) const
{
    if (!m_tree)
        return nullptr;
    // An invalid index stands for the invisible root, so the top-level rows are the root's
    // children.
    return index.isValid() ? static_cast<const PreviewNode *>(index.internalPointer())
                           : &m_tree->root;
}

QModelIndex RestorePreviewModel::index(int row, int column, const QModelIndex &parent) const
{
    const PreviewNode *node = nodeOf(parent);
    if (!node || row < 0 || column < 0 || column >= ColumnCount ||
        row >= int(node->children.size()))
        return {};
    return createIndex(row, column, node->children[std::size_t(row)].get());
}

QModelIndex RestorePreviewModel::parent(const QModelIndex &child) const
{
    const PreviewNode *node = child.isValid() ? nodeOf(child) : nullptr;
    // The "/" node, child of the root, gets an invalid parent, matching index() under an invalid
    // parent. A non-null node implies a tree, so m_tree is set here.
    if (!node || !node->parent || node->parent == &m_tree->root)
        return {};
    return createIndex(node->parent->row, 0, node->parent);
}

int RestorePreviewModel::rowCount(const QModelIndex &parent) const
{
    // Only column 0 has children, as Qt tree models expect.
    if (parent.column() > 0)
        return 0;
    const PreviewNode *node = nodeOf(parent);
    return node ? int(node->children.size()) : 0;
}

int RestorePreviewModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

QString RestorePreviewModel::pathOf(const PreviewNode *node) const
{
    QStringList parts;
    // Stops at the "/" node without adding its name: a.txt under home/ann gives "/home/ann/a.txt",
    // and the "/" node itself gives "/".
    for (; node && node->parent && node->parent != &m_tree->root; node = node->parent)
        parts.prepend(node->name);
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

QModelIndex RestorePreviewModel::indexOfPath(const QString &path) const
{
    if (!m_tree || m_tree->root.children.empty())
        return {};
    // The walk starts at "/", so "/" or an empty path finds the top node; each part is a linear
    // search, and where a file and a folder share a name the one added first wins.
    const PreviewNode *node = m_tree->root.children.front().get();
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const auto it = std::find_if(node->children.begin(), node->children.end(),
                                     [&](const auto &child) { return child->name == part; });
        if (it == node->children.end())
            return {};
        node = it->get();
    }
    return createIndex(node->row, 0, node);
}

QVariant RestorePreviewModel::icon(const PreviewNode *node) const
{
    // Folders take the style's icons, the drive icon for "/" and a folder icon below it; files
    // look up the system image list by name.
    if (!node->isFile)
        return QApplication::style()->standardIcon(
            node->parent == &m_tree->root ? QStyle::SP_DriveHDIcon : QStyle::SP_DirIcon);
    return m_icons ? m_icons->Icon(m_icons->ItemIndex(node->name, false)) : QVariant();
}

QVariant RestorePreviewModel::data(const QModelIndex &index, int role) const
{
    const PreviewNode *node = index.isValid() ? nodeOf(index) : nullptr;
    if (!node)
        return {};
    if (role == PathRole)
        return pathOf(node);
    // Icons are given only in a GUI application, where QApplication::style is available.
    if (role == Qt::DecorationRole && index.column() == FileFolder &&
        qobject_cast<QApplication *>(QCoreApplication::instance()))
        return icon(node);
    if (role == Qt::TextAlignmentRole && index.column() != FileFolder)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case FileFolder:
        return node->name;
    case Size:
        // Folders leave size, date and set number empty.
        return node->isFile ? SizeText(node->size) : QString();
    case Modified:
        return node->isFile ? kit::FormatDateTime(node->modified) : QString();
    case BackupNo:
        return node->isFile ? QString::number(node->setIndex) : QString();
    default:
        return {};
    }
}

QVariant RestorePreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case FileFolder:
        return QStringLiteral("File/Folder");
    case Size:
        return QStringLiteral("Size");
    case Modified:
        return QStringLiteral("Last Modified");
    case BackupNo:
        return QStringLiteral("Backup No.");
    default:
        return {};
    }
}

} // namespace quorin::restore
