/*
 * Looks at and opens the files that go into an archive through POSIX calls, reusing one folder
 * handle while a thread's files stay in the same folder. ZipSourceFolder::enter decides which way
 * each call goes. For the first file of a new folder it records the folder and returns -1, so the
 * caller uses the whole path. For the next file in that folder it opens the folder once, and the
 * calls after it use fstatat or openat with the bare name. PosixSourceFile owns its descriptor and
 * reads with pread, so pieces at different offsets need no shared file position.
 */
#include "zip/ZipSourceFile.h"
#include "core/NativeName.h"
#include "core/PathAt.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace quorin::zip {

namespace {

// O_NOFOLLOW makes opening a path whose last component is a link fail rather than follow it, and
// O_NONBLOCK keeps opening a FIFO or device from waiting.
constexpr int OpenFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;

class PosixSourceFile : public ZipSourceFile
{
public:
    // size: the size the file's look found, -1 when none is known.
    explicit PosixSourceFile(int fd, std::int64_t size = -1) : m_fd(fd), m_size(size) {}
    ~PosixSourceFile() override { ::close(m_fd); }
    PosixSourceFile(const PosixSourceFile &) = delete;
    PosixSourceFile &operator=(const PosixSourceFile &) = delete;

    // Loops until size bytes are read, retries on EINTR and stops early on a 0 return. With m_size
    // 100, a call for 101 bytes at offset 0 gets 100 from pread; 100 is at least m_size, so it
    // returns 100 without a second pread.
    std::int64_t readAt(std::int64_t offset, char *data, std::int64_t size) override
    {
        std::int64_t done = 0;
        while (done < size) {
            const ssize_t n =
                ::pread(m_fd, data + done, static_cast<size_t>(size - done), offset + done);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return -1;
            }
            if (n == 0)
                break;
            done += n;
            // A short read that reaches the end the look found is the end: no read more to
            // be told so.
            if (done < size && m_size >= 0 && offset + done >= m_size)
                break;
        }
        return done;
    }

    bool status(struct stat &info) override { return ::fstat(m_fd, &info) == 0; }

private:
    int m_fd;
    std::int64_t m_size;
};

// A result of PATH_MAX bytes or more may be a cut target, so it is refused rather than stored.
bool readLinkAt(int folder, const char *name, QByteArray &target)
{
    target.resize(PATH_MAX);
    const ssize_t length = ::readlinkat(folder, name, target.data(), PATH_MAX);
    if (length < 0 || length >= PATH_MAX)
        return false;
    target.resize(length);
    return true;
}

} // namespace

ZipSourceFolder::~ZipSourceFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int ZipSourceFolder::enter(const QByteArray &native, const char *&name)
{
    const qsizetype slash = native.lastIndexOf('/');
    // A path without a slash, or one ending in one, has no name inside a folder and always goes by
    // its whole path.
    if (slash < 0 || slash + 1 == native.size())
        return -1;
    name = native.constData() + slash + 1;
    // A file directly under the root has its slash at 0, so its folder is "/" rather than empty.
    const QByteArrayView folder = QByteArrayView(native).first(slash == 0 ? 1 : slash);
    if (QByteArrayView(m_path) != folder) {
        // Another folder: opened only once a second file in a row is in it, so that folders
        // of one file cost no more than before.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_opened = false;
        m_path = folder.toByteArray();
        return -1;
    }
    if (!m_opened) {
        // A failed open leaves m_fd at -1 with m_opened set, so the rest of that folder goes by
        // whole paths without trying again.
        m_fd = PathAt::open(m_path, O_PATH | O_DIRECTORY | O_CLOEXEC);
        m_opened = true;
    }
    return m_fd;
}

bool ZipSourceOpener::look(const QString &path, struct stat &info)
{
    return PathAt::lstat(NativeName::encode(path), info) == 0;
}

bool ZipSourceOpener::readLink(const QString &path, QByteArray &target)
{
    return PathAt::readLink(NativeName::encode(path), target);
}

// The default ignores folder and always looks by the whole path.
void ZipSourceOpener::lookAt(ZipSourceFolder &folder, const QString &path, ZipSourceLook &found)
{
    (void)folder;
    found.looked = look(path, found.info);
    if (found.looked && S_ISLNK(found.info.st_mode))
        found.linkRead = readLink(path, found.linkTarget);
}

std::unique_ptr<ZipSourceFile> ZipSourceOpener::openIn(ZipSourceFolder &folder, const QString &path,
                                                       std::uint64_t size)
{
    (void)folder;
    (void)size;
    return open(path);
}

void PosixSourceOpener::lookAt(ZipSourceFolder &folder, const QString &path, ZipSourceLook &found)
{
    const QByteArray native = NativeName::encode(path);
    const char *name = nullptr;
    const int at = folder.enter(native, name);
    if (at < 0) {
        ZipSourceOpener::lookAt(folder, path, found);
        return;
    }
    // AT_SYMLINK_NOFOLLOW gives the same link-as-itself status as the lstat of the whole-path
    // look.
    found.looked = ::fstatat(at, name, &found.info, AT_SYMLINK_NOFOLLOW) == 0;
    if (found.looked && S_ISLNK(found.info.st_mode))
        found.linkRead = readLinkAt(at, name, found.linkTarget);
}

std::unique_ptr<ZipSourceFile> PosixSourceOpener::open(const QString &path)
{
    const QByteArray native = NativeName::encode(path);
    const int fd = PathAt::open(native, OpenFlags);
    if (fd < 0)
        return nullptr;
    return std::make_unique<PosixSourceFile>(fd);
}

std::unique_ptr<ZipSourceFile> PosixSourceOpener::openIn(ZipSourceFolder &folder,
                                                         const QString &path, std::uint64_t size)
{
    const QByteArray native = NativeName::encode(path);
    const char *name = nullptr;
    const int at = folder.enter(native, name);
    // Falls back to the whole path whenever enter() gave no folder handle.
    const int fd = at < 0 ? PathAt::open(native, OpenFlags) : ::openat(at, name, OpenFlags);
    if (fd < 0)
        return nullptr;
    // Only here does the file get the looked-at size, so files from open() read until pread
    // returns 0.
    return std::make_unique<PosixSourceFile>(fd, static_cast<std::int64_t>(size));
}

} // namespace quorin::zip
