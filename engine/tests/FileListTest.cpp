#include "engine/cArchiveState.h"
#include "engine/cFileList.h"

#include "engine/tests/EngineTestTools.h"

#include "core/NativeName.h"
#include "testsupport/TempTree.h"
#include "testsupport/UnprivilegedUser.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorin;
using namespace quorin::engine;

namespace {

QDateTime at(int y, int m, int d, int h = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, 0));
}

struct ListCase
{
    QString entry;     // with "S" standing for the source folder
    QStringList files; // relative to the source folder
    bool malformed = false;
};

} // namespace

TEST(FileListTest, EntriesSelectTheirFiles)
{
    test::TempTree tree;
    test::fileAt(tree, QStringLiteral("src/a.txt"), "a", at(2020, 6, 1));
    test::fileAt(tree, QStringLiteral("src/b.doc"), "b", at(2005, 3, 10));
    test::fileAt(tree, QStringLiteral("src/.hidden.txt"), "h", at(2010, 1, 1));
    const QString ro = test::fileAt(tree, QStringLiteral("src/ro.txt"), "r", at(2005, 4, 2));
    ::chmod(QFile::encodeName(ro).constData(), 0444);
    test::fileAt(tree, QStringLiteral("src/sub/c.txt"), "c", at(2005, 3, 31, 12));
    test::fileAt(tree, QStringLiteral("src/sub/deep/d.doc"), "d", at(2005, 3, 1));
    test::fileAt(tree, QStringLiteral("src/old.txt"), "o", at(1975, 5, 5));
    const QString src = tree.path(QStringLiteral("src"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(src + QStringLiteral("/fifo")).constData(), 0600), 0);
    ASSERT_EQ(::symlink("sub", QFile::encodeName(src + QStringLiteral("/link-to-sub")).constData()),
              0);
    ASSERT_EQ(::symlink("a.txt", QFile::encodeName(src + QStringLiteral("/link-to-a")).constData()),
              0);

    cArchiveState store;
    store.clear({{ro, *FileStamp::of(ro)}}); // ro.txt: read-only, archive bit clear
    // Links are listed as themselves, also one to a folder and a dangling one; a folder listed
    // whole comes first as itself ("/" at its end: "./" is the source folder).
    ASSERT_EQ(
        ::symlink("nowhere", QFile::encodeName(src + QStringLiteral("/dangling")).constData()), 0);
    const QStringList top = {
        QStringLiteral("./"),          QStringLiteral(".hidden.txt"), QStringLiteral("a.txt"),
        QStringLiteral("b.doc"),       QStringLiteral("dangling"),    QStringLiteral("link-to-a"),
        QStringLiteral("link-to-sub"), QStringLiteral("old.txt"),     QStringLiteral("ro.txt")};
    const QStringList links = {QStringLiteral("dangling"), QStringLiteral("link-to-a"),
                               QStringLiteral("link-to-sub")};

    const ListCase cases[] = {
        {QStringLiteral("S/*"), top},
        {QStringLiteral("S"), top},
        {QStringLiteral("S/*.doc /SUBDIR"),
         {QStringLiteral("b.doc"), QStringLiteral("sub/deep/d.doc")}},
        {QStringLiteral("S/* /SUBDIR"),
         top + QStringList{QStringLiteral("sub/"), QStringLiteral("sub/c.txt"),
                           QStringLiteral("sub/deep/"), QStringLiteral("sub/deep/d.doc")}},
        {QStringLiteral("S/* /READONLY"), {QStringLiteral("./"), QStringLiteral("ro.txt")}},
        {QStringLiteral("S/* /MODIFIED /READONLY"), {QStringLiteral("./")}},
        {QStringLiteral("S/* /READONLY"),
         {QStringLiteral("./"), QStringLiteral("ro.txt")}}, // nothing carries over
        {QStringLiteral("S/* /MODIFIED"),
         QStringList{QStringLiteral("./"), QStringLiteral(".hidden.txt"), QStringLiteral("a.txt"),
                     QStringLiteral("b.doc"), QStringLiteral("old.txt")} +
             links},
        // The links' own dates count (they were made now), never their targets'.
        {QStringLiteral("S/* /SUBDIR /AFTER:03/04/05 /BEFORE:03/31/05"),
         {QStringLiteral("./"), QStringLiteral("b.doc"), QStringLiteral("sub/"),
          QStringLiteral("sub/c.txt"), QStringLiteral("sub/deep/")}},
        {QStringLiteral("S/*"), top}, // no date filter after one with dates
        {QStringLiteral("S/* /ACCESSDAY:007"),
         QStringList{QStringLiteral("./"), QStringLiteral(".hidden.txt"), QStringLiteral("a.txt"),
                     QStringLiteral("b.doc"), QStringLiteral("ro.txt")} +
             links},
        // The folder an entry names is followed when it is a link.
        {QStringLiteral("S/link-to-sub"),
         {QStringLiteral("link-to-sub/"), QStringLiteral("link-to-sub/c.txt")}},
        {QStringLiteral("S/old.txt"), {QStringLiteral("old.txt")}}, // before 1980 and still listed
        {QStringLiteral("S/nothing*.xyz"), {}},
        {QStringLiteral("S/a.txt /AFTER:13/45/05 /BEFORE:03/31/05"), {}, true},
        {QStringLiteral("S/* /ACCESSDAY:7"), {}, true},
        {QStringLiteral("relative/*"), {}, true},
    };
    cFileList list(store);
    const QDateTime now = at(2005, 3, 15, 14);
    for (const ListCase &c : cases) {
        QString entry = c.entry;
        if (entry.startsWith(QLatin1Char('S')))
            entry.replace(0, 1, src);
        const bool ok = list.Init(entry, false, {}, {}, now);
        EXPECT_EQ(ok, !c.malformed) << entry.toStdString();
        EXPECT_EQ(list.isMalformed(), c.malformed) << entry.toStdString();
        QStringList got = list.FileList();
        for (QString &path : got)
            path = path.endsWith(QLatin1Char('/'))
                       ? QDir(src).relativeFilePath(path.chopped(1)) + QLatin1Char('/')
                       : QDir(src).relativeFilePath(path);
        got.sort();
        QStringList want = c.files;
        want.sort();
        EXPECT_EQ(got, want) << entry.toStdString();
    }
}

