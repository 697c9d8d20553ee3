// What the real qorBackup process takes from a source tree: what an exclusion names, names
// that are not UTF-8 (archived, catalogued, reported and restored byte for byte), deep trees,
// paths longer than the system takes whole and include entries that name nothing.
#include "engine/tests/EngineTestTools.h"
#include "testsupport/MainWindowStub.h"

#include "catalog/CatalogLine.h"
#include "core/NativeName.h"
#include "core/SelectionEntry.h"
#include "testsupport/TempTree.h"
#include "zip/ZipReader.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorin;

namespace {

// A file whose path is given as the file system's bytes, folders made as needed.
void writeNative(const QByteArray &path, const QByteArray &contents)
{
    for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1))
        ::mkdir(path.left(slash).constData(), 0700);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << path.toStdString();
    ASSERT_EQ(::write(fd, contents.constData(), contents.size()), contents.size());
    ::close(fd);
}

// Every file below a folder, as relative byte paths, sorted.
QList<QByteArray> nativeFilesBelow(const QByteArray &folder, const QByteArray &prefix = {})
{
    QList<QByteArray> found;
    if (DIR *dir = ::opendir(folder.constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            struct stat info
            {
            };
            ::lstat((folder + '/' + name).constData(), &info);
            if (S_ISDIR(info.st_mode))
                found += nativeFilesBelow(folder + '/' + name, prefix + name + '/');
            else
                found << prefix + name;
        }
        ::closedir(dir);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Removes what the test made below its tree that Qt cannot remove itself (names that are not
// UTF-8, paths too long to open): "rm" walks relative to each folder.
struct NativeCleanup
{
    QStringList folders;
    ~NativeCleanup()
    {
        if (!folders.isEmpty())
            QProcess::execute(QStringLiteral("rm"),
                              QStringList{QStringLiteral("-rf"), QStringLiteral("--")} + folders);
    }
};

cBackupJob walkJob(const QString &source, const QString &dest, const QStringList &excludes = {})
{
    cBackupJob job = test::folderJob(QStringLiteral("Walk"), source, dest);
    job.setCompressionLevel(CompressionLevel::StoreOnly);
    job.setRptListBackup(1);
    job.setRptListNotBackup(1);
    cFileSelection selection = job.FileSelection();
    for (const QString &exclude : excludes)
        selection.AddExclude(exclude + QStringLiteral(" /EXCLUDE"));
    job.setFileSelection(selection);
    return job;
}

QString runToEnd(const cBackupJob &job)
{
    test::storeJob(job);
    test::MainWindowStub mainWindow;
    const test::EngineResult result =
        test::runEngine(test::launchArguments(job.JobName()), mainWindow);
    EXPECT_TRUE(result.finished);
    return mainWindow.messages().value(mainWindow.messages().size() - 1);
}

} // namespace

TEST(SourceWalkTest, AnExclusionWithoutWildcardsNamesOnePath)
{
    struct Case
    {
        const char *file;
        bool excluded;
    };
    const Case cases[] = {
        {"secret.txt", true},      // the path the exclusion names
        {"sub/secret.txt", false}, // the same name one folder down
        {"cache/x.txt", true},     // below an excluded folder
        {"cache/deep/y.txt", true},
        {"cachet/z.txt", false}, // a folder whose name only begins alike
        {"swapfile", false},     // the automatic excludes name two files at the root
        {"swap.img", false},
        {"sub/swapfile", false},
        {"notes.tx~", true}, // a bare automatic pattern matches everywhere
        {"sub/notes.tx~", true},
    };
    test::TempTree tree;
    for (const Case &c : cases)
        tree.file(QStringLiteral("src/") + QLatin1String(c.file), "x");
    const QString src = tree.path(QStringLiteral("src"));
    const cBackupJob job =
        walkJob(src, tree.folder(QStringLiteral("dest")),
                {src + QStringLiteral("/secret.txt"), src + QStringLiteral("/cache")});
    EXPECT_EQ(runToEnd(job), QStringLiteral("backupdone|Walk|0"));

    QStringList expected;
    for (const Case &c : cases) {
        if (!c.excluded)
            expected << ArchiveEntryName::fromPath(src + QLatin1Char('/') + QLatin1String(c.file));
    }
    expected.sort();
    const QString archive = test::storedEntry(job.JobName()).Job().ArchiveFileName();
    EXPECT_EQ(test::archiveEntries(archive), expected);
    // An excluded folder leaves no folder entry either: it does not come back empty.
    const QString inSrc = ArchiveEntryName::fromPath(src) + QLatin1Char('/');
    EXPECT_EQ(test::archiveFolders(archive), (QStringList{inSrc, inSrc + QStringLiteral("cachet/"),
                                                          inSrc + QStringLiteral("sub/")}));
}

TEST(SourceWalkTest, NamesThatAreNotUtf8AreKeptByteForByte)
{
    test::TempTree tree;
    const NativeCleanup cleanup{
        {tree.path(QStringLiteral("src")), tree.path(QStringLiteral("restored"))}};
    const QByteArray src = NativeName::encode(tree.path(QStringLiteral("src")));
    // Relative names as the file system spells them, with what each file holds.
    const QList<QByteArray> names = {
        QByteArray("caf\xe9.txt"),           // Latin-1
        QByteArray("dir\xff\xfe/inner.txt"), // a folder of such a name
        QByteArray("line\nbreak.txt"),       // valid, but would split a report line
        QByteArray("ok-\xc3\xa9.txt"),       // valid UTF-8 stays as it is
        QByteArray("deep/") + QByteArray("d/").repeated(300) +
            "bottom.txt", // deeper than 256 folders
    };
    for (const QByteArray &name : names)
        writeNative(src + '/' + name, "contents of " + name);
    const cBackupJob job = walkJob(NativeName::decode(src), tree.folder(QStringLiteral("dest")));
    EXPECT_EQ(runToEnd(job), QStringLiteral("backupdone|Walk|0"));
    const QString archive = test::storedEntry(job.JobName()).Job().ArchiveFileName();

    // The archive: every name with its own bytes, readable by the independent tools.
    zip::ZipReader reader;
    ASSERT_EQ(reader.open(archive), zip::ZipResult::Success);
    QList<QByteArray> archived;
    for (const zip::ZipEntryInfo &entry : reader.entries())
        if (!entry.isDirectory) // the folders have entries of their own
            archived << NativeName::encode(entry.name);
    std::sort(archived.begin(), archived.end());
    QList<QByteArray> expected;
    for (const QByteArray &name : names)
        expected << src.mid(1) + '/' + name;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(archived, expected);
    EXPECT_TRUE(test::sevenZipTests(archive));
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive});
    ASSERT_TRUE(unzip.waitForFinished(120000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAll().toStdString();

    // Restored to the same bytes.
    const QString restored = tree.folder(QStringLiteral("restored"));
    ASSERT_EQ(reader.extract(reader.entryNames(), {restored}), zip::ZipResult::Success);
    QList<QByteArray> back = nativeFilesBelow(NativeName::encode(restored));
    EXPECT_EQ(back, expected);

    // The catalog holds the bytes; the report shows them escaped, one line each.
    QList<QByteArray> catalogued;
    for (const CatalogLine &line : test::catalogLines(job.JobName()))
        catalogued << line.nativePath.mid(1);
    std::sort(catalogued.begin(), catalogued.end());
    EXPECT_EQ(catalogued, expected);
    const QStringList report = test::reportLines(job.JobName());
    const QString shown = NativeName::decode(src);
    for (const QString &line : {QStringLiteral("  zipping: %1/caf\\xE9.txt (0%)"),
                                QStringLiteral("  zipping: %1/dir\\xFF\\xFE/inner.txt (0%)"),
                                QStringLiteral("  zipping: %1/line\\nbreak.txt (0%)"),
                                QString::fromUtf8("  zipping: %1/ok-\xc3\xa9.txt (0%)")})
        EXPECT_TRUE(report.contains(line.arg(shown))) << line.toStdString();
    EXPECT_TRUE(report.filter(QStringLiteral("break.txt")).size() == 1);
    EXPECT_TRUE(report.filter(QChar(0xFFFD)).isEmpty());
}

TEST(SourceWalkTest, PathsBeyondPathMaxAreBackedUpAndAnEntryThatNamesNothingIsReported)
{
    test::TempTree tree;
    const NativeCleanup cleanup{{tree.path(QStringLiteral("src"))}};
    tree.file(QStringLiteral("src/plain.txt"), "plain");
    // A chain of folders whose path passes what the system takes as one path (4,096 bytes),
    // made one folder at a time relative to its parent.
    const QByteArray src = NativeName::encode(tree.path(QStringLiteral("src")));
    const QByteArray part(200, 'p');
    int fd = ::open(src.constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < 25; ++level) {
        ASSERT_EQ(::mkdirat(fd, part.constData(), 0700), 0);
        const int next = ::openat(fd, part.constData(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    const int file = ::openat(fd, "far.txt", O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(file, 0);
    ::close(file);
    ::close(fd);

    cBackupJob job = walkJob(NativeName::decode(src), tree.folder(QStringLiteral("dest")));
    cFileSelection selection = job.FileSelection();
    selection.AddInclude(tree.path(QStringLiteral("gone")) + QStringLiteral("/* /SUBDIR"));
    job.setFileSelection(selection);
    // Everything there was backed up: the entry that names nothing is only a warning line.
    EXPECT_EQ(runToEnd(job), QStringLiteral("backupdone|Walk|0"));

    const QStringList report = test::reportLines(job.JobName());
    EXPECT_TRUE(report.filter(QStringLiteral("WARNING: Not backed up: ")).isEmpty())
        << report.join(QLatin1Char('\n')).toStdString();
    const auto gone = report.indexOf(
        QStringLiteral("** Source: %1/* /SUBDIR **").arg(tree.path(QStringLiteral("gone"))));
    ASSERT_GE(gone, 0);
    EXPECT_EQ(
        report.value(gone + 1),
        QStringLiteral(
            "WARNING: The folder or file of this entry does not exist; it selects no files."));
    // The far file is in the archive with the rest, and in the catalog.
    QByteArray far = src;
    for (int level = 0; level < 25; ++level)
        far += '/' + part;
    far += "/far.txt";
    const QString farPath = NativeName::decode(far);
    EXPECT_EQ(test::archiveEntries(test::storedEntry(job.JobName()).Job().ArchiveFileName()),
              (QStringList{ArchiveEntryName::fromPath(tree.path(QStringLiteral("src/plain.txt"))),
                           ArchiveEntryName::fromPath(farPath)}));
    QStringList catalogued;
    for (const CatalogLine &line : test::catalogLines(job.JobName()))
        catalogued << line.path();
    catalogued.sort();
    EXPECT_EQ(catalogued, (QStringList{tree.path(QStringLiteral("src/plain.txt")), farPath}));

    // Its backup was recorded: an incremental run right after finds nothing changed.
    job.setMethod(BackupMethod::Incremental);
    test::waitForNextSecond();
    EXPECT_EQ(runToEnd(job), QStringLiteral("backupdone|Walk|0"));
    EXPECT_TRUE(test::reportLines(job.JobName())
                    .contains(QStringLiteral("No file has changed since the last backup; no "
                                             "backup file is written.")))
        << test::reportLines(job.JobName()).join(QLatin1Char('\n')).toStdString();
}
