#include "zip/ZipSourceFile.h"
#include "core/NativeName.h"
#include "core/PathAt.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/resource.h>
#include <unistd.h>

namespace quorin::zip {

namespace {

// Files of up to this size are read by the look itself, while the contents read ahead of the
// writer stay within ReadAheadBytes (the look runs a few thousand files ahead of the reads).
constexpr std::int64_t ReadAheadLargest = 64 * 1024;
constexpr std::int64_t ReadAheadBytes = 4 * 1024 * 1024;
// Files the looks keep open at once, at most, and no more than a quarter of the process's
// limit: a file that cannot be opened is skipped, so the writer never uses them all.
constexpr int HeldFilesMost = 256;

constexpr int LookFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;

} // namespace

// Each count on a cache line of its own: every look and every read changes one.
struct PosixSourceOpener::Held
{
    alignas(64) std::atomic<int> files{0};          // kept open for the writer's reads
    alignas(64) std::atomic<std::int64_t> bytes{0}; // read ahead
    alignas(64) int filesMost = HeldFilesMost;
};

namespace {

class PosixSourceFile : public ZipSourceFile
{
public:
    // size: the size the look found, -1 when none was taken; held: what counts this file.
    explicit PosixSourceFile(int fd, std::int64_t size = -1,
                             std::shared_ptr<PosixSourceOpener::Held> held = {})
        : m_fd(fd), m_size(size), m_held(std::move(held))
    {}
    ~PosixSourceFile() override
    {
        ::close(m_fd);
        if (m_held)
            m_held->files.fetch_sub(1, std::memory_order_relaxed);
    }
    PosixSourceFile(const PosixSourceFile &) = delete;
    PosixSourceFile &operator=(const PosixSourceFile &) = delete;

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
            // A short read at or past the end the look found is the end: no read to tell so.
            if (done < size && m_size >= 0 && offset + done >= m_size)
                break;
        }
        return done;
    }

    bool status(struct stat &info) override { return ::fstat(m_fd, &info) == 0; }

private:
    int m_fd;
    std::int64_t m_size;
    std::shared_ptr<PosixSourceOpener::Held> m_held;
};

// A small file read by the look: its contents as one read of a byte more than the size
// found, and its status right after that read, as the writer would have read them. One
// allocation holds it and its contents.
class ReadAheadFile : public ZipSourceFile
{
public:
    static std::unique_ptr<ReadAheadFile> make(std::int64_t capacity,
                                               std::shared_ptr<PosixSourceOpener::Held> held)
    {
        void *place = ::operator new(sizeof(ReadAheadFile) + static_cast<std::size_t>(capacity));
        return std::unique_ptr<ReadAheadFile>(new (place) ReadAheadFile(capacity, std::move(held)));
    }
    static void operator delete(void *place) { ::operator delete(place); }
    ~ReadAheadFile() override { m_held->bytes.fetch_sub(m_capacity, std::memory_order_relaxed); }
    ReadAheadFile(const ReadAheadFile &) = delete;
    ReadAheadFile &operator=(const ReadAheadFile &) = delete;

    void read(int fd, std::int64_t size)
    {
        PosixSourceFile file(fd, size);
        m_got = file.readAt(0, data(), m_capacity);
        m_statusTold = file.status(m_status);
    }

    std::int64_t readAt(std::int64_t offset, char *out, std::int64_t size) override
    {
        if (m_got < 0)
            return -1;
        const std::int64_t n =
            std::clamp<std::int64_t>(m_got - offset, 0, std::max<std::int64_t>(size, 0));
        if (n > 0)
            std::memcpy(out, data() + offset, static_cast<std::size_t>(n));
        return n;
    }
    bool status(struct stat &info) override
    {
        info = m_status;
        return m_statusTold;
    }

private:
    ReadAheadFile(std::int64_t capacity, std::shared_ptr<PosixSourceOpener::Held> held)
        : m_capacity(capacity), m_held(std::move(held))
    {}
    // The contents, right behind the object.
    char *data() { return reinterpret_cast<char *>(this + 1); }

    std::int64_t m_capacity;
    std::shared_ptr<PosixSourceOpener::Held> m_held;
    std::int64_t m_got = -1;
    struct stat m_status
    {
    };
    bool m_statusTold = false;
};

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
    if (slash < 0 || slash + 1 == native.size())
        return -1;
    name = native.constData() + slash + 1;
    const QByteArrayView folder = QByteArrayView(native).first(slash == 0 ? 1 : slash);
    if (!m_entered || QByteArrayView(m_path) != folder) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_path = folder.toByteArray();
        m_fd = PathAt::open(m_path, O_PATH | O_DIRECTORY | O_CLOEXEC);
        m_entered = true;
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

void ZipSourceOpener::lookAt(ZipSourceFolder &folder, const QString &path, ZipSourceLook &found)
{
    (void)folder;
    found.looked = look(path, found.info);
    if (found.looked && S_ISLNK(found.info.st_mode))
        found.linkRead = readLink(path, found.linkTarget);
}

PosixSourceOpener::PosixSourceOpener() : m_held(std::make_shared<Held>())
{
    struct rlimit limit
    {
    };
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        m_held->filesMost = static_cast<int>(std::min<rlim_t>(HeldFilesMost, limit.rlim_cur / 4));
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
    Held &held = *m_held;
    int fd = -1;
    // Opened while the looks keep fewer files open than their bound (passed by a few at most,
    // one for each thread looking at once); a small file is closed before its look ends.
    if (folder.opening() && held.files.load(std::memory_order_relaxed) < held.filesMost)
        fd = ::openat(at, name, LookFlags);
    if (fd >= 0 && (::fstat(fd, &found.info) != 0 || !S_ISREG(found.info.st_mode))) {
        // Only a regular file is read; anything else is looked at by its name below.
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        // A link (never followed), a file that cannot be opened, files enough held, or a look
        // that opens nothing.
        found.looked = ::fstatat(at, name, &found.info, AT_SYMLINK_NOFOLLOW) == 0;
        if (found.looked && S_ISLNK(found.info.st_mode))
            found.linkRead = readLinkAt(at, name, found.linkTarget);
        return;
    }
    found.looked = true;
    const std::int64_t size = found.info.st_size;
    if (size <= ReadAheadLargest) {
        const std::int64_t capacity = size + 1;
        if (held.bytes.fetch_add(capacity, std::memory_order_relaxed) + capacity <=
            ReadAheadBytes) {
            std::unique_ptr<ReadAheadFile> file;
            try {
                file = ReadAheadFile::make(capacity, m_held);
            } catch (...) {
                ::close(fd);
                held.bytes.fetch_sub(capacity, std::memory_order_relaxed);
                throw;
            }
            file->read(fd, size); // closes it
            found.file = std::move(file);
            return;
        }
        held.bytes.fetch_sub(capacity, std::memory_order_relaxed);
    }
    held.files.fetch_add(1, std::memory_order_relaxed);
    try {
        found.file = std::make_unique<PosixSourceFile>(fd, size, m_held);
    } catch (...) {
        ::close(fd);
        held.files.fetch_sub(1, std::memory_order_relaxed);
        throw;
    }
}

std::unique_ptr<ZipSourceFile> PosixSourceOpener::open(const QString &path)
{
    const QByteArray native = NativeName::encode(path);
    const int fd = PathAt::open(native, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0)
        return nullptr;
    return std::make_unique<PosixSourceFile>(fd);
}

} // namespace quorin::zip
