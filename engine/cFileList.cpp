#include "engine/cFileList.h"

#include "core/Clock.h"
#include "engine/FileAttributes.h"
#include "engine/ShadowFileStamp.h"
#include "engine/cArchiveState.h"

#include "core/NativeName.h"
#include "core/PathAt.h"
#include "core/SelectionEntry.h"
#include "core/WildcardPattern.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorin::engine {

namespace {

constexpr int EventsEvery = 500; // files listed between two passes of the event queue
// Folder handles kept open for the walk of their subfolders; a deeper tree gives the oldest
// back and opens it again when its turn comes.
constexpr std::size_t HeldFolders = 16;

QDateTime modificationTime(const struct stat &info)
{
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(info.st_mtim.tv_sec) * 1000 +
                                          info.st_mtim.tv_nsec / 1'000'000);
}

// A path of a folder's prefix and a name, holding no more than its characters.
QString joinedPath(const QString &prefix, const QString &name)
{
    QString path;
    path.reserve(prefix.size() + name.size());
    path.append(prefix).append(name);
    return path;
}

} // namespace

cFileList::cFileList(const cArchiveState &archiveState) : m_archiveState(archiveState)
{}

bool cFileList::Init(const QString &entryText, bool useShadowCopy, const QStringList &drives,
                     const QStringList &devices, const QDateTime &now)
{
    m_colFiles.clear();
    m_unreadable.clear();
    m_path.clear();
    m_subdirectories = false;
    m_requiredAttributes = 0;
    m_minimumDate.reset();
    m_maximumDate.reset();
    m_pathMap = useShadowCopy ? shadow::ShadowPathMap(drives, devices) : shadow::ShadowPathMap();

    const SelectionEntry entry = SelectionEntry::parse(entryText);
    m_malformed = entry.isMalformed() || entry.exclude || entry.path.isEmpty() ||
                  !entry.path.startsWith(QLatin1Char('/'));
    if (m_malformed)
        return false;

    m_path = QDir::cleanPath(entry.path);
    m_subdirectories = entry.subdirectories;
    m_requiredAttributes = entry.requiredAttributes();
    if (entry.after || entry.accessDays)
        m_minimumDate = entry.minimumDate(now);
    if (entry.before)
        m_maximumDate = entry.maximumDate();

    if (useShadowCopy) {
        // The volume that holds the path is the longest mount point it begins with.
        qsizetype best = -1;
        for (qsizetype i = 0; i < drives.size() && i < devices.size(); ++i) {
            const QString root = QDir::cleanPath(drives[i]);
            const QString prefix = root == QLatin1String("/") ? root : root + QLatin1Char('/');
            if ((m_path == root || m_path.startsWith(prefix)) &&
                (best < 0 || root.size() > QDir::cleanPath(drives[best]).size()))
                best = i;
        }
        if (best >= 0) {
            const QString root = QDir::cleanPath(drives[best]);
            m_path = QDir::cleanPath(devices[best] + QLatin1Char('/') +
                                     m_path.mid(root == QLatin1String("/") ? 0 : root.size()));
        }
    }
    return true;
}

QStringList cFileList::FileList()
{
    m_missing = false;
    m_unreadable.clear();
    if (m_malformed || m_path.isEmpty())
        return {};
    const QFileInfo info(m_path); // its parts only: a path of any length is looked at by PathAt
    const QString last = info.fileName();
    const bool wildcards = WildcardPattern::hasWildcards(last);
    struct stat named
    {
    };
    if (!wildcards && PathAt::stat(NativeName::encode(m_path), named) == 0 &&
        S_ISDIR(named.st_mode))
        listFolder(m_path, QStringLiteral("*"));
    else
        listFolder(info.path(), last);
    // The folder, or the one file the entry names, is not there at all (a folder on the way that
    // cannot be read is told as such instead).
    m_missing = m_unreadable.empty() &&
                PathAt::stat(NativeName::encode(wildcards ? info.path() : m_path), named) != 0;
    letEventsThrough();
    return std::exchange(m_colFiles, {});
}

QString cFileList::newPath(qsizetype length, char16_t *&room)
{
    // A block of 32 KiB takes a few hundred paths; a long path has a string of its own.
    constexpr qsizetype BlockChars = 16 * 1024;
    if (length + 1 > BlockChars / 8) {
        QString path(length, Qt::Uninitialized);
        room = reinterpret_cast<char16_t *>(path.data());
        return path;
    }
    if (!m_pathBlock.d_ptr() || m_pathBlockUsed + length + 1 > BlockChars) {
        m_pathBlock = QString::DataPointer(QTypedArrayData<char16_t>::allocate(BlockChars));
        m_pathBlockUsed = 0;
    }
    room = m_pathBlock.data() + m_pathBlockUsed;
    room[length] = u'\0';
    m_pathBlockUsed += length + 1;
    // The path holds the block as a copy of a string would: the block goes with its last holder.
    m_pathBlock.d_ptr()->ref();
    return QString(QString::DataPointer(m_pathBlock.d_ptr(), room, length));
}

