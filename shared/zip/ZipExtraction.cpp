#include "zip/ZipExtraction.h"
#include "core/NativeName.h"
#include "core/PathAt.h"

#include "zip/ZipEntryName.h"
#include "zip/ZipReaderEvents.h"
#include "zip/ZipRestoredFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <deque>
#include <fcntl.h>
#include <thread>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace quorin::zip {

namespace {

// What may wait for the pool that decodes and writes restored files (files up to
// ZipReader::WholeInflateLimit, held packed and then plain; one file alone may be larger), and its
// threads. With the buffers of an entry streamed here and the read window of the parts,
// this bounds the data an extraction holds.
constexpr std::uint64_t QueuedBytesLimit = 8 * 1024 * 1024;
constexpr std::size_t QueuedFilesLimit = 1024;
constexpr int WriterThreads = 3;

// The times utimensat() and futimens() take to set a modification time (to the millisecond)
// and leave the access time alone.
std::array<timespec, 2> modificationTimes(const QDateTime &modified)
{
    const std::int64_t ms = modified.toMSecsSinceEpoch();
    std::array<timespec, 2> times{};
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
    times[1].tv_nsec = static_cast<long>(((ms % 1000) + 1000) % 1000 * 1'000'000);
    return times;
}

struct FolderResult
{
    ZipResult result = ZipResult::Success;
    QString reason;
    QString fileInTheWay; // a regular file where a folder goes
};

// The process's umask, read without changing it (umask() would change it for a moment,
// for every thread). Files whose archive carries no permissions get 0666 less this.
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return static_cast<mode_t>(value & 0777);
            }
        }
    }
    return 022;
}

// A link on the way is followed only when it is the very link the caller planned with and
// leads to a folder.
bool mayFollow(const QString &path, const QByteArray &native, const struct stat &link,
               const QHash<QString, ZipReader::FollowedLink> &followed)
{
    const auto it = followed.constFind(path);
    if (it == followed.constEnd() || it->device != static_cast<std::uint64_t>(link.st_dev) ||
        it->inode != static_cast<std::uint64_t>(link.st_ino))
        return false;
    struct stat target
    {
    };
    return PathAt::stat(native, target) == 0 && S_ISDIR(target.st_mode);
}

// Creates the folders of components under base, refusing links and files in the way.
FolderResult makeFolders(const QString &base, const QStringList &components, QSet<QString> &checked,
                         const QHash<QString, ZipReader::FollowedLink> &followed,
                         QSet<QString> &created)
{
    QString path = base;
    for (const QString &component : components) {
        path = QDir(path).filePath(component);
        if (checked.contains(path))
            continue;
        const QByteArray native = NativeName::encode(path);
        struct stat info
        {
        };
        if (PathAt::lstat(native, info) == 0) {
            if (S_ISLNK(info.st_mode) && !mayFollow(path, native, info, followed))
                return {ZipResult::UnsafeEntryName, QStringLiteral("%1 is a link").arg(path), {}};
            if (!S_ISLNK(info.st_mode) && !S_ISDIR(info.st_mode))
                return {ZipResult::WriteError,
                        QStringLiteral("%1 is a file, not a folder").arg(path),
                        S_ISREG(info.st_mode) ? path : QString()};
        } else if (PathAt::mkdir(native, 0777) != 0) {
            return {
                ZipResult::WriteError, QStringLiteral("cannot create the folder %1").arg(path), {}};
        } else {
            created.insert(path);
        }
        checked.insert(path);
    }
    return {};
}

// A folder entry's name without its trailing "/".
QString bareName(const QString &name)
{
    return name.endsWith(QLatin1Char('/')) ? name.chopped(1) : name;
}

// The folder that holds a path.
QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash > 0 ? path.left(slash) : QStringLiteral("/");
}

// The folder a list of components names below base, spelled as makeFolders spells it.
QString joinedPath(const QString &base, const QStringList &components)
{
    QString path = base;
    for (const QString &component : components)
        path = QDir(path).filePath(component);
    return path;
}

} // namespace

ZipExtraction::ZipExtraction(ZipReader &reader, const ZipReader::ExtractOptions &options)
    : m_reader(reader), m_options(options), m_entries(reader.m_entries), m_events(reader.m_events),
      m_followedLinks(reader.m_followedLinks)
{}

