#include "engine/cFileList.h"

#include "core/Clock.h"
#include "engine/FileAttributes.h"
#include "engine/ShadowFileStamp.h"
#include "engine/cArchiveState.h"

#include "core/NativeName.h"
#include "core/SelectionEntry.h"
#include "core/WildcardPattern.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace quorin::engine {

namespace {

constexpr int EventsEvery = 500; // files listed between two passes of the event queue

QDateTime modificationTime(const struct stat &info)
{
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(info.st_mtim.tv_sec) * 1000 +
                                          info.st_mtim.tv_nsec / 1'000'000);
}

} // namespace

cFileList::cFileList(const cArchiveState &archiveState) : m_archiveState(archiveState)
{}

bool cFileList::Init(const QString &entryText, bool useShadowCopy, const QStringList &drives,
                     const QStringList &devices, const QDateTime &now)
{
    m_colFiles.clear();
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
    if (m_malformed || m_path.isEmpty())
        return {};
    const QFileInfo info(m_path);
    const QString last = info.fileName();
    const bool wildcards = WildcardPattern::hasWildcards(last);
    if (!wildcards && info.isDir())
        listFolder(m_path, QStringLiteral("*"));
    else
        listFolder(info.path(), last);
    // The folder, or the one file the entry names, is not there at all.
    m_missing = !QFileInfo::exists(wildcards ? info.path() : m_path);
    letEventsThrough();
    return std::exchange(m_colFiles, {});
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

void cFileList::listFolder(const QString &folder, const QString &pattern)
{
    const WildcardPattern matcher(pattern);
    const bool wildcards = WildcardPattern::hasWildcards(pattern);
    // Every entry but "." and "..", by name (as QDir::Name sorts: case-sensitive, by code
    // unit), with the type the folder records so that plain files need no look of their own.
    // Names keep every byte, valid UTF-8 or not.
    struct Item
    {
        QString name;
        unsigned char type;
    };
    std::vector<Item> items;
    // Kept open while its entries are examined: each is looked at relative to it.
    std::unique_ptr<DIR, int (*)(DIR *)> handle(::opendir(NativeName::encode(folder).constData()),
                                                ::closedir);
    if (handle) {
        while (const dirent *entry = ::readdir(handle.get())) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            items.push_back({NativeName::decode(QByteArrayView(entry->d_name)), entry->d_type});
        }
    } else if (errno == ENAMETOOLONG) {
        // Below a path the system cannot open: listed all the same, so that the archive writer
        // reports it as not backed up rather than leaving it out without a word.
        m_colFiles << folder;
        return;
    }
    std::sort(items.begin(), items.end(),
              [](const Item &a, const Item &b) { return a.name < b.name; });
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    const bool needsStat =
        m_minimumDate || m_maximumDate || m_requiredAttributes != 0 || m_isUnchanged;
    const int folderFd = handle ? ::dirfd(handle.get()) : -1;

    QStringList subfolders;
    for (const Item &item : items) {
        const QString &name = item.name;
        if (item.type == DT_REG && !needsStat) {
            // A plain file whose name decides alone.
            if (!(wildcards ? matcher.matches(name) : name == pattern))
                continue;
            m_colFiles << prefix + name;
        } else {
            const QString path = prefix + name;
            const QByteArray nativeName = NativeName::encode(name);
            struct stat link
            {
            };
            if (::fstatat(folderFd, nativeName.constData(), &link, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENAMETOOLONG &&
                    (m_subdirectories || (wildcards ? matcher.matches(name) : name == pattern)))
                    m_colFiles << path; // reported by the archive writer as not backed up
                continue;
            }
            if (S_ISDIR(link.st_mode)) {
                if (m_subdirectories)
                    subfolders << path;
                continue;
            }
            struct stat target = link;
            if (S_ISLNK(link.st_mode) &&
                ::fstatat(folderFd, nativeName.constData(), &target, 0) != 0)
                continue;
            if (!S_ISREG(target.st_mode))
                continue; // FIFOs, sockets, devices, links to folders
            if (!(wildcards ? matcher.matches(name) : name == pattern))
                continue;
            if (!qualifies(path, target))
                continue;
            if (m_isUnchanged && m_isUnchanged(path, target)) {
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
    handle.reset();
    // No depth limit is needed: folders are never entered through links, and the length of
    // a path the system can open bounds the nesting.
    for (const QString &sub : subfolders)
        listFolder(sub, pattern);
}

} // namespace quorin::engine