bool cFileList::qualifies(const QString &path, const struct stat &info) const
{
    // Compared as instants, and only when there is a bound: a local time costs a look at the
    // time zone for every file.
    if (m_minimumDate || m_maximumDate) {
        const QDateTime modified = modificationTime(info);
        if (m_minimumDate && modified < *m_minimumDate)
            return false;
        if (m_maximumDate && modified > *m_maximumDate)
            return false;
    }
    if (m_requiredAttributes != 0) {
        const QString original = m_pathMap.toOriginalPath(path);
        const int bits = original == path
                             ? FileAttributes::fromStat(path, info, m_archiveState)
                             : ShadowFileStamp::attributes(path, original, m_archiveState);
        if (bits < 0 || (bits & m_requiredAttributes) != m_requiredAttributes)
            return false;
    }
    return true;
}

std::vector<QString> cFileList::listEntries(DIR *folder, const QString &prefix,
                                            const Pattern &pattern)
{
    // Every entry but "." and "..", by name (as QDir::Name sorts: case-sensitive, by code
    // unit), with the type the folder records so that plain files need no look of their own.
    // Names keep every byte, valid UTF-8 or not. The names' bytes are kept in one buffer, each
    // followed by a NUL; a folder of ASCII names (nearly every folder) sorts them as bytes, which
    // is the order of their code units, and makes no QString for a name alone.
    struct Item
    {
        std::uint32_t at = 0; // in names
        std::uint32_t length = 0;
        unsigned char type = DT_UNKNOWN;
        QString decoded; // when a name of the folder is not ASCII
    };
    std::string names;
    std::vector<Item> items;
    bool ascii = true;
    if (folder) {
        for (;;) {
            // Only an error sets errno: the end of the folder leaves it as it was.
            errno = 0;
            const dirent *entry = ::readdir(folder);
            if (!entry) {
                noteUnreadable(prefix, errno); // the entries read so far are still listed
                break;
            }
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            const std::size_t length = std::strlen(entry->d_name);
            items.push_back({static_cast<std::uint32_t>(names.size()),
                             static_cast<std::uint32_t>(length),
                             entry->d_type,
                             {}});
            names.append(entry->d_name, length + 1);
            ascii = ascii && std::all_of(entry->d_name, entry->d_name + length, [](char c) {
                        return static_cast<unsigned char>(c) < 0x80;
                    });
        }
    }
    const auto bytesOf = [&names](const Item &item) {
        return QByteArrayView(names.data() + item.at, item.length);
    };
    if (ascii) {
        std::sort(items.begin(), items.end(), [&bytesOf](const Item &a, const Item &b) {
            return std::string_view(bytesOf(a).data(), a.length) <
                   std::string_view(bytesOf(b).data(), b.length);
        });
    } else {
        for (Item &item : items)
            item.decoded = NativeName::decode(bytesOf(item));
        std::sort(items.begin(), items.end(),
                  [](const Item &a, const Item &b) { return a.decoded < b.decoded; });
    }
    const auto nameOf = [&](const Item &item) {
        return ascii ? QString::fromLatin1(bytesOf(item)) : item.decoded;
    };
    // A file's path, holding no more than its characters: the list keeps one for every file.
    const auto pathOf = [&](const Item &item) {
        if (!ascii)
            return joinedPath(prefix, item.decoded);
        char16_t *out = nullptr;
        QString path = newPath(prefix.size() + item.length, out);
        out = std::copy(prefix.utf16(), prefix.utf16() + prefix.size(), out);
        for (const char c : bytesOf(item))
            *out++ = static_cast<unsigned char>(c);
        return path;
    };
    // A folder listed whole is listed itself first, as its path and "/": its entry keeps its
    // mode and time, and it comes back even when empty (or when it cannot be read).
    if (pattern.text == QLatin1String("*"))
        m_colFiles << prefix;
    const bool needsStat =
        m_minimumDate || m_maximumDate || m_requiredAttributes != 0 || m_isUnchanged;
    const int folderFd = folder ? ::dirfd(folder) : -1;
    const bool everyName = pattern.text == QLatin1String("*");
    const auto matches = [&](const Item &item) {
        if (everyName)
            return true;
        const QString name = nameOf(item);
        return pattern.wildcards ? pattern.matcher.matches(name) : name == pattern.text;
    };

    std::vector<QString> subfolders;
    for (const Item &item : items) {
        if (item.type == DT_REG && !needsStat) {
            // A plain file whose name decides alone.
            if (!matches(item))
                continue;
            m_colFiles << pathOf(item);
        } else {
            // Looked at relative to the folder's handle: a name is never too long for that.
            struct stat link
            {
            };
            if (::fstatat(folderFd, names.data() + item.at, &link, AT_SYMLINK_NOFOLLOW) != 0) {
                // Gone since it was read is no loss; a folder whose entries cannot be looked
                // at (readable but not searchable) is not read to the end.
                noteUnreadable(prefix, errno);
                continue;
            }
            if (S_ISDIR(link.st_mode)) {
                if (m_subdirectories)
                    subfolders.push_back(nameOf(item));
                continue;
            }
            // A link is listed as itself (whatever it points to, also nothing) and never
            // followed; FIFOs, sockets and devices are left out.
            if (!S_ISREG(link.st_mode) && !S_ISLNK(link.st_mode))
                continue;
            if (!matches(item))
                continue;
            const QString path = pathOf(item);
            if (!qualifies(path, link))
                continue;
            if (m_isUnchanged && m_isUnchanged(path, link)) {
                ++m_unchanged;
                continue;
            }
            m_colFiles << path;
        }
        if (++m_sinceEvents >= EventsEvery) {
            m_sinceEvents = 0;
            letEventsThrough();
        }
    }
    return subfolders;
}