ZipResult ZipExtraction::run(const QStringList &names)
{
    if (names.isEmpty())
        return m_reader.fail(ZipResult::NothingToDo, describe(ZipResult::NothingToDo));

    // A name held twice is never written by a writer of ours: the archive was damaged or
    // altered, and which copy is the right one cannot be told. Found before anything is written.
    QHash<QString, std::size_t> index;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const ZipEntryInfo &entry = m_entries[i];
        if (index.contains(entry.name) && !entry.isDirectory)
            return m_reader.fail(
                ZipResult::CorruptData,
                QStringLiteral("%1 is in the archive twice: the archive is damaged.")
                    .arg(entry.name));
        index.insert(entry.name, i);
    }
    if (m_options.targetFolder.isEmpty() || !QDir().mkpath(m_options.targetFolder))
        return m_reader.fail(
            ZipResult::WriteError,
            QStringLiteral("Cannot create the folder %1.").arg(m_options.targetFolder));
    std::vector<std::size_t> chosen;
    chosen.reserve(static_cast<std::size_t>(names.size()));
    QStringList missing;
    QSet<QString> missingSeen;
    for (const QString &name : names) {
        const auto it = index.constFind(name);
        if (it != index.constEnd()) {
            chosen.push_back(*it);
        } else if (!missingSeen.contains(name)) {
            missingSeen.insert(name);
            missing.append(name);
        }
    }
    // Archive order, each once: parts are read front to back.
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    index = {};
    if (const auto below = nameBelowLink(m_entries))
        return m_reader.fail(ZipResult::CorruptData,
                             QStringLiteral("The backup set is damaged: %1 lies below its link %2.")
                                 .arg(below->first, below->second));
    m_umask = currentUmask();
    QSet<QString> chosenFolders;
    for (std::size_t i : chosen)
        if (m_entries[i].isDirectory && !m_entries[i].isSymlink)
            chosenFolders.insert(bareName(m_entries[i].name));
    for (std::size_t i : chosen) {
        const QString &name = m_entries[i].name;
        for (qsizetype slash = chosenFolders.isEmpty() ? -1 : name.indexOf(QLatin1Char('/'));
             slash >= 0 && slash + 1 < name.size();
             slash = name.indexOf(QLatin1Char('/'), slash + 1))
            if (chosenFolders.contains(name.left(slash)))
                m_foldersWithContents.insert(name.left(slash));
    }
    Totals totals;
    for (const QString &name : missing) {
        totals.failures.push_back(ZipResult::NothingToDo);
        m_reader.keepFirstFailure(QStringLiteral("%1: not in the archive").arg(name));
        if (m_events)
            m_events->fileFailed(name, ZipResult::NothingToDo,
                                 QStringLiteral("not in the archive"));
    }
    totals.progress.filesTotal = static_cast<std::int64_t>(chosen.size());
    for (std::size_t i : chosen)
        totals.progress.bytesTotal += m_entries[i].size;
    m_reader.reportProgress(totals);

    // Files that fit in memory are decoded and checked here, then written by the pool
    // while the next ones are decoded; every result is reported here, in archive order.
    ZipRestoredFilePool pool(
        std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, WriterThreads));
    struct Waiting
    {
        const ZipEntryInfo *entry = nullptr;
        Outcome outcome;
        std::shared_ptr<ZipRestoredFile> file;
        bool queued = false;
    };
    std::deque<Waiting> waiting;
    std::uint64_t queuedBytes = 0;
    QSet<QString> queuedTargets;
    // Reports the oldest results: those done, or all of them with drain, or while too much waits.
    // With room, also while that much more would not fit beside what waits.
    const auto settleDone = [&](bool drain, std::uint64_t room = 0) -> std::optional<ZipResult> {
        while (!waiting.empty()) {
            Waiting &oldest = waiting.front();
            if (oldest.queued && !pool.isDone(*oldest.file)) {
                if (!drain && queuedBytes + room <= QueuedBytesLimit &&
                    waiting.size() <= QueuedFilesLimit)
                    return std::nullopt;
                pool.waitFor(*oldest.file);
            }
            if (oldest.queued) {
                if (oldest.file->decodedByPool)
                    totals.progress.bytesProcessed += oldest.entry->size;
                queuedBytes -= oldest.entry->size;
                queuedTargets.remove(oldest.file->target);
                oldest.outcome = {oldest.file->result, oldest.file->reason};
            }
            const Waiting done = std::move(oldest);
            waiting.pop_front();
            if (const std::optional<ZipResult> stop =
                    settle(*done.entry, done.outcome, done.file.get(), totals)) {
                pool.cancel();
                return stop;
            }
        }
        return std::nullopt;
    };

    for (std::size_t i : chosen) {
        const ZipEntryInfo &entry = m_entries[i];
        if (m_reader.m_abort.load()) {
            pool.cancel();
            return m_reader.fail(ZipResult::Aborted, QStringLiteral("Aborted."));
        }
        Waiting item{&entry, {}, {}, false};
        item.outcome = prepareEntry(entry, item.file);
        if (item.outcome.result == ZipResult::Success && item.file) {
            // The same name again: the first must be in place before the question about it.
            if (queuedTargets.contains(item.file->target))
                if (const std::optional<ZipResult> stop = settleDone(true))
                    return *stop;
            // A file held in memory waits until it fits beside those queued before it.
            if (entry.size <= ZipReader::WholeInflateLimit)
                if (const std::optional<ZipResult> stop = settleDone(false, entry.size))
                    return *stop;
            item.outcome = restoreFile(entry, totals, item.file, pool, item.queued);
            if (item.queued) {
                queuedBytes += entry.size;
                queuedTargets.insert(item.file->target);
            }
        }
        waiting.push_back(std::move(item));
        if (const std::optional<ZipResult> stop = settleDone(false))
            return *stop;
    }
    if (const std::optional<ZipResult> stop = settleDone(true))
        return *stop;
    if (!m_reader.m_abort.load())
        applyFolders();
    if (!totals.failures.empty() && totals.successes > 0)
        return ZipResult::SomeFilesFailed;
    return ZipReader::finishRun(totals.failures, totals.skipped);
}