TEST(FileListTest, AccessDayWindowAndShadowPaths)
{
    test::TempTree tree;
    cArchiveState store;
    cFileList list(store);
    // " /ACCESSDAY:007" at 10 June 2005 14:00 starts at 2 June 2005 14:00.
    ASSERT_TRUE(list.Init(tree.path(QStringLiteral("x/* /ACCESSDAY:007")), false, {}, {},
                          at(2005, 6, 10, 14)));
    ASSERT_TRUE(list.minimumDate());
    EXPECT_EQ(*list.minimumDate(), at(2005, 6, 2, 14));
    EXPECT_FALSE(list.maximumDate());
    ASSERT_TRUE(
        list.Init(QStringLiteral("/data/x/* /AFTER:03/04/05 /BEFORE:03/31/05"), false, {}, {}));
    EXPECT_EQ(*list.minimumDate(), at(2005, 3, 3));
    EXPECT_EQ(*list.maximumDate(), at(2005, 4, 1));

    // Through a shadow copy the volume's path is read from its device; other volumes stay.
    ASSERT_TRUE(list.Init(QStringLiteral("/data/x/*"), true,
                          {QStringLiteral("/"), QStringLiteral("/data")},
                          {QStringLiteral("/snap/0"), QStringLiteral("/snap/1")}));
    EXPECT_EQ(list.path(), QStringLiteral("/snap/1/x/*"));
    ASSERT_TRUE(list.Init(QStringLiteral("/data/x/*"), true, {QStringLiteral("/data")},
                          {QStringLiteral("/snap/1")}));
    EXPECT_EQ(list.path(), QStringLiteral("/snap/1/x/*"));
    ASSERT_TRUE(list.Init(QStringLiteral("/other/x/*"), true, {QStringLiteral("/data")},
                          {QStringLiteral("/snap/1")}));
    EXPECT_EQ(list.path(), QStringLiteral("/other/x/*"));
}

// The files a filter calls unchanged are counted, not listed; the filter sees what stat()
// says of each file (a link's target), and only regular files reach it.
TEST(FileListTest, UnchangedFilesAreCountedInTheWalk)
{
    test::TempTree tree;
    test::fileAt(tree, QStringLiteral("src/same.txt"), "12345", at(2020, 6, 1));
    test::fileAt(tree, QStringLiteral("src/new.txt"), "n", at(2020, 6, 1));
    test::fileAt(tree, QStringLiteral("src/sub/same.txt"), "12345", at(2020, 6, 1));
    const QString src = tree.path(QStringLiteral("src"));
    ASSERT_EQ(::symlink("same.txt", QFile::encodeName(src + QStringLiteral("/link")).constData()),
              0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(src + QStringLiteral("/fifo")).constData(), 0600), 0);

    cArchiveState store;
    cFileList list(store);
    QStringList asked;
    list.setUnchangedFilter([&](const QString &path, const struct stat &info) {
        asked << QDir(src).relativeFilePath(path);
        // The same.txt files, and the link: it is judged by its own lstat, never its target's.
        return info.st_size == 5 || S_ISLNK(info.st_mode);
    });
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        asked.clear();
        ASSERT_TRUE(list.Init(src + QStringLiteral("/* /SUBDIR"), false, {}, {}));
        // Folders listed whole are always listed themselves: their entries keep mode and time.
        EXPECT_EQ(list.FileList(),
                  (QStringList{src + QStringLiteral("/"), src + QStringLiteral("/new.txt"),
                               src + QStringLiteral("/sub/")}));
        EXPECT_EQ(asked, (QStringList{QStringLiteral("link"), QStringLiteral("new.txt"),
                                      QStringLiteral("same.txt"), QStringLiteral("sub/same.txt")}));
        EXPECT_EQ(list.unchangedCount(), 3u * round) << "counted over every entry listed";
    }
}

