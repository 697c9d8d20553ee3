#include "engine/ArchiveStateTable.h"
#include "engine/FileAttributes.h"
#include "engine/cArchiveState.h"

#include "core/NativeName.h"
#include "engine/tests/EngineTestTools.h"
#include "testsupport/TempTree.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

#include <limits>
#include <map>

#include <sqlite3.h>

#include <sys/stat.h>

using namespace quorin;
using namespace quorin::engine;

TEST(ArchiveStateTest, BitFollowsTheRecordedStamp)
{
    test::TempTree tree;
    const QString file = test::fileAt(tree, QStringLiteral("src/a.txt"), "one",
                                      QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
    cArchiveState store;
    EXPECT_TRUE(store.isArchiveBitSet(file)) << "no record: set";

    const auto stamp = FileStamp::of(file);
    ASSERT_TRUE(stamp);
    store.clear({{file, *stamp}});
    EXPECT_FALSE(store.isArchiveBitSet(file));

    // A second store object (another engine process) sees the same state.
    EXPECT_FALSE(cArchiveState().isArchiveBitSet(file));

    // Changing contents (size) or only the time sets it again.
    test::fileAt(tree, QStringLiteral("src/a.txt"), "changed",
                 QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
    EXPECT_TRUE(store.isArchiveBitSet(file));
    store.clear({{file, *FileStamp::of(file)}});
    test::fileAt(tree, QStringLiteral("src/a.txt"), "changed",
                 QDateTime(QDate(2021, 1, 2), QTime(3, 4, 5)));
    EXPECT_TRUE(store.isArchiveBitSet(file));

    // Clearing with the values read before a later change keeps the bit set.
    const auto before = FileStamp::of(file);
    test::fileAt(tree, QStringLiteral("src/a.txt"), "changed again",
                 QDateTime(QDate(2022, 1, 2), QTime(3, 4, 5)));
    store.clear({{file, *before}});
    EXPECT_TRUE(store.isArchiveBitSet(file));

    // A path with characters SQL would mind is just a value.
    const QString odd =
        tree.file(QStringLiteral("src/it's \"odd\"; DROP TABLE archived;--.txt"), "x");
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

TEST(ArchiveStateTest, PreloadedRecordsAnswerLikeTheStore)
{
    for (const bool inBackground : {false, true}) {
        SCOPED_TRACE(inBackground ? "read in the background" : "read at once");
        test::TempTree tree;
        const QString kept = test::fileAt(tree, QStringLiteral("src/kept.txt"), "k",
                                          QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
        const QString later = test::fileAt(tree, QStringLiteral("src/later.txt"), "l",
                                           QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
        const QString odd = tree.file(QStringLiteral("src/it's \"odd\".txt"), "o");
        cArchiveState().clear({{kept, *FileStamp::of(kept)}, {odd, *FileStamp::of(odd)}});

        cArchiveState store;
        if (inBackground)
            store.preloadInBackground();
        else
            store.preload();
        EXPECT_FALSE(store.isArchiveBitSet(kept)) << "a record from before the load";
        EXPECT_FALSE(store.isArchiveBitSet(odd));
        EXPECT_TRUE(store.isArchiveBitSet(later)) << "no record";
        test::fileAt(tree, QStringLiteral("src/kept.txt"), "changed",
                     QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
        EXPECT_TRUE(store.isArchiveBitSet(kept)) << "the file changed after its record";

        // Its own clears count at once, and reach the database for the next run.
        store.clear({{later, *FileStamp::of(later)}, {kept, *FileStamp::of(kept)}});
        EXPECT_FALSE(store.isArchiveBitSet(later));
        EXPECT_FALSE(store.isArchiveBitSet(kept));
        EXPECT_FALSE(cArchiveState().isArchiveBitSet(later));
        EXPECT_EQ(FileAttributes::read(later, store), 0);
    }
}

// Clearing what the loaded records say already writes nothing: it does not even wait for the
// store while another run writes to it. A record that differs is written.
TEST(ArchiveStateTest, UnchangedRecordsAreNotWrittenAgain)
{
    test::TempTree tree;
    const QString one = test::fileAt(tree, QStringLiteral("src/one.txt"), "1",
                                     QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
    const QString two = test::fileAt(tree, QStringLiteral("src/two.txt"), "2",
                                     QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
    cArchiveState().clear({{one, *FileStamp::of(one)}, {two, *FileStamp::of(two)}});

    cArchiveState store;
    store.preload();
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(cArchiveState::DefaultDatabasePath().toUtf8().constData(), &other),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_NO_THROW(store.clear({{one, *FileStamp::of(one)}, {two, *FileStamp::of(two)}}));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    test::fileAt(tree, QStringLiteral("src/two.txt"), "2 changed",
                 QDateTime(QDate(2021, 1, 2), QTime(3, 4, 5)));
    EXPECT_TRUE(store.isArchiveBitSet(two));
    store.clear({{one, *FileStamp::of(one)}, {two, *FileStamp::of(two)}});
    EXPECT_FALSE(store.isArchiveBitSet(two));
    EXPECT_FALSE(cArchiveState().isArchiveBitSet(two));
    EXPECT_FALSE(cArchiveState().isArchiveBitSet(one));
}

TEST(ArchiveStateTest, StoreWithoutChangeTimesTakesEachFileOnceMore)
{
    test::TempTree tree;
    const QString file = test::fileAt(tree, QStringLiteral("src/a.txt"), "one",
                                      QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
    const auto stamp = FileStamp::of(file);
    ASSERT_TRUE(stamp);
    {
        // The store as it was before change times were kept, with a record of the file as it is.
        sqlite3 *db = nullptr;
        ASSERT_EQ(
            sqlite3_open(QFile::encodeName(cArchiveState::DefaultDatabasePath()).constData(), &db),
            SQLITE_OK);
        const std::string sql =
            "CREATE TABLE archived (path BLOB PRIMARY KEY, device INTEGER NOT NULL,"
            " inode INTEGER NOT NULL, size INTEGER NOT NULL, mtime_ns INTEGER NOT NULL);"
            "INSERT INTO archived VALUES (CAST('" +
            QFile::encodeName(file).toStdString() + "' AS BLOB), " + std::to_string(stamp->device) +
            ", " + std::to_string(stamp->inode) + ", " + std::to_string(stamp->size) + ", " +
            std::to_string(stamp->mtimeNs) + ")";
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    cArchiveState store;
    EXPECT_TRUE(store.isArchiveBitSet(file));
    store.clear({{file, *stamp}});
    EXPECT_FALSE(store.isArchiveBitSet(file));
    EXPECT_FALSE(cArchiveState().isArchiveBitSet(file));
}

// The records loaded for a run answer every question as the database does: thousands of them,
// asked in the order they were written, backwards and in a stride, paths that are a recorded
// one's start or continuation, stamps that differ in one field; and after the run's own clear
// added as many again, for which the loaded table grows.
TEST(ArchiveStateTest, LoadedTableAnswersLikeTheDatabase)
{
    test::TempTree tree;
    const QString database = tree.path(QStringLiteral("state.db"));
    const auto pathOf = [](int i) {
        return QStringLiteral("/data/f%1/%2.txt").arg(i % 37).arg(i);
    };
    const auto stampOf = [](int i) {
        return FileStamp{7, 1000 + i, i % 5, 1'600'000'000'000'000'000 + i, 1'600'000'000'000 + i};
    };
    const int first = 3000;
    std::vector<std::pair<QString, FileStamp>> files;
    for (int i = 0; i < first; ++i)
        files.emplace_back(pathOf(i), stampOf(i));
    cArchiveState(database).clear(files);

    cArchiveState loaded(database);
    loaded.preload();
    std::vector<std::pair<QString, FileStamp>> more;
    for (int i = first; i < 3 * first; ++i)
        more.emplace_back(pathOf(i), stampOf(i));
    loaded.clear(more);
    cArchiveState queried(database); // never loaded: asks the database for every file

    std::vector<int> order;
    for (int i = 0; i < 3 * first + 50; ++i)
        order.push_back(i); // the last ones have no record
    for (int i = 3 * first + 49; i >= 0; --i)
        order.push_back(i);
    for (int i = 0; i < 3 * first; i += 97)
        order.push_back(i);
    for (const int i : order) {
        const QString path = pathOf(i);
        FileStamp changed = stampOf(i);
        changed.ctimeNs += 1;
        const std::pair<QString, FileStamp> asked[] = {
            {path, stampOf(i)},
            {path, changed},
            {path.chopped(1), stampOf(i)},
            {path + QLatin1Char('x'), stampOf(i)},
        };
        for (const auto &[p, stamp] : asked) {
            ASSERT_EQ(loaded.isArchiveBitSet(p, stamp), queried.isArchiveBitSet(p, stamp))
                << p.toStdString();
        }
        ASSERT_EQ(loaded.isArchiveBitSet(path, stampOf(i)), i >= 3 * first) << i;
    }
}

namespace {

// Paths the compact table could confuse: the same name in two folders, a path that is the start
// of another, a folder's own path beside its files, names that are not UTF-8, a file at the
// root, a path without a folder, a folder entry ("/" at the end), one folder on two devices,
// a long name, and stamps at the ends of their range.
std::vector<std::pair<QByteArray, FileStamp>> awkwardRecords()
{
    const FileStamp plain{7, 1001, 10, 1'600'000'000'123'456'789, 1'600'000'000'123'456'789};
    const auto stamp = [&plain](std::int64_t inode) {
        FileStamp s = plain;
        s.inode = inode;
        return s;
    };
    constexpr std::int64_t Min = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t Max = std::numeric_limits<std::int64_t>::max();
    return {
        {"/data/x/f", stamp(1)},
        {"/data/y/f", stamp(2)},
        {"/data/x", stamp(3)},
        {"/data/xf", stamp(4)},
        {"/data/x/f/g", stamp(5)},
        {"/data/x/", stamp(6)},
        {"/data/x/f.txt", stamp(7)},
        {"/data/\xff\xfe/n\x80", stamp(8)},
        {"/data/\xff/n", stamp(9)},
        {"/a", stamp(10)},
        {"/", stamp(11)},
        {"loose", stamp(12)},
        {"/mnt/one/a", FileStamp{1, 20, 0, 0, 0}},
        {"/mnt/one/b", FileStamp{2, 21, 0, 0, 0}}, // the same folder on another device
        {"/mnt/one/c", FileStamp{1, 22, 0, 0, 0}},
        {"/long/" + QByteArray(300, 'n'), stamp(13)},
        {"/ends/min", FileStamp{Min, Min, Min, Min, Max}},
        {"/ends/max", FileStamp{Max, Max, Max, Max, Min}},
        {"/ends/negative", FileStamp{-1, -2, -3, -4'000'000'000, 5}},
        {"/ends/zero", FileStamp{}},
    };
}

// Every record must be found with its own stamp, and every near miss not at all.
void expectAnswersLike(const ArchiveStateTable &table,
                       const std::map<QByteArray, FileStamp> &expected,
                       const std::vector<QByteArray> &order)
{
    for (const QByteArray &path : order) {
        const auto it = expected.find(path);
        const std::optional<FileStamp> found = table.find(path);
        ASSERT_EQ(found.has_value(), it != expected.end()) << path.toStdString();
        if (found)
            ASSERT_EQ(*found, it->second) << path.toStdString();
        for (const QByteArray &near : {path.chopped(path.isEmpty() ? 0 : 1), path + 'x',
                                       QByteArray("/other") + path, path + '/'}) {
            const auto nearIt = expected.find(near);
            const std::optional<FileStamp> nearFound = table.find(near);
            ASSERT_EQ(nearFound.has_value(), nearIt != expected.end()) << near.toStdString();
            if (nearFound)
                ASSERT_EQ(*nearFound, nearIt->second) << near.toStdString();
        }
    }
}

std::uint32_t everyPathCollides(QByteArrayView)
{
    return 5;
}

} // namespace

// The compact table answers exactly like a plain map of the same records: with the usual hash
// and with one under which every path collides, sized right and sized far too small (it grows),
// for thousands of files of one folder (records over several blocks), asked in the order they
// were written, backwards and in a stride.
TEST(ArchiveStateTest, CompactTableAnswersLikeAMap)
{
    struct Case
    {
        const char *name;
        ArchiveStateTable::Hash hash;
        int folderFiles;
        bool sizedRight;
    };
    const Case cases[] = {
        {"usual hash", ArchiveStateTable::defaultHash, 60000, true},
        {"usual hash, grown", ArchiveStateTable::defaultHash, 60000, false},
        {"every path collides", everyPathCollides, 1500, true},
        {"every path collides, grown", everyPathCollides, 1500, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<QByteArray, FileStamp>> records = awkwardRecords();
        for (int i = 0; i < c.folderFiles; ++i)
            records.emplace_back(
                "/shared/by/thousands/of/files/" + QByteArray::number(i) + ".dat",
                FileStamp{9, 100000 + i, i % 7, 1'700'000'000'000'000'000 + i * 1'000'003,
                          1'700'000'000'000'000'000 + i * 1'000'003 + (i % 3) - 1});
        ArchiveStateTable table(c.sizedRight ? records.size() : 4, c.hash);
        std::map<QByteArray, FileStamp> expected;
        std::vector<QByteArray> order;
        for (const auto &[path, stamp] : records) {
            ASSERT_TRUE(table.insert(path, stamp)) << path.toStdString();
            expected[path] = stamp;
            order.push_back(path);
        }
        table.finish();
        ASSERT_EQ(table.size(), expected.size());
        std::vector<QByteArray> asked = order;
        asked.insert(asked.end(), order.rbegin(), order.rend());
        for (std::size_t i = 0; i < order.size(); i += 97)
            asked.push_back(order[i]);
        asked.push_back(QByteArray());
        asked.push_back("/data/\xff\xfe/n");
        asked.push_back("/mnt/one/");
        expectAnswersLike(table, expected, asked);
    }
}

// A path recorded twice answers with its later stamp, also when its earlier record is the one
// that follows the record found before it.
TEST(ArchiveStateTest, CompactTableKeepsTheLaterRecordOfAPath)
{
    ArchiveStateTable table(4);
    ASSERT_TRUE(table.insert("/d/z", FileStamp{1, 0, 1, 1, 1}));
    ASSERT_TRUE(table.insert("/d/a", FileStamp{1, 1, 1, 1, 1}));
    ASSERT_TRUE(table.insert("/d/b", FileStamp{1, 2, 1, 1, 1}));
    ASSERT_TRUE(table.insert("/d/a", FileStamp{1, 3, 1, 1, 1}));
    table.finish();
    EXPECT_EQ(table.size(), 3u);
    for (const char *path : {"/d/z", "/d/a", "/d/b", "/d/a", "/d/z", "/d/a"}) {
        const std::optional<FileStamp> found = table.find(path);
        ASSERT_TRUE(found) << path;
        EXPECT_EQ(found->inode, path[3] == 'z' ? 0 : path[3] == 'a' ? 3 : 2) << path;
    }
}

// The store's records read into the run's table answer like the store for the paths the table
// could confuse.
TEST(ArchiveStateTest, PreloadedAwkwardPathsAnswerLikeTheDatabase)
{
    test::TempTree tree;
    const QString database = tree.path(QStringLiteral("state.db"));
    std::vector<std::pair<QString, FileStamp>> files;
    for (const auto &[path, stamp] : awkwardRecords())
        files.emplace_back(NativeName::decode(path), stamp);
    for (int i = 0; i < 3000; ++i)
        files.emplace_back(QStringLiteral("/shared/folder/%1").arg(i),
                           FileStamp{3, i, i, 1'650'000'000'000'000'000 + i, i});
    cArchiveState(database).clear(files);

    cArchiveState loaded(database);
    loaded.preload();
    const cArchiveState queried(database);
    for (const auto &[path, stamp] : files) {
        FileStamp otherDevice = stamp;
        otherDevice.device += 1;
        FileStamp otherChange = stamp;
        otherChange.ctimeNs ^= 1;
        const std::pair<QString, FileStamp> asked[] = {
            {path, stamp},
            {path, otherDevice},
            {path, otherChange},
            {path.chopped(path.isEmpty() ? 0 : 1), stamp},
            {path + QLatin1Char('/'), stamp},
            {QStringLiteral("/other") + path, stamp},
        };
        for (const auto &[p, s] : asked)
            ASSERT_EQ(loaded.isArchiveBitSet(p, s), queried.isArchiveBitSet(p, s))
                << p.toStdString();
        ASSERT_FALSE(loaded.isArchiveBitSet(path, stamp)) << path.toStdString();
    }
}