ZipExtraction::Outcome ZipExtraction::prepareEntry(const ZipEntryInfo &entry,
                                                   std::shared_ptr<ZipRestoredFile> &file)
{
    const std::optional<QStringList> components = ZipEntryName::safeComponents(entry.name);
    if (!components)
        return {ZipResult::UnsafeEntryName,
                QStringLiteral("its name would place it outside the target folder")};
    const QString base = QDir(m_options.targetFolder).absolutePath();
    if (entry.isDirectory && !entry.isSymlink) {
        if (m_options.pathMode == ZipReader::PathMode::Flatten)
            return {};
        const QString path = joinedPath(base, *components);
        FolderResult made =
            makeFolders(base, *components, m_checkedFolders, m_followedLinks, m_createdFolders);
        if (!made.fileInTheWay.isEmpty()) {
            // The entries below make the folder once one of them was read in full; an empty
            // one has nothing to read and is made now.
            if (m_foldersWithContents.contains(bareName(entry.name)))
                return {};
            if (const Outcome decided = fileInTheWay(entry, made.fileInTheWay);
                decided.result != ZipResult::Success)
                return decided;
            const Outcome cleared = clearTheWay(made.fileInTheWay, path);
            made = {cleared.result, cleared.reason, {}};
        }
        if (made.result == ZipResult::Success)
            m_filledFolders.insert(path);
        return {made.result, made.reason};
    }

    QStringList folders =
        m_options.pathMode == ZipReader::PathMode::KeepPaths ? *components : QStringList();
    const QString fileName = components->last();
    if (!folders.isEmpty())
        folders.removeLast();
    QString inTheWay;
    if (const FolderResult made =
            makeFolders(base, folders, m_checkedFolders, m_followedLinks, m_createdFolders);
        made.result != ZipResult::Success) {
        if (made.fileInTheWay.isEmpty())
            return {made.result, made.reason};
        if (const Outcome decided = fileInTheWay(entry, made.fileInTheWay);
            decided.result != ZipResult::Success)
            return decided;
        inTheWay = made.fileInTheWay;
    }
    file = std::make_shared<ZipRestoredFile>();
    file->inTheWay = inTheWay;
    file->folder = QDir(base).filePath(folders.join(QLatin1Char('/')));
    file->fileName = fileName;
    file->target = QDir(file->folder).filePath(fileName);
    return {};
}

ZipExtraction::Outcome ZipExtraction::fileInTheWay(const ZipEntryInfo &entry, const QString &path)
{
    auto decided = m_inTheWay.constFind(path);
    if (decided == m_inTheWay.constEnd())
        decided = m_inTheWay.insert(path, !m_options.skipExisting &&
                                              (!m_events || m_events->replaceFile(entry, path)));
    if (*decided)
        return {};
    Outcome left{ZipResult::FilesSkipped,
                 QStringLiteral("%1 is a file, not a folder, and was left as it is").arg(path)};
    left.left = true;
    return left;
}

