/*
 * Takes read-only btrfs snapshots of a subvolume into a private folder at its top, and removes
 * them again. snapshot() checks the name, the filesystem type, that the volume path is a
 * subvolume's top folder, and the ownership of the holding folder. It refuses a volume that holds
 * child subvolumes other than that folder, then asks the kernel for the snapshot. release()
 * destroys a snapshot through the kernel. When that is not permitted, it clears the read-only
 * flag, empties the tree with emptyFolder and removes the folder. filesystemRefuses() is a cheaper
 * check that answers only whether the filesystem type rules a volume out.
 */
#include "shadowclient/BtrfsSnapshotter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/btrfs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace quorin::shadow {

namespace {

// The inode number of every subvolume's top folder.
constexpr ino_t SubvolumeTop = 256;

// Used both by filesystemRefuses() and by snapshot(), so both report a non-btrfs volume with the
// same text.
constexpr const char *NotBtrfs =
    "not on a btrfs filesystem, which is the only kind this helper can snapshot";

// Owns one file descriptor and closes it when it leaves scope, which lets every early return in
// the functions below skip manual closing. It cannot be copied, so no descriptor is closed twice.
class Fd
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Root passes for any owner. Anyone else must own the file themselves.
bool ownedByUs(const struct stat &info)
{
    return ::geteuid() == 0 || info.st_uid == ::geteuid();
}

// The child subvolumes of a subvolume, as the folders (inode numbers) that hold them.
// Nothing when the kernel cannot say.
std::optional<std::vector<__u64>> childSubvolumeFolders(int subvolumeFd)
{
    // The kernel returns child references in batches. EOVERFLOW means the buffer filled and more
    // remain, so the items from every batch are kept and the loop asks again. Any other failure
    // gives no list at all rather than a partial one.
    std::vector<__u64> folders;
    btrfs_ioctl_get_subvol_rootref_args args{};
    for (;;) {
        const int result = ::ioctl(subvolumeFd, BTRFS_IOC_GET_SUBVOL_ROOTREF, &args);
        if (result != 0 && errno != EOVERFLOW)
            return std::nullopt;
        for (int i = 0; i < args.num_items; ++i)
            folders.push_back(args.rootref[i].dirid);
        if (result == 0)
            return folders;
        // More than one buffer: the kernel has moved min_treeid on.
        args.num_items = 0;
    }
}

// Removes everything inside a folder of a snapshot, staying on the snapshot's device and
// never following a link.
bool emptyFolder(int folderFd, dev_t device, QString &why)
{
    // The folder must be on the snapshot's device, so the recursion never leaves the snapshot for
    // another mounted filesystem.
    struct stat self
    {
    };
    if (::fstat(folderFd, &self) != 0 || self.st_dev != device) {
        why = QStringLiteral("a folder of the snapshot is on another device");
        return false;
    }
    // Without write and search rights on the folder its entries cannot be removed, so the owner's
    // rights are added. A failure here shows up later as a failed unlink.
    if ((self.st_mode & S_IWUSR) == 0 || (self.st_mode & S_IXUSR) == 0)
        ::fchmod(folderFd, (self.st_mode & 07777) | S_IWUSR | S_IXUSR | S_IRUSR);

    std::vector<std::string> names;
    {
        // fdopendir takes over the descriptor it is given and closedir closes it. Passing a copy
        // keeps folderFd open for the caller and for the unlinkat calls below.
        const int listFd = ::dup(folderFd);
        DIR *listing = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
        if (!listing) {
            if (listFd >= 0)
                ::close(listFd);
            why = errorText(errno);
            return false;
        }
        // All names are read before anything is removed, so the listing is never walked while its
        // own folder changes.
        while (const dirent *entry = ::readdir(listing)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(listing);
    }

    for (const std::string &name : names) {
        struct stat info
        {
        };
        // The link itself is examined and not its target, so a link to a folder is removed as a
        // file. An entry that can no longer be examined is skipped.
        if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            if (info.st_dev != device) {
                why = QStringLiteral("a folder of the snapshot is on another device");
                return false;
            }
            const Fd child(
                ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!child.valid()) {
                why = errorText(errno);
                return false;
            }
            // A subfolder must be emptied before AT_REMOVEDIR can remove it. The first failure
            // stops the whole walk, and why keeps the reason from the deepest level.
            if (!emptyFolder(child.get(), device, why))
                return false;
            if (::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) != 0) {
                why = errorText(errno);
                return false;
            }
        } else if (::unlinkat(folderFd, name.c_str(), 0) != 0) {
            why = errorText(errno);
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<QString> BtrfsSnapshotter::filesystemRefuses(const QString &volume) const
{
    struct statfs filesystem
    {
    };
    // A volume that cannot be examined is left to snapshot(), which names the reason.
    if (::statfs(QFile::encodeName(volume).constData(), &filesystem) != 0 ||
        filesystem.f_type == BTRFS_SUPER_MAGIC)
        return std::nullopt;
    return QString::fromLatin1(NotBtrfs);
}

std::optional<QString> BtrfsSnapshotter::snapshot(const QString &volume, const QString &folderName,
                                                  QString &why)
{
    const QByteArray name = QFile::encodeName(folderName);
    // A name with a slash would point into another folder, and an empty or overlong one does not
    // fit the kernel's name field. Because args below is zero-filled, a name within the limit
    // stays terminated.
    if (name.isEmpty() || name.contains('/') || name.size() > BTRFS_SUBVOL_NAME_MAX) {
        why = QStringLiteral("the snapshot name is not usable");
        return std::nullopt;
    }
    const Fd source(
        ::open(QFile::encodeName(volume).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!source.valid()) {
        why = QStringLiteral("cannot open the volume: ") + errorText(errno);
        return std::nullopt;
    }
    struct statfs filesystem
    {
    };
    if (::fstatfs(source.get(), &filesystem) != 0 || filesystem.f_type != BTRFS_SUPER_MAGIC) {
        why = QString::fromLatin1(NotBtrfs);
        return std::nullopt;
    }
    struct stat sourceInfo
    {
    };
    // Inode 256 is the top folder of a subvolume, so a volume path that is an ordinary folder
    // inside a subvolume is refused.
    if (::fstat(source.get(), &sourceInfo) != 0 || sourceInfo.st_ino != SubvolumeTop) {
        why = QStringLiteral("its mount point is not the top of a btrfs subvolume");
        return std::nullopt;
    }

    // An existing folder is accepted, so later snapshots reuse it. Whether it can be trusted is
    // checked only after opening it.
    if (::mkdirat(source.get(), FolderName, 0700) != 0 && errno != EEXIST) {
        why = QStringLiteral("cannot make its \"") + QLatin1String(FolderName) +
              QStringLiteral("\" folder: ") + errorText(errno);
        return std::nullopt;
    }
    const Fd target(
        ::openat(source.get(), FolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat targetInfo
    {
    };
    // O_NOFOLLOW refuses a link in place of the folder. The device and owner checks refuse a
    // folder on another filesystem or owned by someone else.
    if (!target.valid() || ::fstat(target.get(), &targetInfo) != 0 ||
        targetInfo.st_dev != sourceInfo.st_dev || !ownedByUs(targetInfo)) {
        why = QStringLiteral("its \"") + QLatin1String(FolderName) +
              QStringLiteral("\" folder is not a folder of this user on the volume");
        return std::nullopt;
    }
    ::fchmod(target.get(), 0700);

    const auto children = childSubvolumeFolders(source.get());
    if (!children) {
        why = QStringLiteral("the kernel cannot tell whether it holds other subvolumes: ") +
              errorText(errno);
        return std::nullopt;
    }
    // The helper's own folder may already hold earlier snapshots. Its inode is the only child
    // folder allowed.
    for (const __u64 folder : *children) {
        if (folder != targetInfo.st_ino) {
            why = QStringLiteral(
                "it holds other subvolumes, which a snapshot would show as empty folders");
            return std::nullopt;
        }
    }

    btrfs_ioctl_vol_args_v2 args{};
    args.fd = source.get();
    // The snapshot is made read-only, and it is created in the target folder from the source
    // descriptor under the checked name.
    args.flags = BTRFS_SUBVOL_RDONLY;
    std::memcpy(args.name, name.constData(), static_cast<size_t>(name.size()));
    if (::ioctl(target.get(), BTRFS_IOC_SNAP_CREATE_V2, &args) != 0) {
        why = QStringLiteral("the snapshot was refused: ") + errorText(errno) +
              QStringLiteral(" (the kernel lets only the subvolume's owner or root snapshot it)");
        return std::nullopt;
    }
    return QDir::cleanPath(
        QDir(volume).filePath(QLatin1String(FolderName) + QLatin1Char('/') + folderName));
}

bool BtrfsSnapshotter::release(const QString &snapshotPath, QString &why)
{
    const QFileInfo info(snapshotPath);
    // Only paths whose parent folder carries this helper's folder name are touched, so an
    // arbitrary subvolume elsewhere cannot be released through this call.
    if (info.dir().dirName() != QLatin1String(FolderName)) {
        why = QStringLiteral("not a snapshot of this helper");
        return false;
    }
    const QByteArray name = QFile::encodeName(info.fileName());
    const Fd parent(::open(QFile::encodeName(info.path()).constData(),
                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!parent.valid()) {
        why = errorText(errno);
        return false;
    }
    const Fd snapshot(
        ::openat(parent.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat snapshotInfo
    {
    };
    // The entry must open as a folder without following a link and must be the top of a subvolume.
    // A plain folder that happens to have the name is refused.
    if (!snapshot.valid() || ::fstat(snapshot.get(), &snapshotInfo) != 0 ||
        snapshotInfo.st_ino != SubvolumeTop) {
        why = QStringLiteral("not a snapshot of this helper");
        return false;
    }

    btrfs_ioctl_vol_args args{};
    std::memcpy(args.name, name.constData(),
                std::min<size_t>(static_cast<size_t>(name.size()), BTRFS_PATH_NAME_MAX));
    if (::ioctl(parent.get(), BTRFS_IOC_SNAP_DESTROY, &args) == 0)
        return true;
    // Only a missing right leads to the fallback below. Any other error is reported as it is.
    if (errno != EPERM && errno != EACCES) {
        why = errorText(errno);
        return false;
    }

    // Without the right to delete a subvolume: make it writable, empty it, remove it.
    __u64 flags = 0;
    // The flags are read first, so clearing the read-only bit leaves every other flag as it was.
    if (::ioctl(snapshot.get(), BTRFS_IOC_SUBVOL_GETFLAGS, &flags) != 0) {
        why = errorText(errno);
        return false;
    }
    flags &= ~static_cast<__u64>(BTRFS_SUBVOL_RDONLY);
    if (::ioctl(snapshot.get(), BTRFS_IOC_SUBVOL_SETFLAGS, &flags) != 0) {
        why = QStringLiteral("cannot make it writable to remove it: ") + errorText(errno);
        return false;
    }
    // The device id comes from the snapshot itself, so emptying stays inside the snapshot's own
    // tree.
    if (!emptyFolder(snapshot.get(), snapshotInfo.st_dev, why))
        return false;
    if (::unlinkat(parent.get(), name.constData(), AT_REMOVEDIR) != 0) {
        why = errorText(errno);
        return false;
    }
    return true;
}

} // namespace quorin::shadow
