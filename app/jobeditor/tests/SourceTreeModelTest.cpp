// The source tree model: check states from the selection, a click through the model, the
// signals that follow, under QAbstractItemModelTester; and the same over a real folder.

#include "jobeditor/source/SourceTreeModel.h"

#include "jobeditor/tests/MemoryListing.h"

#include "kit/FileSystemTreeModel.h"

#include "testsupport/QtPrinters.h"
#include "testsupport/TempTree.h"
#include "testsupport/WaitFor.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStandardItemModel>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::jobeditor;

namespace {

// The items of a tree in memory as a model with their paths, as a file system model has them.
void addItems(QStandardItem &parent, const test::MemoryListing &listing, const QString &folder)
{
    for (const FolderItem &item : listing.Items(folder)) {
        auto *child = new QStandardItem(paths::nameOf(item.path));
        child->setData(item.path, QFileSystemModel::FilePathRole);
        parent.appendRow(child);
        if (item.isFolder)
            addItems(*child, listing, item.path);
    }
}

Qt::CheckState tick(const SourceTreeModel &model, const QString &path)
{
    return model.data(model.IndexOf(path), Qt::CheckStateRole).value<Qt::CheckState>();
}

void click(SourceTreeModel &model, const QString &path)
{
    ASSERT_TRUE(model.IndexOf(path).isValid()) << path.toStdString();
    EXPECT_TRUE(model.setData(model.IndexOf(path), Qt::Checked, Qt::CheckStateRole));
}

} // namespace

TEST(SourceTreeModel, ShowsTheSelectionAndTurnsClicksIntoLines)
{
    const test::MemoryListing listing({"/data/a.txt", "/data/sub/b.txt", "/database/d.txt"});
    QStandardItemModel files;
    auto *root = new QStandardItem(QStringLiteral("/"));
    root->setData(QStringLiteral("/"), QFileSystemModel::FilePathRole);
    files.appendRow(root);
    addItems(*root, listing, QStringLiteral("/"));

    SourceTreeModel model(listing, &files);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.Selection().SetLines({QStringLiteral("/data/* /SUBDIR")});
    model.SelectionReplaced();

    EXPECT_EQ(tick(model, "/"), Qt::PartiallyChecked);
    EXPECT_EQ(tick(model, "/data/sub/b.txt"), Qt::Checked);
    EXPECT_EQ(tick(model, "/database"), Qt::Unchecked);
    EXPECT_TRUE(model.flags(model.IndexOf("/data/a.txt")) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::DisplayRole).toString().isEmpty());

    // Whatever state is asked for, a click toggles: ticking /database leaves both folders of
    // "/" ticked, and one entry for "/" replaces theirs.
    QSignalSpy changed(&model, &SourceTreeModel::SelectionChanged);
    QSignalSpy repainted(&model, &QAbstractItemModel::dataChanged);
    click(model, "/database");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(repainted.count(), 5); // one range for the top and one for each loaded folder
    EXPECT_EQ(model.Selection().Lines(), QStringList{"/* /SUBDIR"});
    EXPECT_EQ(tick(model, "/"), Qt::Checked);

    click(model, "/data/a.txt");
    EXPECT_EQ(model.Selection().Lines(), (QStringList{"/* /SUBDIR", "/data/a.txt /EXCLUDE"}));
    EXPECT_EQ(tick(model, "/data"), Qt::PartiallyChecked);
    EXPECT_EQ(tick(model, "/data/a.txt"), Qt::Unchecked);
}

TEST(SourceTreeModel, OverARealFolder)
{
    test::TempTree tree(test::TempTree::Home::Leave);
    tree.file(QStringLiteral("data/a.txt"), "a");
    tree.file(QStringLiteral("data/sub/b.txt"), "b");
    tree.file(QStringLiteral("database/d.txt"), "d");
    const QString top = tree.root();

    FileSystemListing listing;
    kit::FileSystemTreeModel files(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    SourceTreeModel model(listing, &files);
    model.Selection().SetLines({top + QStringLiteral("/data/* /SUBDIR")});

    // The folder's items arrive from the model's reading thread.
    const QModelIndex folder = model.IndexOf(top);
    model.fetchMore(folder);
    ASSERT_TRUE(test::waitFor([&] { return model.rowCount(folder) == 2; }));
    EXPECT_EQ(tick(model, top), Qt::PartiallyChecked);
    EXPECT_EQ(tick(model, top + QStringLiteral("/data")), Qt::Checked);
    EXPECT_EQ(tick(model, top + QStringLiteral("/database")), Qt::Unchecked);

    click(model, top + QStringLiteral("/database"));
    EXPECT_EQ(model.Selection().Lines(), QStringList{top + QStringLiteral("/* /SUBDIR")});
    click(model, top + QStringLiteral("/data/sub"));
    EXPECT_EQ(model.Selection().Lines(),
              (QStringList{top + QStringLiteral("/* /SUBDIR"),
                           top + QStringLiteral("/data/sub/* /EXCLUDE")}));
    EXPECT_EQ(tick(model, top + QStringLiteral("/data")), Qt::PartiallyChecked);
}