ZipExtraction::Outcome ZipExtraction::clearTheWay(const QString &inTheWay, const QString &folder)
{
    // Only a regular file goes; whatever took its place meanwhile is looked at as any folder on
    // the way (a link is refused).
    const QByteArray native = NativeName::encode(inTheWay);
    struct stat info
    {
    };
    if (PathAt::lstat(native, info) == 0 && S_ISREG(info.st_mode) && PathAt::unlink(native) != 0)
        return {ZipResult::WriteError, QStringLiteral("cannot remove the file %1").arg(inTheWay)};
    const QStringList components =
        QStringList{inTheWay.mid(inTheWay.lastIndexOf(QLatin1Char('/')) + 1)} +
        folder.mid(inTheWay.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const FolderResult made = makeFolders(folderOf(inTheWay), components, m_checkedFolders,
                                          m_followedLinks, m_createdFolders);
    return {made.result, made.reason};
}

bool ZipExtraction::passesDefaultAcl(const QString &folder)
{
    const auto known = m_aclFolders.constFind(folder);
    if (known != m_aclFolders.constEnd())
        return *known;
    // Where the file system has no ACLs there is none to pass on; a folder that cannot be
    // asked (a path beyond PATH_MAX among them) counts as one that may.
    const bool acl = ::getxattr(NativeName::encode(folder).constData(), "system.posix_acl_default",
                                nullptr, 0) >= 0 ||
                     (errno != ENODATA && errno != ENOTSUP);
    m_aclFolders.insert(folder, acl);
    return acl;
}

// Decodes a file prepared by prepareEntry and writes it beside its target: one that fits in
// memory goes to the pool once read (and decoded and checked there, or here while the password
// is to be proven); a larger one is written here as it streams. Asks first when the target
// exists.
ZipExtraction::Outcome ZipExtraction::restoreFile(const ZipEntryInfo &entry, Totals &totals,
                                                  const std::shared_ptr<ZipRestoredFile> &restored,
                                                  ZipRestoredFilePool &pool, bool &queued)
{
    ZipRestoredFile &file = *restored;
    struct stat existing
    {
    };
    if (PathAt::lstat(NativeName::encode(file.target), existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            Outcome left{ZipResult::FilesSkipped,
                         QStringLiteral("the folder %1 is in its place").arg(file.target)};
            left.left = true;
            return left;
        }
        if (m_options.skipExisting || (m_events && !m_events->replaceFile(entry, file.target))) {
            totals.skipped = true;
            if (m_events)
                m_events->fileSkipped(entry, file.target);
            return {ZipResult::FilesSkipped, QString()};
        }
    }
    if (m_events)
        m_events->fileStarted(entry, file.target);
    if (entry.isSymlink)
        return restoreLink(entry, file, totals);
    file.mode = entry.unixMode ? (*entry.unixMode & 0777) : (0666 & ~m_umask);
    file.modeOnCreation = (file.mode & m_umask) == 0 && !passesDefaultAcl(file.folder);
    if (entry.modified.isValid())
        file.modifiedMs = entry.modified.toMSecsSinceEpoch();

    // Below a file in the way the file is written beside it, here.
    const bool inPlace = file.inTheWay.isEmpty();
    if (inPlace && entry.size <= ZipReader::WholeInflateLimit &&
        entry.compressedSize <= ZipReader::WholeInflateLimit) {
        // Its progress comes once the file is done.
        const Outcome outcome = m_reader.readWhole(entry, file, totals);
        if (outcome.result == ZipResult::Success) {
            pool.submit(restored, entry.size);
            queued = true;
        }
        return outcome;
    }
    if (inPlace && entry.size <= ZipReader::WholeInflateLimit) {
        // Decoded here, progress and abort as it goes; written by the pool.
        file.data.reserve(static_cast<qsizetype>(entry.size));
        const ZipReader::Sink keep = [&file](const char *data, std::size_t size) {
            file.data.append(data, static_cast<qsizetype>(size));
            return ZipResult::Success;
        };
        const Outcome outcome = m_reader.decodeEntry(entry, keep, totals, [&file] {
            file.data.clear();
            return Outcome{};
        });
        if (outcome.result == ZipResult::Success) {
            pool.submit(restored, entry.size);
            queued = true;
        }
        return outcome;
    }
    auto part = std::make_unique<ZipPartFile>();
    const QString partFolder = inPlace ? file.folder : folderOf(file.inTheWay);
    const auto freshPart = [&]() -> Outcome {
        part = std::make_unique<ZipPartFile>(); // the one of a try before goes
        if (!part->create(partFolder, file.fileName))
            return {ZipResult::WriteError,
                    QStringLiteral("cannot create a file in %1").arg(partFolder)};
        return {};
    };
    if (const Outcome created = freshPart(); created.result != ZipResult::Success)
        return created;
    const ZipReader::Sink write = [&part](const char *data, std::size_t size) {
        return part->write(data, size);
    };
    Outcome outcome = m_reader.decodeEntry(entry, write, totals, freshPart);
    if (outcome.result == ZipResult::Success && !inPlace)
        outcome = clearTheWay(file.inTheWay, file.folder);
    if (outcome.result == ZipResult::Success)
        outcome.result = part->putInPlace(file, outcome.reason);
    return outcome; // on failure the part file goes; an existing target was never touched
}

// A link entry is made as the same link: beside its target under a name of its own, given its
// time, then renamed onto the target, so an existing file or link there is replaced and never
// written through.
ZipExtraction::Outcome ZipExtraction::restoreLink(const ZipEntryInfo &entry,
                                                  const ZipRestoredFile &file, Totals &totals)
{
    if (entry.size == 0 || entry.size >= PATH_MAX)
        return {ZipResult::CorruptData, QStringLiteral("its link target is damaged")};
    QByteArray target;
    const ZipReader::Sink keep = [&target](const char *data, std::size_t size) {
        target.append(data, static_cast<qsizetype>(size));
        return ZipResult::Success;
    };
    if (const Outcome outcome = m_reader.decodeEntry(entry, keep, totals);
        outcome.result != ZipResult::Success)
        return outcome;
    if (target.contains('\0'))
        return {ZipResult::CorruptData, QStringLiteral("its link target is damaged")};

    static std::atomic<unsigned> counter{0};
    const QString folder = file.inTheWay.isEmpty() ? file.folder : folderOf(file.inTheWay);
    QByteArray temporary;
    for (int attempt = 0;; ++attempt) {
        temporary = NativeName::encode(QDir(folder).filePath(
            QStringLiteral(".qor-link.%1-%2").arg(::getpid()).arg(counter.fetch_add(1))));
        if (PathAt::symlink(target, temporary) == 0)
            break;
        if (errno != EEXIST || attempt >= 100)
            return {errno == ENOSPC || errno == EDQUOT ? ZipResult::DiskFull
                                                       : ZipResult::WriteError,
                    QStringLiteral("cannot create a link in %1").arg(folder)};
    }
    if (entry.modified.isValid()) {
        const auto times = modificationTimes(entry.modified);
        PathAt::setTimes(temporary, times.data(), AT_SYMLINK_NOFOLLOW);
    }
    if (!file.inTheWay.isEmpty())
        if (const Outcome cleared = clearTheWay(file.inTheWay, file.folder);
            cleared.result != ZipResult::Success) {
            PathAt::unlink(temporary);
            return cleared;
        }
    if (PathAt::rename(temporary, NativeName::encode(file.target)) != 0) {
        PathAt::unlink(temporary);
        return {ZipResult::WriteError,
                QStringLiteral("cannot put the link %1 in place").arg(file.target)};
    }
    return {};
}

std::optional<std::pair<QString, QString>>
ZipExtraction::nameBelowLink(const std::vector<ZipEntryInfo> &entries)
{
    QSet<QString> links;
    for (const ZipEntryInfo &entry : entries)
        if (entry.isSymlink)
            links.insert(bareName(entry.name));
    if (links.isEmpty())
        return std::nullopt;
    for (const ZipEntryInfo &entry : entries) {
        const QString name = bareName(entry.name);
        for (qsizetype slash = name.indexOf(QLatin1Char('/')); slash >= 0;
             slash = name.indexOf(QLatin1Char('/'), slash + 1))
            if (links.contains(name.left(slash)))
                return std::pair{entry.name, name.left(slash)};
        if (!entry.isSymlink && links.contains(name) && entry.isDirectory)
            return std::pair{entry.name, name};
    }
    return std::nullopt;
}

void ZipExtraction::applyFolders()
{
    if (m_options.pathMode != ZipReader::PathMode::KeepPaths)
        return;
    struct Folder
    {
        const ZipEntryInfo *entry;
        QStringList components;
    };
    std::vector<Folder> folders;
    for (const ZipEntryInfo &entry : m_entries) {
        if (!entry.isDirectory || entry.isSymlink)
            continue;
        if (std::optional<QStringList> components = ZipEntryName::safeComponents(entry.name))
            folders.push_back({&entry, std::move(*components)});
    }
    if (folders.empty())
        return;
    // Parents before their folders.
    std::stable_sort(folders.begin(), folders.end(), [](const Folder &a, const Folder &b) {
        return a.components.size() < b.components.size();
    });
    const QString base = QDir(m_options.targetFolder).absolutePath();
    // The folders of the archive that hold a file or link: each such name's folders, up to one
    // already seen.
    QSet<QString> holding;
    for (const ZipEntryInfo &entry : m_entries) {
        if (entry.isDirectory && !entry.isSymlink)
            continue;
        QString name = bareName(entry.name);
        for (qsizetype slash = name.lastIndexOf(QLatin1Char('/')); slash > 0;
             slash = name.lastIndexOf(QLatin1Char('/'))) {
            name.truncate(slash);
            if (holding.contains(name))
                break;
            holding.insert(name);
        }
    }
    std::vector<std::pair<const ZipEntryInfo *, QString>> touched;
    for (const Folder &folder : folders) {
        const QString path = joinedPath(base, folder.components);
        bool ours = m_createdFolders.contains(path) || m_filledFolders.contains(path);
        if (!ours) {
            // A folder without files in the archive, below one this extraction made or wrote
            // into, is made too (one whose files were not chosen is not: a later set may hold a
            // file of its name).
            const QString parent =
                joinedPath(base, folder.components.mid(0, folder.components.size() - 1));
            if (!holding.contains(bareName(folder.entry->name)) &&
                (m_createdFolders.contains(parent) || m_filledFolders.contains(parent))) {
                const FolderResult made = makeFolders(base, folder.components, m_checkedFolders,
                                                      m_followedLinks, m_createdFolders);
                ours = made.result == ZipResult::Success;
                if (ours)
                    m_filledFolders.insert(path);
            }
        }
        if (ours)
            touched.emplace_back(folder.entry, path);
    }
    // Deepest first: a folder's mode may take away the way into the folders below it. A folder
    // that is a link (one followed on the way) keeps its own mode and time.
    for (auto it = touched.rbegin(); it != touched.rend(); ++it) {
        const ZipEntryInfo &entry = *it->first;
        const int fd = PathAt::open(NativeName::encode(it->second),
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (entry.modified.isValid()) {
            const auto times = modificationTimes(entry.modified);
            ::futimens(fd, times.data());
        }
        if (entry.unixMode)
            ::fchmod(fd, static_cast<mode_t>(*entry.unixMode & 03777)); // never setuid
        ::close(fd);
    }
}

std::optional<ZipResult> ZipExtraction::settle(const ZipEntryInfo &entry, const Outcome &outcome,
                                               const ZipRestoredFile *file, Totals &totals)
{
    if (outcome.result == ZipResult::Aborted || outcome.result == ZipResult::InsertDiskCancelled ||
        outcome.result == ZipResult::DiskFull) {
        if (outcome.result != ZipResult::Aborted && m_events)
            m_events->fileFailed(entry.name, outcome.result, outcome.reason);
        return m_reader.fail(outcome.result,
                             QStringLiteral("%1: %2").arg(entry.name, outcome.reason));
    }
    if (outcome.result == ZipResult::Success) {
        if (!entry.isDirectory) // a folder alone does not make a partial restore
            ++totals.successes;
        if (file)
            m_filledFolders.insert(file->folder);
        if (file && m_events)
            m_events->fileDone(entry, file->target);
    } else if (outcome.left) {
        totals.skipped = true;
        if (m_events)
            m_events->fileLeft(entry, outcome.reason);
    } else if (outcome.result != ZipResult::FilesSkipped) {
        m_reader.keepFirstFailure(QStringLiteral("%1: %2").arg(entry.name, outcome.reason));
        totals.failures.push_back(outcome.result);
        if (m_events)
            m_events->fileFailed(entry.name, outcome.result, outcome.reason);
    }
    ++totals.progress.filesProcessed;
    m_reader.reportProgress(totals);
    return std::nullopt;
}

} // namespace quorin::zip
