#pragma once
// A path as the *at() system calls take it: a folder handle and a name relative to it, so
// that a path longer than the kernel takes whole (PATH_MAX) can still be looked at, opened,
// made and renamed. A path shorter than that is the name itself relative to AT_FDCWD, at no
// cost: no system call of its own. A longer one is resolved a piece at a time: the longest
// leading folders that fit are opened (O_PATH), then the next ones relative to that handle,
// until the rest fits. Each piece resolves as the kernel resolves a whole path (a link among
// the folders on the way is followed, as it would be in a short path), so a long path means
// what it would mean if the kernel took it whole. The last name is never resolved here: the
// call made with it decides whether a link there is followed.
//
// Nothing here throws.

#include <QByteArray>

#include <sys/stat.h>
#include <sys/types.h>

namespace quorin {

class PathAt
{
public:
    explicit PathAt(const QByteArray &native);
    ~PathAt();
    PathAt(const PathAt &) = delete;
    PathAt &operator=(const PathAt &) = delete;

    // False when a folder on the way could not be opened; errno then says why. Each call
    // below fails with that errno for such a path.
    bool isValid() const { return m_error == 0; }
    int error() const { return m_error; }
    int fd() const { return m_fd; }
    const char *name() const { return m_name.constData(); }

    // The calls of the same names for a path of any length; -1 and errno on failure.
    static int lstat(const QByteArray &native, struct stat &info);
    static int stat(const QByteArray &native, struct stat &info);
    static int open(const QByteArray &native, int flags, mode_t mode = 0);
    static int mkdir(const QByteArray &native, mode_t mode);
    static int unlink(const QByteArray &native);
    static int rename(const QByteArray &from, const QByteArray &to);
    static int symlink(const QByteArray &target, const QByteArray &native);
    // linkat() from one path to another; flags as linkat() takes them.
    static int link(const QByteArray &from, const QByteArray &to, int flags);
    // utimensat() with flags as it takes them.
    static int setTimes(const QByteArray &native, const struct timespec times[2], int flags);
    // A link's contents, as the file system keeps them (links longer than PATH_MAX fail).
    static bool readLink(const QByteArray &native, QByteArray &target);

private:
    int m_fd;
    int m_error = 0;
    bool m_owned = false;
    QByteArray m_name;
};

} // namespace quorin
