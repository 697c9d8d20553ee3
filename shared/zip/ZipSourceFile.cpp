#include "zip/ZipSourceFile.h"
#include "core/NativeName.h"
#include "core/PathAt.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorin::zip {

namespace {

class PosixSourceFile : public ZipSourceFile
{
public:
    explicit PosixSourceFile(int fd) : m_fd(fd) {}
    ~PosixSourceFile() override { ::close(m_fd); }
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
        }
        return done;
    }

    bool status(struct stat &info) override { return ::fstat(m_fd, &info) == 0; }

private:
    int m_fd;
};

} // namespace

bool ZipSourceOpener::look(const QString &path, struct stat &info)
{
    return PathAt::lstat(NativeName::encode(path), info) == 0;
}

bool ZipSourceOpener::readLink(const QString &path, QByteArray &target)
{
    return PathAt::readLink(NativeName::encode(path), target);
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