void cFileList::noteUnreadable(const QString &prefix, int error)
{
    // Not there (never, or no longer, or no longer a folder): nothing of it is missing.
    if (error == 0 || error == ENOENT || error == ENOTDIR || error == ELOOP)
        return;
    if (!m_unreadable.empty() && m_unreadable.back().path == prefix)
        return;
    m_unreadable.push_back({prefix, error});
}

void cFileList::listFolder(const QString &folder, const QString &textPattern)
{
    const Pattern pattern{WildcardPattern(textPattern), WildcardPattern::hasWildcards(textPattern),
                          textPattern};
    using Handle = std::unique_ptr<DIR, int (*)(DIR *)>;
    // A folder whose subfolders are still to be walked; its handle is kept open for them.
    struct Level
    {
        QString prefix;
        Handle handle;
        std::vector<QString> subfolders;
        std::size_t next = 0;
    };
    // The error of the last open that failed, read right after the call that failed.
    int openError = 0;
    const auto open = [&openError](int fd) {
        if (fd < 0) {
            openError = errno;
            return Handle(nullptr, ::closedir);
        }
        DIR *dir = ::fdopendir(fd);
        if (!dir) {
            openError = errno;
            ::close(fd);
        }
        return Handle(dir, ::closedir);
    };
    const QString rootPrefix =
        folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    // The folder the entry names is followed when it is a link; every folder below is opened
    // relative to its parent's handle and never through a link, so no path grows too long to
    // open and none leads outside the tree.
    Handle root =
        open(PathAt::open(NativeName::encode(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root)
        noteUnreadable(rootPrefix, openError);
    std::vector<Level> levels;
    if (std::vector<QString> subfolders = listEntries(root.get(), rootPrefix, pattern);
        !subfolders.empty())
        levels.push_back({rootPrefix, std::move(root), std::move(subfolders)});

    // Each folder's files, then its subfolders in name order, depth first, as an explicit stack:
    // the depth of a tree is not bounded by the length of a path the system can open.
    while (!levels.empty()) {
        Level &top = levels.back();
        if (top.next == top.subfolders.size()) {
            levels.pop_back();
            continue;
        }
        const QString &name = top.subfolders[top.next++];
        if (!top.handle) // given back to bound the handles of a deep tree: opened again
            top.handle = open(PathAt::open(NativeName::encode(top.prefix.chopped(1)),
                                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // Without its parent's handle a folder cannot be opened, for the reason the parent
        // could not be opened again.
        Handle child(nullptr, ::closedir);
        if (top.handle)
            child = open(::openat(::dirfd(top.handle.get()), NativeName::encode(name).constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        QString prefix = top.prefix + name + QLatin1Char('/');
        if (!child)
            noteUnreadable(prefix, openError);
        std::vector<QString> subfolders = listEntries(child.get(), prefix, pattern);
        if (subfolders.empty())
            continue; // a folder without subfolders is done: its handle goes at once
        levels.push_back({std::move(prefix), std::move(child), std::move(subfolders)});
        if (levels.size() > HeldFolders + 1) // the folder the entry names is always kept
            levels[levels.size() - 1 - HeldFolders].handle.reset();
    }
}

} // namespace quorin::engine
