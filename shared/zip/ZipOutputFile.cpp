#include "zip/ZipOutputFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorin::zip {

namespace {

class PosixOutputFile : public ZipOutputFile
{
public:
    explicit PosixOutputFile(int fd) : m_fd(fd) {}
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
            const ssize_t n = ::write(m_fd, data, static_cast<size_t>(size));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                m_error = errno;
                return false;
            }
            if (n == 0) {
                m_error = ENOSPC;
                return false;
            }
            data += n;
            size -= n;
        }
        return true;
    }

    bool writeAt(std::int64_t offset, const char *data, std::int64_t size) override
    {
        while (size > 0) {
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
        if (::ftruncate(m_fd, size) != 0 || ::lseek(m_fd, size, SEEK_SET) < 0) {
            m_error = errno;
            return false;
        }
        return true;
    }

    bool close(bool sync) override
    {
        bool ok = !sync || ::fsync(m_fd) == 0 || errno == EINVAL || errno == EROFS;
        if (!ok)
            m_error = errno;
        if (::close(m_fd) != 0 && ok) {
            m_error = errno;
            ok = false;
        }
        m_fd = -1;
        return ok;
    }

    int error() const override { return m_error; }

private:
    int m_fd;
    int m_error = 0;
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
    return std::make_unique<PosixOutputFile>(fd);
}

std::unique_ptr<ZipOutputFile> PosixOutputFileFactory::reopen(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    if (::lseek(fd, 0, SEEK_END) < 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return nullptr;
    }
    return std::make_unique<PosixOutputFile>(fd);
}

} // namespace quorin::zip
