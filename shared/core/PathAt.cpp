/*
 * Runs file system calls on paths of any length. A path shorter than PATH_MAX goes straight to the
 * plain call. A longer one is split by the constructor into folder pieces, opened one after
 * another with O_PATH, which leaves a handle and a final name that fit the *at() form of the same
 * call. Each static wrapper builds a PathAt on the stack, returns -1 with its errno when a folder
 * on the way failed, and otherwise calls the *at() function; the destructor then closes the handle
 * without disturbing the errno that call left.
 */
#include "core/PathAt.h"

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <unistd.h>

namespace quorin {

PathAt::PathAt(const QByteArray &native) : m_fd(AT_FDCWD), m_name(native)
{
    if (native.size() < PATH_MAX)
        return;
    qsizetype start = 0;
    while (native.size() - start >= PATH_MAX) {
        // The last "/" that keeps the piece, with it, shorter than PATH_MAX. A name is never
        // longer than NAME_MAX, so one is always there past the piece's first byte (or the
        // piece is the root itself).
        const qsizetype cut = native.lastIndexOf('/', start + PATH_MAX - 2);
        // No "/" within reach means one run of bytes too long for the kernel, and the whole path
        // fails with it.
        if (cut < start || (cut == start && start > 0)) {
            m_error = ENAMETOOLONG;
            break;
        }
        const QByteArray piece = native.mid(start, cut - start + 1);
        // Each piece is opened relative to the previous handle (the current folder at first), so a
        // link among these folders is followed as the kernel would follow it.
        const int next = ::openat(m_fd, piece.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (next < 0) {
            m_error = errno;
            break;
        }
        // The previous handle is closed only after the next one is open, because the next piece
        // was resolved relative to it.
        if (m_owned)
            ::close(m_fd);
        m_fd = next;
        m_owned = true;
        start = cut + 1;
        // Slashes after the cut are skipped so the next piece does not begin with "/", which
        // openat would take as absolute and resolve without the handle.
        while (start < native.size() && native.at(start) == '/')
            ++start;
    }
    if (m_error != 0) {
        if (m_owned)
            ::close(m_fd);
        m_owned = false;
        m_fd = -1;
        m_name.clear();
        errno = m_error;
        return;
    }
    // A path ending in slashes leaves nothing after the last piece; "." then names that folder
    // itself.
    m_name = start < native.size() ? native.mid(start) : QByteArrayLiteral(".");
}

PathAt::~PathAt()
{
    if (m_owned) {
        const int saved = errno; // a failed call's errno outlives the handle
        ::close(m_fd);
        errno = saved;
    }
}

namespace {

// -1 with the path's errno when a folder on the way could not be opened.
bool failed(const PathAt &at)
{
    if (at.isValid())
        return false;
    errno = at.error();
    return true;
}

} // namespace

int PathAt::lstat(const QByteArray &native, struct stat &info)
{
    if (native.size() < PATH_MAX)
        return ::lstat(native.constData(), &info);
    const PathAt at(native);
    return failed(at) ? -1 : ::fstatat(at.fd(), at.name(), &info, AT_SYMLINK_NOFOLLOW);
}

int PathAt::stat(const QByteArray &native, struct stat &info)
{
    if (native.size() < PATH_MAX)
        return ::stat(native.constData(), &info);
    const PathAt at(native);
    return failed(at) ? -1 : ::fstatat(at.fd(), at.name(), &info, 0);
}

int PathAt::open(const QByteArray &native, int flags, mode_t mode)
{
    if (native.size() < PATH_MAX)
        return ::open(native.constData(), flags, mode);
    const PathAt at(native);
    return failed(at) ? -1 : ::openat(at.fd(), at.name(), flags, mode);
}

int PathAt::mkdir(const QByteArray &native, mode_t mode)
{
    if (native.size() < PATH_MAX)
        return ::mkdir(native.constData(), mode);
    const PathAt at(native);
    return failed(at) ? -1 : ::mkdirat(at.fd(), at.name(), mode);
}

int PathAt::unlink(const QByteArray &native)
{
    if (native.size() < PATH_MAX)
        return ::unlink(native.constData());
    const PathAt at(native);
    return failed(at) ? -1 : ::unlinkat(at.fd(), at.name(), 0);
}

int PathAt::rename(const QByteArray &from, const QByteArray &to)
{
    // When one path is long and the other short, both still go through PathAt; the short one keeps
    // AT_FDCWD and its whole name.
    if (from.size() < PATH_MAX && to.size() < PATH_MAX)
        return ::rename(from.constData(), to.constData());
    const PathAt source(from);
    const PathAt target(to);
    if (failed(source) || failed(target))
        return -1;
    return ::renameat(source.fd(), source.name(), target.fd(), target.name());
}

int PathAt::symlink(const QByteArray &target, const QByteArray &native)
{
    if (native.size() < PATH_MAX)
        return ::symlink(target.constData(), native.constData());
    const PathAt at(native);
    return failed(at) ? -1 : ::symlinkat(target.constData(), at.fd(), at.name());
}

int PathAt::link(const QByteArray &from, const QByteArray &to, int flags)
{
    // linkat is used even for short paths because only linkat takes the flags.
    if (from.size() < PATH_MAX && to.size() < PATH_MAX)
        return ::linkat(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), flags);
    const PathAt source(from);
    const PathAt target(to);
    if (failed(source) || failed(target))
        return -1;
    return ::linkat(source.fd(), source.name(), target.fd(), target.name(), flags);
}

int PathAt::setTimes(const QByteArray &native, const struct timespec times[2], int flags)
{
    if (native.size() < PATH_MAX)
        return ::utimensat(AT_FDCWD, native.constData(), times, flags);
    const PathAt at(native);
    return failed(at) ? -1 : ::utimensat(at.fd(), at.name(), times, flags);
}

bool PathAt::readLink(const QByteArray &native, QByteArray &target)
{
    target.resize(PATH_MAX);
    ssize_t length = -1;
    if (native.size() < PATH_MAX) {
        length = ::readlink(native.constData(), target.data(), PATH_MAX);
    } else {
        const PathAt at(native);
        if (!failed(at))
            length = ::readlinkat(at.fd(), at.name(), target.data(), PATH_MAX);
    }
    // readlink adds no terminating zero, and a result that fills all PATH_MAX bytes may have been
    // cut short, so only lengths up to PATH_MAX - 1 are kept.
    if (length < 0 || length >= PATH_MAX)
        return false;
    target.resize(length);
    return true;
}

} // namespace quorin
