#include "core/PathAt.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <unistd.h>

using namespace quorin;

namespace {

// A folder whose removal walks relative to each folder, as Qt's does not.
struct DeepFolder
{
    QTemporaryDir dir;
    QByteArray root = QFile::encodeName(dir.path());
    ~DeepFolder() { QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), dir.path()}); }
};

// The folder below root reached by the names, each opened relative to the one before: what
// the kernel finds there, without the code under test.
int openChain(const QByteArray &root, const QList<QByteArray> &names)
{
    int fd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const QByteArray &name : names) {
        const int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        if (next < 0)
            return -1;
        fd = next;
    }
    return fd;
}

} // namespace

TEST(PathAt, AShortPathIsTheNameItselfAndALongOneIsResolvedAFolderAtATime)
{
    const PathAt shortPath("/tmp/x");
    EXPECT_TRUE(shortPath.isValid());
    EXPECT_EQ(shortPath.fd(), AT_FDCWD);
    EXPECT_STREQ(shortPath.name(), "/tmp/x");

    DeepFolder deep;
    ASSERT_TRUE(deep.dir.isValid());
    // 40 folders of 120 bytes: about 4,840 bytes, beyond what the kernel takes whole.
    QList<QByteArray> names;
    QByteArray path = deep.root;
    for (int level = 0; level < 40; ++level) {
        names << QByteArray(119, 'a' + level % 26) + QByteArray::number(level % 10);
        path += '/' + names.last();
        ASSERT_EQ(PathAt::mkdir(path, 0755), 0) << level << ": " << std::strerror(errno);
    }
    ASSERT_GE(path.size(), PATH_MAX);
    {
        // The kernel alone cannot look there.
        struct stat info
        {
        };
        EXPECT_NE(::lstat(path.constData(), &info), 0);
        EXPECT_EQ(errno, ENAMETOOLONG);
    }

    const QByteArray file = path + "/file.txt";
    const int fd = PathAt::open(file, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0640);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_EQ(::write(fd, "deep bytes", 10), 10);
    ::close(fd);
    ASSERT_EQ(PathAt::symlink("moved.txt", path + "/link"), 0);
    ASSERT_EQ(PathAt::rename(file, path + "/moved.txt"), 0);
    ASSERT_EQ(PathAt::link(path + "/moved.txt", path + "/hard.txt", 0), 0);
    const timespec times[2] = {{0, UTIME_OMIT}, {1'500'000'000, 0}};
    ASSERT_EQ(PathAt::setTimes(path + "/link", times, AT_SYMLINK_NOFOLLOW), 0);

    // What the kernel finds there, reached relative to each folder.
    const int bottom = openChain(deep.root, names);
    ASSERT_GE(bottom, 0);
    struct stat moved
    {
    };
    ASSERT_EQ(::fstatat(bottom, "moved.txt", &moved, 0), 0);
    EXPECT_EQ(moved.st_size, 10);
    EXPECT_EQ(moved.st_mode & 0777, 0640u);
    EXPECT_EQ(moved.st_nlink, 2u);
    EXPECT_NE(::faccessat(bottom, "file.txt", F_OK, 0), 0);
    char target[16] = {};
    EXPECT_EQ(::readlinkat(bottom, "link", target, sizeof target), 9);
    EXPECT_STREQ(target, "moved.txt");
    struct stat link
    {
    };
    ASSERT_EQ(::fstatat(bottom, "link", &link, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_EQ(link.st_mtim.tv_sec, 1'500'000'000);
    ::close(bottom);

    // And read back through the long paths: lstat keeps a link, stat follows it.
    struct stat info
    {
    };
    ASSERT_EQ(PathAt::lstat(path + "/link", info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(PathAt::stat(path + "/link", info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(PathAt::stat(path + "/", info), 0); // a folder's path ending in "/"
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    QByteArray read;
    ASSERT_TRUE(PathAt::readLink(path + "/link", read));
    EXPECT_EQ(read, QByteArray("moved.txt"));
    EXPECT_EQ(PathAt::unlink(path + "/hard.txt"), 0);
    EXPECT_NE(PathAt::lstat(path + "/hard.txt", info), 0);
    EXPECT_EQ(errno, ENOENT);

    // A folder on the way that is not there fails as the kernel would fail.
    QByteArray missing = deep.root + "/gone";
    for (qsizetype i = 1; i < names.size(); ++i)
        missing += '/' + names[i];
    EXPECT_NE(PathAt::lstat(missing + "/moved.txt", info), 0);
    EXPECT_EQ(errno, ENOENT);
    const PathAt invalid(missing + "/moved.txt");
    EXPECT_FALSE(invalid.isValid());
    EXPECT_EQ(invalid.error(), ENOENT);
}
