// Linux trees come back whole: a tree with symbolic links (relative, absolute, dangling, to a
// folder), empty folders and folders of modes 0700 and 1777, backed up by the real engine and
// restored by our restore (to another folder and to the original place), by `7zz x` and by
// `unzip`, each compared with the source. And a linked folder on the way to the original place.

#include "restore/runner/tests/RestoreTestTools.h"

#include "restore/runner/cQuorinRestore.h"

#include "catalog/CatalogLine.h"
#include "catalog/cCatalog.h"
#include "testsupport/EngineRuns.h"
#include "testsupport/TempTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

using namespace quorin;
using namespace quorin::restore;

namespace {

// Gives the path as the local 8-bit filename bytes that the POSIX calls below expect.
QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

void setTime(const QString &path, std::int64_t seconds)
{
    // Access and modification times both get the same whole second, with no nanoseconds.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    // AT_SYMLINK_NOFOLLOW gives a link its own time rather than changing its target's. The ASSERT
    // only returns from this helper, so callers carry on after a failure.
    ASSERT_EQ(::utimensat(AT_FDCWD, native(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
        << path.toStdString();
}

void makeLink(const QString &target, const QString &link, std::int64_t seconds)
{
    // The target is stored exactly as given, so a relative target stays relative. The link's time
    // is set afterwards, because making it stamps the current time.
    ASSERT_EQ(::symlink(native(target).constData(), native(link).constData()), 0);
    setTime(link, seconds);
}

// What a tree holds, one line a name: folders with their full mode and time, files with their
// permissions and contents, links with their targets.
QMap<QString, QString> describe(const QString &root, bool linkTimes = false)
{
    // Keys are paths relative to root, and QMap keeps them sorted, so two trees compare line by
    // line.
    QMap<QString, QString> out;
    // Hidden and special entries are listed too. Without QDirIterator::FollowSymlinks a link to a
    // folder such as to-sub is one entry and is not descended into.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info
        {
        };
        // lstat describes the entry itself, not what a link points at. An entry that cannot be
        // read is left out rather than failing.
        if (::lstat(native(path).constData(), &info) != 0)
            continue;
        const QString name = QDir(root).relativeFilePath(path);
        if (S_ISLNK(info.st_mode)) {
            // readlink writes no terminating NUL and returns -1 on error, so the buffer is cut to
            // the returned length, clamped at 0 so a failure gives an empty target.
            QByteArray target(4096, '\0');
            const ssize_t n = ::readlink(native(path).constData(), target.data(), target.size());
            target.resize(std::max<ssize_t>(n, 0));
            out[name] = QStringLiteral("link -> %1").arg(QString::fromUtf8(target));
            // Link times are optional because only our restore is expected to put them back.
            if (linkTimes)
                out[name] += QStringLiteral(" at %1").arg(info.st_mtim.tv_sec);
        } else if (S_ISDIR(info.st_mode)) {
            // Masking with 07777 keeps the setuid, setgid and sticky bits, so the shared folder
            // reads "folder 1777 at <seconds>".
            out[name] = QStringLiteral("folder %1 at %2")
                            .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'))
                            .arg(info.st_mtim.tv_sec);
        } else {
            // Files show only the 0777 permission bits and their contents, not their times.
            out[name] = QStringLiteral("file %1 %2")
                            .arg(info.st_mode & 0777, 4, 8, QLatin1Char('0'))
                            .arg(QString::fromUtf8(test::TempTree::read(path)));
        }
    }
    return out;
}

int run(const QString &program, const QStringList &arguments, QString *output = nullptr)
{
    QProcess process;
    // Merged channels give one text for both output and errors, used in the failure message and by
    // the caller.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // A timeout returns -1 without a failure of its own, so callers comparing with 0 catch it.
    if (!process.waitForFinished(120000))
        return -1;
    const QString text = QString::fromUtf8(process.readAll());
    if (output)
        *output = text;
    // A nonzero exit is a non-fatal failure and the code is still returned, so the 7zz and unzip
    // restorers carry on and are then judged by the tree comparison.
    if (process.exitCode() != 0)
        ADD_FAILURE() << program.toStdString() << ": " << text.toStdString();
    return process.exitCode();
}

QString archiveOf(const QString &catalog)
{
    // Receives the location's kind, which is not used here.
    QString kind;
    return cCatalog().GetLocation(catalog, kind);
}

// The tree of the round trip: links of every kind, empty folders, private and shared folders.
struct LinkTree
{
    // Declared before src because src is initialised from tree, and members are built in
    // declaration order.
    test::TempTree tree;
    QString src = tree.folder(QStringLiteral("src"));

    LinkTree()
    {
        tree.file(QStringLiteral("src/a.txt"), "a");
        tree.file(QStringLiteral("src/sub/b.txt"), "b below");
        tree.file(QStringLiteral("src/private/p.txt"), "mine alone");
        tree.file(QStringLiteral("src/shared/s.txt"), "everyone's");
        tree.folder(QStringLiteral("src/empty"));
        tree.folder(QStringLiteral("src/deep/empty/inner"));
        // Link times start at 1'500'000'000 and rise by 100 per link, so a restore that swaps or
        // drops link times shows up in the comparison.
        makeLink(QStringLiteral("a.txt"), QDir(src).filePath(QStringLiteral("rel")), 1'500'000'000);
        makeLink(QDir(src).filePath(QStringLiteral("sub/b.txt")),
                 QDir(src).filePath(QStringLiteral("abs")), 1'500'000'100);
        makeLink(QStringLiteral("nowhere/missing"), QDir(src).filePath(QStringLiteral("dangling")),
                 1'500'000'200);
        // A link to a folder. describe and the catalog both show it as a link, never as a copy of
        // sub.
        makeLink(QStringLiteral("sub"), QDir(src).filePath(QStringLiteral("to-sub")),
                 1'500'000'300);
        // A target with "..", which 7-Zip makes only under -snld.
        makeLink(QStringLiteral("../a.txt"), QDir(src).filePath(QStringLiteral("sub/up")),
                 1'500'000'400);
        ::chmod(native(QDir(src).filePath(QStringLiteral("private"))).constData(), 0700);
        ::chmod(native(QDir(src).filePath(QStringLiteral("shared"))).constData(), 01777);
        ::chmod(native(QDir(src).filePath(QStringLiteral("deep/empty"))).constData(), 0750);
        // Folder times last, deepest first: a folder's time changes with what is put into it.
        std::int64_t time = 1'400'000'000;
        // Each time is 1000 past the last: deep/empty/inner gets 1'400'001'000 and src itself (the
        // "") gets 1'400'008'000. Setting a parent before a child would be undone when the child's
        // time is set.
        for (const char *folder :
             {"deep/empty/inner", "deep/empty", "deep", "empty", "private", "shared", "sub", ""})
            setTime(QDir(src).filePath(QString::fromLatin1(folder)), time += 1000);
    }
};

} // namespace

TEST(LinkTree, LinksFoldersAndModesComeBackFromEveryRestore)
{
    LinkTree t;
    // Two views of the source: with link times for our restore, without for the tools that do not
    // set them.
    const QMap<QString, QString> source = describe(t.src);
    const QMap<QString, QString> sourceWithLinkTimes = describe(t.src, true);
    // Checks that the modes took hold, so a later mismatch is the restore's fault and not the
    // setup's.
    ASSERT_EQ(source.value(QStringLiteral("private")).left(11), QStringLiteral("folder 0700"));
    ASSERT_EQ(source.value(QStringLiteral("shared")).left(11), QStringLiteral("folder 1777"));
    const QString sets = t.tree.folder(QStringLiteral("sets"));
    const QString catalog = test::backUp(test::folderJob(QStringLiteral("Tree"), t.src, sets));
    ASSERT_FALSE(catalog.isEmpty());
    const QString archive = archiveOf(catalog);
    ASSERT_TRUE(QFileInfo::exists(archive)) << archive.toStdString();

    // The archive stays standard: link entries carry S_IFLNK with the target as their data,
    // folder entries their mode.
    QString listing;
    ASSERT_EQ(run(QStringLiteral("zipinfo"), {archive}, &listing), 0);
    // Entries are stored under the absolute source path less its leading slash, e.g.
    // "tmp/.../src/".
    const QString inTree = t.src.mid(1) + QLatin1Char('/');
    // Finds the zipinfo line ending in the entry's name. Folder entries carry a trailing slash, so
    // callers pass "private/".
    const auto line = [&](const QString &name) {
        for (const QString &l : listing.split(QLatin1Char('\n')))
            if (l.endsWith(QLatin1Char(' ') + inTree + name))
                return l;
        return QString();
    };
    EXPECT_TRUE(line(QStringLiteral("rel")).startsWith(QLatin1String("lrwxrwxrwx")))
        << listing.toStdString();
    EXPECT_TRUE(line(QStringLiteral("to-sub")).startsWith(QLatin1String("lrwxrwxrwx")));
    // drwx------ is mode 0700, and below drwxrwxrwt is 1777 with the sticky bit.
    EXPECT_TRUE(line(QStringLiteral("private/")).startsWith(QLatin1String("drwx------")));
    EXPECT_TRUE(line(QStringLiteral("shared/")).startsWith(QLatin1String("drwxrwxrwt")));
    EXPECT_TRUE(line(QStringLiteral("deep/empty/inner/")).startsWith(QLatin1Char('d')));
    QString slt;
    // -slt prints one block of "Key = value" lines per entry, with blocks separated by blank
    // lines.
    ASSERT_EQ(
        run(QStringLiteral("7zz"), {QStringLiteral("l"), QStringLiteral("-slt"), archive}, &slt),
        0);
    const auto block = [&](const QString &name) {
        for (const QString &b : slt.split(QStringLiteral("\n\n")))
            if (b.contains(QStringLiteral("Path = ") + inTree + name + QLatin1Char('\n')))
                return b;
        return QString();
    };
    EXPECT_TRUE(block(QStringLiteral("rel")).contains(QStringLiteral("Attributes =  lrwxrwxrwx")))
        << slt.toStdString();
    // A size of 5 is the length of the target "a.txt", which the link entry holds as its data.
    EXPECT_TRUE(block(QStringLiteral("rel")).contains(QStringLiteral("\nSize = 5\n")));
    EXPECT_TRUE(block(QStringLiteral("shared")).contains(QStringLiteral("drwxrwxrwt")))
        << block(QStringLiteral("shared")).toStdString();

    // The catalog lists files and links, no folders; a link's line has its target's length as
    // its size, its own date and the link attribute.
    QFile file(QDir(cCatalog::CatalogFolder()).filePath(catalog));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QMap<QString, CatalogLine> lines;
    // Lines that do not parse are skipped. The rest are keyed by their path relative to src.
    for (const QByteArray &raw : file.readAll().split('\n'))
        if (const auto parsed = CatalogLine::parse(QString::fromUtf8(raw)))
            lines.insert(QDir(t.src).relativeFilePath(parsed->path()), *parsed);
    // Sorted keys, with no folders, so the empty folders are absent. The dangling link and to-sub
    // are listed as files.
    EXPECT_EQ(
        lines.keys(),
        (QStringList{QStringLiteral("a.txt"), QStringLiteral("abs"), QStringLiteral("dangling"),
                     QStringLiteral("private/p.txt"), QStringLiteral("rel"),
                     QStringLiteral("shared/s.txt"), QStringLiteral("sub/b.txt"),
                     QStringLiteral("sub/up"), QStringLiteral("to-sub")}));
    const CatalogLine rel = lines.value(QStringLiteral("rel"));
    // 5 is the length of "a.txt", not the size of the file it points at.
    EXPECT_EQ(rel.size, 5u);
    EXPECT_EQ(rel.attributes & CatalogLine::LinkAttribute, CatalogLine::LinkAttribute);
    // This is the link's own time from makeLink, not a.txt's.
    EXPECT_EQ(rel.fileDate.toSecsSinceEpoch(), 1'500'000'000);
    EXPECT_EQ(lines.value(QStringLiteral("a.txt")).attributes & CatalogLine::LinkAttribute, 0);

    // 7-Zip applies rules of its own when it extracts: an absolute link's target is taken as
    // below the output folder, and a folder gets its permission bits less the umask, without
    // the sticky bit.
    const mode_t umask = ::umask(022);
    ::umask(umask);
    // Builds what 7-Zip should give. For "link -> /a/b", mid(8) skips "link -> ", giving "link ->
    // <target>/a/b". For a folder, mid(7, 4) reads the four octal digits: under umask 022, 1777
    // becomes 0755 and 0700 stays 0700. mid(11) keeps " at <seconds>".
    const auto asSevenZipMakesIt = [&](const QString &target) {
        QMap<QString, QString> expected = source;
        for (QString &value : expected) {
            if (value.startsWith(QLatin1String("link -> /")))
                value = QStringLiteral("link -> ") + target + value.mid(8);
            if (value.startsWith(QLatin1String("folder ")))
                value = QStringLiteral("folder %1")
                            .arg(value.mid(7, 4).toUInt(nullptr, 8) & 0777 & ~umask, 4, 8,
                                 QLatin1Char('0')) +
                        value.mid(11);
        }
        return expected;
    };

    struct Restorer
    {
        const char *what;
        // Each restore returns the folder where the source tree lands, which is then compared.
        std::function<QString(const QString &target)> restore; // answers the restored tree
        bool linkTimes;
        // Whether the expected tree is first rewritten by asSevenZipMakesIt.
        bool sevenZip = false;
    };
    const Restorer restorers[] = {
        {"our restore, another folder",
         [&](const QString &target) {
             test::ScriptedRestoreEvents events;
             cQuorinRestore runner(events);
             runner.InitRestore();
             EXPECT_EQ(
                 runner.Restore(test::orderFor(QStringLiteral("Tree"), catalog,
                                               {RestoreDestination::Kind::Alternate, target})),
                 ResultCode::Success)
                 << runner.LastError().toStdString();
             // Below an alternate target the tree keeps its full source path; alternateFor gives
             // that folder.
             return test::alternateFor(target, t.src);
         },
         true},
        {"our restore, the original place (the tree removed first)",
         [&](const QString &) {
             for (const QString &folder : {QStringLiteral("private"), QStringLiteral("shared")})
                 ::chmod(native(QDir(t.src).filePath(folder)).constData(), 0755);
             // Restoring into a missing tree shows that folders, modes and times are all made from
             // the archive. The expectation was taken before this removal.
             EXPECT_TRUE(QDir(t.src).removeRecursively());
             test::ScriptedRestoreEvents events;
             cQuorinRestore runner(events);
             runner.InitRestore();
             EXPECT_EQ(runner.Restore(test::orderFor(QStringLiteral("Tree"), catalog,
                                                     {RestoreDestination::Kind::Original, {}})),
                       ResultCode::Success)
                 << runner.LastError().toStdString();
             // Later restorers read only the archive, so running after this one does not change
             // what they get.
             return t.src;
         },
         true},
        {"7zz x",
         [&](const QString &target) {
             // -snld: links whose targets hold ".." are made too.
             run(QStringLiteral("7zz"),
                 {QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-snld"),
                  QStringLiteral("-o") + target, archive});
             return test::alternateFor(target, t.src);
         },
         false, true},
        {"unzip",
         [&](const QString &target) {
             // -K keeps the setuid, setgid and sticky bits, so shared comes back as 1777 and the
             // plain source view applies.
             run(QStringLiteral("unzip"), {QStringLiteral("-q"), QStringLiteral("-K"), archive,
                                           QStringLiteral("-d"), target});
             return test::alternateFor(target, t.src);
         },
         false},
    };
    int n = 0;
    for (const Restorer &r : restorers) {
        SCOPED_TRACE(r.what);
        // Each restorer gets its own numbered folder, restored/1 to restored/4, so no restore sees
        // another's output.
        const QString target = t.tree.path(QStringLiteral("restored/%1").arg(++n));
        const QString restored = r.restore(target);
        EXPECT_EQ(describe(restored, r.linkTimes), r.sevenZip    ? asSevenZipMakesIt(target)
                                                   : r.linkTimes ? sourceWithLinkTimes
                                                                 : source);
    }
}

TEST(LinkTree, ALinkedFolderOnTheWayIsFollowedOnlyWhenItsOwnerIsTrusted)
{
    test::TempTree tree;
    // Documents lives on another disk; the job backs up the link to it.
    const QString disk = tree.folder(QStringLiteral("disk/Documents"));
    tree.file(QStringLiteral("disk/Documents/letter.txt"), "dear");
    tree.file(QStringLiteral("disk/Documents/old/note.txt"), "note");
    tree.folder(QStringLiteral("home"));
    const QString linked = tree.path(QStringLiteral("home/Documents"));
    // The link is absolute, so the path recorded in the set leads through home/Documents.
    ASSERT_EQ(::symlink(native(disk).constData(), native(linked).constData()), 0);
    // Snapshot of the real folder, including folder modes and times, to compare after the restore.
    const QMap<QString, QString> before = describe(disk);
    const QString sets = tree.folder(QStringLiteral("sets"));
    // The job's source is the link path, not the folder it points at.
    const QString catalog = test::backUp(test::folderJob(QStringLiteral("Docs"), linked, sets));
    ASSERT_FALSE(catalog.isEmpty());

    const auto restore = [&] {
        test::ScriptedRestoreEvents events;
        cQuorinRestore runner(events);
        runner.InitRestore();
        const ResultCode result = runner.Restore(test::orderFor(
            QStringLiteral("Docs"), catalog, {RestoreDestination::Kind::Original, {}}));
        // LastReason is what the panel shows, checked separately from LastError.
        return std::tuple{result, runner.LastError(), runner.LastReason()};
    };

    // The user's own link: followed, the files come back where they were.
    ASSERT_TRUE(QDir(disk).removeRecursively());
    // The target folder is made again empty, so the link is not dangling when the restore follows
    // it.
    QDir().mkpath(disk);
    const auto [mine, mineError, mineReason] = restore();
    EXPECT_EQ(mine, ResultCode::Success) << mineError.toStdString();
    EXPECT_TRUE(QFileInfo(linked).isSymLink());
    EXPECT_EQ(test::filesBelow(disk),
              (QMap<QString, QByteArray>{{QStringLiteral("letter.txt"), "dear"},
                                         {QStringLiteral("old/note.txt"), "note"}}));
    // Folder modes and times match too, so the restore wrote them through the link.
    EXPECT_EQ(describe(disk), before);

    // A link of another user: refused, nothing written through it.
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a link to another user needs root";
    // lchown changes the owner of the link itself, not of the folder; uid and gid 4242 only need
    // to differ from root's.
    ASSERT_EQ(::lchown(native(linked).constData(), 4242, 4242), 0);
    ASSERT_TRUE(QDir(disk).removeRecursively());
    // Emptied again, so any file that appears afterwards could only have come through the refused
    // link.
    QDir().mkpath(disk);
    const auto [theirs, theirsError, theirsReason] = restore();
    EXPECT_EQ(theirs, ResultCode::Failed);
    EXPECT_TRUE(theirsError.contains(QStringLiteral("link"))) << theirsError.toStdString();
    // The panel names the link, not names that lead outside.
    EXPECT_EQ(theirsReason, QStringLiteral("the folder %1 is a link that the restore may not "
                                           "follow; nothing was restored below it")
                                .arg(linked));
    // Empty means the refusal held for every file, not just the first one.
    EXPECT_EQ(test::filesBelow(disk), (QMap<QString, QByteArray>()));
}
