#pragma once
// The tree of the restore preview: every file a restore would write, under its folders from the
// root "/" down, with its size ("12 KB": bytes / 1024 + 1, rounded, with thousands separators),
// last change ("mm/dd/yy hh:mm AM") and the number of the set it comes from. A path held by
// several chosen sets appears once, with the version the restore leaves (VersionsWritten).
//
// PreviewTree is built on any thread (BuildPreviewTree); the model takes it over on the
// window's thread. Nothing here throws.

#include "restore/runner/RestoreOrders.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace quorin::kit {
class cVBALSysImageList;
}

namespace quorin::restore {

struct PreviewNode
{
    QString name;
    PreviewNode *parent = nullptr;
    int row = 0;
    bool isFile = false;
    std::uint64_t size = 0;
    QDateTime modified;
    int setIndex = 0;
    std::vector<std::unique_ptr<PreviewNode>> children;
    QHash<QString, PreviewNode *> folders; // child folders by name, while the tree is built
};

struct PreviewTree
{
    PreviewNode root; // holds the top node "/"
    int files = 0;
    QStringList unreadable; // chosen catalogs that could not be read
};

// pLoadPreviewEntries and pBuildPreviewTree: the chosen sets' entries through the filters, the
// versions a restore writes, as a tree.
std::unique_ptr<PreviewTree> BuildPreviewTree(const QStringList &catalogs,
                                              const QString &includeFilter,
                                              const QString &excludeFilter, SetChoice choice,
                                              OverwriteChoice overwrite);
// The same over entries already collected.
std::unique_ptr<PreviewTree> BuildPreviewTree(const std::vector<const cCatalogEntry *> &entries);

class RestorePreviewModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Column { FileFolder = 0, Size = 1, Modified = 2, BackupNo = 3, ColumnCount = 4 };
    // The node's path ("/home/ann/a.txt"), its key.
    static constexpr int PathRole = Qt::UserRole + 1;

    explicit RestorePreviewModel(QObject *parent = nullptr);
    ~RestorePreviewModel() override;

    // Replaces the whole tree.
    void setTree(std::unique_ptr<PreviewTree> tree);
    const PreviewTree *tree() const { return m_tree.get(); }
    // The index of a node by its path; invalid when there is none.
    QModelIndex indexOfPath(const QString &path) const;

    // "#,###,###,### KB" of bytes / 1024 + 1, rounded.
    static QString SizeText(std::uint64_t bytes);
    static const std::vector<int> &ColumnWidths();

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    const PreviewNode *nodeOf(const QModelIndex &index) const;
    QString pathOf(const PreviewNode *node) const;
    QVariant icon(const PreviewNode *node) const;

    std::unique_ptr<PreviewTree> m_tree;
    std::unique_ptr<kit::cVBALSysImageList> m_icons;
};

} // namespace quorin::restore