TEST(FileListTest, ATreeBeyondPathMaxIsWalkedInOrderWithoutFollowingLinks)
{
    // 40 folders of 120 bytes, each beside a file, a link up to its parent and a folder that
    // sorts after it: deeper than the walk keeps handles for, and beyond what the system takes
    // as one path, so folders given back are opened again from their long paths.
    test::TempTree tree;
    const QString src = tree.folder(QStringLiteral("src"));
    int fd = ::open(QFile::encodeName(src).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    QStringList want{src + QStringLiteral("/")};
    QStringList later; // the side folders, listed once the chain below each is done
    QString path = src;
    for (int level = 0; level < 40; ++level) {
        const QByteArray name = QByteArray(117, 'n') + QByteArray::number(level + 100);
        ASSERT_EQ(::close(::openat(fd, "f.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0600)), 0);
        ASSERT_EQ(::symlinkat("..", fd, "up"), 0);
        ASSERT_EQ(::mkdirat(fd, "zz", 0700), 0);
        ASSERT_EQ(::mkdirat(fd, name.constData(), 0700), 0);
        const int side = ::openat(fd, "zz", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_EQ(::close(::openat(side, "g.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0600)), 0);
        ::close(side);
        const int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
        want << path + QStringLiteral("/f.txt") << path + QStringLiteral("/up");
        later.prepend(path + QStringLiteral("/zz/g.txt"));
        later.prepend(path + QStringLiteral("/zz/"));
        path += QLatin1Char('/') + QString::fromLatin1(name);
        want << path + QStringLiteral("/");
    }
    ASSERT_EQ(::mkdirat(fd, "empty", 0700), 0);
    ASSERT_EQ(::close(::openat(fd, "bottom.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0600)), 0);
    ::close(fd);
    ASSERT_GT(QFile::encodeName(path).size(), 4096);
    want << path + QStringLiteral("/bottom.txt") << path + QStringLiteral("/empty/");
    // The side folders come deepest first: each after the chain below its own folder.
    for (qsizetype i = 0; i < later.size(); i += 2)
        want << later[i] << later[i + 1];

    cArchiveState store;
    cFileList list(store);
    ASSERT_TRUE(list.Init(src + QStringLiteral("/* /SUBDIR"), false, {}, {}));
    EXPECT_EQ(list.FileList(), want);
    // The same walk with every entry looked at (as a run of changed files has it).
    list.setUnchangedFilter([](const QString &, const struct stat &) { return false; });
    ASSERT_TRUE(list.Init(src + QStringLiteral("/* /SUBDIR"), false, {}, {}));
    EXPECT_EQ(list.FileList(), want);
}

// A folder's files come in the order of their names' UTF-16 code units, as QDir::Name sorts
// them: in a folder of ASCII names, and in one where a name beyond U+FFFF sorts before one
// near U+FFFF (its first unit is a surrogate) though its UTF-8 bytes sort after, and a byte that
// is not UTF-8 sorts as the surrogate that stands for it. Each folder with every pattern kind.
TEST(FileListTest, FilesComeInTheOrderOfTheirNames)
{
    const QList<QByteArray> ascii = {"b",  "B",  "a.txt", "A.TXT", ".dot", "_u", "-dash",
                                     "~t", "10", "9",     "a b",   "aa",   "a",  "Z"};
    const QList<QByteArray> mixed = {"plain",
                                     "\xef\xbd\x9e wide tilde", // U+FF5E
                                     "\xf0\x9f\x98\x80 emoji",  // U+1F600
                                     "caf\xc3\xa9",             // U+00E9
                                     "raw \xe9 byte",           // not UTF-8
                                     "Zebra"};
    for (const auto &names : {ascii, mixed}) {
        test::TempTree tree;
        const QString src = tree.folder(QStringLiteral("src"));
        QStringList want;
        for (const QByteArray &name : names) {
            const QByteArray path = QFile::encodeName(src) + '/' + name;
            ASSERT_EQ(::close(::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600)), 0);
            want << src + QLatin1Char('/') + NativeName::decode(name);
        }
        std::sort(want.begin(), want.end()); // QString's order: by UTF-16 code unit
        ::mkdir(QFile::encodeName(src + QStringLiteral("/sub")).constData(), 0700);

        cArchiveState store;
        cFileList list(store);
        struct Walk
        {
            const char *entry;
            bool looks; // every entry looked at, as a run of changed files has it
            QStringList expected;
        };
        const Walk walks[] = {
            {"/*", false, QStringList{src + QStringLiteral("/")} + want},
            {"/*", true, QStringList{src + QStringLiteral("/")} + want},
            {"/*?*", false, want}, // a pattern that asks for each name
        };
        for (const Walk &walk : walks) {
            SCOPED_TRACE(std::string(walk.entry) + (walk.looks ? " looked at" : ""));
            list.setUnchangedFilter(
                walk.looks ? cFileList::UnchangedFilter(
                                 [](const QString &, const struct stat &) { return false; })
                           : cFileList::UnchangedFilter());
            ASSERT_TRUE(list.Init(src + QString::fromLatin1(walk.entry), false, {}, {}));
            EXPECT_EQ(list.FileList(), walk.expected);
        }
    }
}

// Run as a user whom a folder's mode stops (as root, the test's program is started again as
// such a user): a folder that cannot be opened, or whose entries cannot be looked at, is told
// with the system's reason, and still listed itself where "*" lists folders; a folder that is not
// there is not told (the entry names nothing).
TEST(FileListTest, FoldersThatCannotBeReadAreToldWithTheirReason)
{
    test::runAsUnprivilegedUser([] {
        test::TempTree tree;
        tree.file(QStringLiteral("src/a.txt"), "a");
        tree.file(QStringLiteral("src/locked/in.txt"), "in");
        tree.file(QStringLiteral("src/locked/sub/x.txt"), "x");
        tree.file(QStringLiteral("src/open/b.txt"), "b");
        const QString src = tree.path(QStringLiteral("src"));
        struct Case
        {
            const char *entry; // "S" stands for the source folder
            mode_t mode;       // of S/locked
            QStringList files;
            bool told; // S/locked/ is told as unreadable
            bool missing;
        };
        const Case cases[] = {
            {"S/* /SUBDIR",
             0000,
             {"S/", "S/a.txt", "S/locked/", "S/open/", "S/open/b.txt"},
             true,
             false},
            // Its names can be read, its entries not looked at: its plain file is still listed
            // (the writer tells it cannot be read), its subfolder is not.
            {"S/* /SUBDIR",
             0400,
             {"S/", "S/a.txt", "S/locked/", "S/locked/in.txt", "S/open/", "S/open/b.txt"},
             true,
             false},
            {"S/locked/* /SUBDIR", 0000, {"S/locked/"}, true, false},
            {"S/locked", 0000, {"S/locked/"}, true, false},
            {"S/locked/in.txt", 0000, {}, true, false},
            {"S/locked/*.txt", 0000, {}, true, false},
            // A folder listed whole is listed itself, also when it is not there.
            {"S/nothing/* /SUBDIR", 0000, {"S/nothing/"}, false, true},
            {"S/* /SUBDIR",
             0700,
             {"S/", "S/a.txt", "S/locked/", "S/locked/in.txt", "S/locked/sub/",
              "S/locked/sub/x.txt", "S/open/", "S/open/b.txt"},
             false,
             false},
        };
        cArchiveState store;
        cFileList list(store);
        const QByteArray locked = QFile::encodeName(src + QStringLiteral("/locked"));
        for (const Case &c : cases) {
            const QString entry = src + QString::fromLatin1(c.entry).mid(1);
            SCOPED_TRACE(testing::Message() << c.entry << " mode " << std::oct << c.mode);
            QStringList want;
            for (const QString &file : c.files)
                want << src + file.mid(1);
            ASSERT_EQ(::chmod(locked.constData(), c.mode), 0);
            ASSERT_TRUE(list.Init(entry, false, {}, {}));
            const QStringList files = list.FileList();
            ::chmod(locked.constData(), 0700);
            EXPECT_EQ(files, want);
            EXPECT_EQ(list.isMissing(), c.missing);
            ASSERT_EQ(list.unreadableFolders().size(), c.told ? 1u : 0u);
            if (c.told) {
                EXPECT_EQ(list.unreadableFolders()[0].path, src + QStringLiteral("/locked/"));
                EXPECT_EQ(list.unreadableFolders()[0].error, EACCES);
            }
        }
    });
}
