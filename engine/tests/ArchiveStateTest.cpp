#include "FileAttributes.h"
#include "cArchiveState.h"

#include "EngineTestTools.h"
#include "TempTree.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quorin;
using namespace quorin::engine;

TEST(ArchiveStateTest, BitFollowsTheRecordedStamp)
{
    test::TempTree tree;
    const QString file = test::fileAt(tree, QStringLiteral("src/a.txt"), "one", QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
    cArchiveState store;
    EXPECT_TRUE(store.isArchiveBitSet(file)) << "no record: set";

    const auto stamp = FileStamp::of(file);
    ASSERT_TRUE(stamp);
    store.clear({{file, *stamp}});
    EXPECT_FALSE(store.isArchiveBitSet(file));

    // A second store object (another engine process) sees the same state.
    EXPECT_FALSE(cArchiveState().isArchiveBitSet(file));

    // Changing contents (size) or only the time sets it again.
    test::fileAt(tree, QStringLiteral("src/a.txt"), "changed", QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
    EXPECT_TRUE(store.isArchiveBitSet(file));
    store.clear({{file, *FileStamp::of(file)}});
    test::fileAt(tree, QStringLiteral("src/a.txt"), "changed", QDateTime(QDate(2021, 1, 2), QTime(3, 4, 5)));
    EXPECT_TRUE(store.isArchiveBitSet(file));

    // Clearing with the values read before a later change keeps the bit set.
    const auto before = FileStamp::of(file);
    test::fileAt(tree, QStringLiteral("src/a.txt"), "changed again", QDateTime(QDate(2022, 1, 2), QTime(3, 4, 5)));
    store.clear({{file, *before}});
    EXPECT_TRUE(store.isArchiveBitSet(file));

    // A path with characters SQL would mind is just a value.
    const QString odd = tree.file(QStringLiteral("src/it's \"odd\"; DROP TABLE archived;--.txt"), "x");
    store.clear({{odd, *FileStamp::of(odd)}});
    EXPECT_FALSE(store.isArchiveBitSet(odd));
    EXPECT_TRUE(store.isArchiveBitSet(file + QStringLiteral("-other")));
}

TEST(ArchiveStateTest, AttributeBits)
{
    test::TempTree tree;
    cArchiveState store;
    const QString plain = tree.file(QStringLiteral("a.txt"), "a");
    const QString hidden = tree.file(QStringLiteral(".hidden"), "h");
    const QString readOnly = tree.file(QStringLiteral("ro.txt"), "r");
    ::chmod(QFile::encodeName(readOnly).constData(), 0444);
    const QString folder = tree.folder(QStringLiteral("sub"));

    EXPECT_EQ(FileAttributes::read(plain, store), 32);
    EXPECT_EQ(FileAttributes::read(hidden, store), 2 | 32);
    EXPECT_EQ(FileAttributes::read(readOnly, store), 1 | 32);
    EXPECT_EQ(FileAttributes::read(folder, store), 16);
    store.clear({{readOnly, *FileStamp::of(readOnly)}});
    EXPECT_EQ(FileAttributes::read(readOnly, store), 1);
    EXPECT_EQ(FileAttributes::read(tree.path(QStringLiteral("missing")), store), -1);
}
