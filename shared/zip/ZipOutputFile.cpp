/*
 * Writes archive files through raw POSIX descriptors. The factory either creates a new file or
 * opens an existing one at its current end, and returns a PosixOutputFile that owns the
 * descriptor. write() appends and advances m_position, writeAt() patches earlier bytes without
 * moving it, truncate() cuts the file back and moves the append point, and close() can fsync
 * before it closes. Every failing call stores errno in m_error before it returns false.
 */
#include "zip/ZipOutputFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorin::zip {

namespace {

class PosixOutputFile : public ZipOutputFile
{
public:
    PosixOutputFile(int fd, std::int64_t position)
        : m_fd(fd), m_position(position), m_flushedTo(position)
    {}
    // close() sets m_fd to -1, so the destructor closes only a descriptor that close() has not
    // already closed.
    ~PosixOutputFile() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    PosixOutputFile(const PosixOutputFile &) = delete;
    PosixOutputFile &operator=(const PosixOutputFile &) = delete;

    bool write(const char *data, std::int64_t size) override
    {
        while (size > 0) {
            // write() may take fewer bytes than asked. The loop goes on with the rest until
            // everything is written.
            const ssize_t n = ::write(m_fd, data, static_cast<size_t>(size));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                m_error = errno;
                return false;
            }
            // A zero-byte write for a nonzero request makes no progress. It is reported as ENOSPC
            // so that the loop cannot spin forever.
            if (n == 0) {
                m_error = ENOSPC;
                return false;
            }
            data += n;
            size -= n;
            m_position += n;
        }
        // WriteBackStep is 8 MiB. For example, with m_flushedTo at 0 and m_position at 9 MiB, the
        // range 0..9 MiB is handed to the kernel and m_flushedTo becomes 9 MiB.
        if (m_position - m_flushedTo >= WriteBackStep) {
            // The kernel starts writing what is there now, without waiting: the archive goes
            // to the disk as it grows, and the fsync at the end has little left to do.
            ::sync_file_range(m_fd, m_flushedTo, m_position - m_flushedTo, SYNC_FILE_RANGE_WRITE);
            m_flushedTo = m_position;
        }
        return true;
    }

    bool writeAt(std::int64_t offset, const char *data, std::int64_t size) override
    {
        while (size > 0) {
            // pwrite leaves the descriptor's offset alone, so the next write() still appends at
            // m_position.
            const ssize_t n = ::pwrite(m_fd, data, static_cast<size_t>(size), offset);
            if (n <= 0) {
                if (n < 0 && errno == EINTR)
                    continue;
                m_error = n < 0 ? errno : ENOSPC;
                return false;
            }
            data += n;
            size -= n;
            offset += n;
        }
        return true;
    }

    bool truncate(std::int64_t size) override
    {
        // After ftruncate the descriptor's offset can lie past the new end. Without the lseek, the
        // next write would land there and leave a hole.
        if (::ftruncate(m_fd, size) != 0 || ::lseek(m_fd, size, SEEK_SET) < 0) {
            m_error = errno;
            return false;
        }
        m_position = size;
        // Clamped so that the next write-back range starts no later than the new end.
        m_flushedTo = std::min(m_flushedTo, size);
        return true;
    }

    bool close(bool sync) override
    {
        // EINVAL and EROFS mean this file cannot be synced at all, and they count as success.
        bool ok = !sync || ::fsync(m_fd) == 0 || errno == EINVAL || errno == EROFS;
        if (!ok)
            m_error = errno;
        // A close error is recorded only when fsync succeeded, so the first error is the one kept.
        if (::close(m_fd) != 0 && ok) {
            m_error = errno;
            ok = false;
        }
        m_fd = -1;
        return ok;
    }

    int error() const override { return m_error; }

    // 8 << 20 is 8 MiB.
    static constexpr std::int64_t WriteBackStep = 8 << 20;

private:
    int m_fd;
    int m_error = 0;
    std::int64_t m_position = 0;  // where write() goes on
    std::int64_t m_flushedTo = 0; // written back (or under way) up to here
};

} // namespace

std::unique_ptr<ZipOutputFile> PosixOutputFileFactory::create(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // Archives are private to their owner: a backup of private files must not be readable by
    // every user of a shared destination.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    return std::make_unique<PosixOutputFile>(fd, 0);
}

std::unique_ptr<ZipOutputFile> PosixOutputFileFactory::reopen(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // No O_APPEND here, so writeAt can still overwrite bytes at earlier offsets.
    const int fd = ::open(native.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0) {
        // close() may change errno. The open's or lseek's errno is restored because callers read
        // it after a nullptr.
        const int error = errno;
        ::close(fd);
        errno = error;
        return nullptr;
    }
    // Both m_position and m_flushedTo start at the end, so write-back counts only newly appended
    // bytes.
    return std::make_unique<PosixOutputFile>(fd, end);
}

} // namespace quorin::zip
