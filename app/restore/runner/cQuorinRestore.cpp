#include "restore/runner/cQuorinRestore.h"

#include "restore/runner/ArchiveSource.h"

#include "catalog/cCatalog.h"
#include "core/NativeName.h"
#include "core/PathAt.h"
#include "core/SelectionEntry.h"
#include "ftp/CurlFtpClient.h"
#include "kit/WindowErrors.h"
#include "zip/ZipEntryName.h"
#include "zip/ZipReader.h"
#include "zip/ZipReaderEvents.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <exception>
#include <source_location>

#include <sys/stat.h>
#include <unistd.h>

namespace quorin::restore {

namespace {

// The files of one set whose failures go to the error log one by one; the rest are counted.
constexpr int ReportedFailures = 50;

} // namespace

// The archive module's events of one set, passed to the owner with the run's totals.
class cQuorinRestore::UnzipEvents : public zip::ZipReaderEvents
{
public:
    UnzipEvents(cQuorinRestore &runner, ArchiveSource &source, QString archivePath)
        : m_runner(runner), m_source(source), m_archivePath(std::move(archivePath))
    {}

    void progress(const zip::ZipProgress &progress) override
    {
        m_last = progress;
        if (stopped())
            return;
        report();
    }

    // The run's totals with this set's files so far; files left as they were count as done.
    void report()
    {
        const Totals &base = m_runner.m_base;
        const double bytes = base.bytesProcessed + done();
        m_runner.m_events.RestoreStatusSimple(
            m_runner.m_jobName, base.files + m_last.filesProcessed, bytes,
            base.bytesOutput + double(m_last.bytesProcessed), double(m_last.bytesTotal));
    }

    void fileSkipped(const zip::ZipEntryInfo &entry, const QString &) override
    {
        m_skippedBytes += double(entry.size);
    }

    bool insertDisk(int diskNumber, const QString &partPath) override
    {
        if (stopped())
            return false;
        switch (m_source.partMissing(diskNumber, partPath)) {
        case ArchiveSource::Part::Ready:
            return true;
        case ArchiveSource::Part::Refused:
            m_partRefused = true;
            return false;
        case ArchiveSource::Part::Missing:
            m_missingPart = partPath;
            return false;
        }
        return false;
    }

    std::optional<QString> password(const QString &, bool previousWasWrong) override
    {
        if (stopped())
            return std::nullopt;
        std::optional<QString> given =
            m_runner.m_events.InvalidPassword(m_archivePath, previousWasWrong);
        if (!given)
            m_passwordRefused = true;
        return given;
    }

    bool replaceFile(const zip::ZipEntryInfo &entry, const QString &targetPath) override
    {
        if (stopped())
            return false;
        const QFileInfo existing(targetPath);
        qint64 size = existing.size();
        QDateTime modified = existing.lastModified();
        struct stat info
        {
        };
        // A path longer than the system takes whole is looked at a folder at a time.
        if (!existing.exists() && PathAt::stat(NativeName::encode(targetPath), info) == 0) {
            size = info.st_size;
            modified = QDateTime::fromMSecsSinceEpoch(
                static_cast<qint64>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000);
        }
        ReplacingFileInfo file{
            ArchiveEntryName::toPath(entry.name), targetPath, size, modified, qint64(entry.size),
            entry.modified.toLocalTime()};
        return m_runner.m_events.ReplacingFile(file);
    }

    void fileDone(const zip::ZipEntryInfo &entry, const QString &targetPath) override
    {
        if (entry.isSymlink)
            m_runner.m_madeLinks.insert(targetPath);
    }

    // Not restored for the other kind in its place: counts as done, named at the end.
    void fileLeft(const zip::ZipEntryInfo &entry, const QString &reason) override
    {
        m_skippedBytes += double(entry.size);
        const QString path = ArchiveEntryName::toPath(entry.name);
        m_runner.m_notRestored.append({path, reason});
        if (m_runner.m_notRestored.size() <= ReportedFailures)
            kit::ReportModuleError(
                QStringLiteral("%1 was not restored from %2: %3").arg(path, m_archivePath, reason));
    }

    void fileFailed(const QString &entryName, zip::ZipResult result, const QString &reason) override
    {
        if (result == zip::ZipResult::DiskFull)
            m_runner.m_diskFull = true;
        if (result == zip::ZipResult::Aborted)
            return;
        if (!m_kinds.contains(int(result)))
            m_kinds.insert(int(result), reason);
        if (result == zip::ZipResult::UnsafeEntryName)
            noteUnsafe(entryName);
        if (++m_failures <= ReportedFailures)
            kit::ReportModuleError(
                QStringLiteral("%1 was not restored from %2: %3")
                    .arg(ArchiveEntryName::toPath(entryName), m_archivePath, reason));
    }

    // Where the files go: below the folder with their paths, or into it without them.
    void setTarget(const QString &folder, bool keepPaths)
    {
        m_targetFolder = QDir(folder).absolutePath();
        m_keepPaths = keepPaths;
    }

    const zip::ZipProgress &last() const { return m_last; }
    int failures() const { return m_failures; }
    // Bytes of this set restored or left as they were.
    double done() const { return double(m_last.bytesProcessed) + m_skippedBytes; }
    bool failedWith(zip::ZipResult result) const { return m_kinds.contains(int(result)); }
    QString reasonOf(zip::ZipResult result) const { return m_kinds.value(int(result)); }
    bool passwordRefused() const { return m_passwordRefused; }
    // The folders on the way that are links the restore may not follow, in the order found;
    // and whether a name was refused for itself (absolute, or holding "..").
    const QStringList &refusedLinks() const { return m_refusedLinks; }
    bool unsafeName() const { return m_unsafeName; }
    bool partRefused() const { return m_partRefused; }
    QString missingPart() const { return m_missingPart; }

private:
    // Stop reaches the archive module also when it came before the module began to listen.
    bool stopped()
    {
        if (!m_runner.m_abort.load())
            return false;
        std::lock_guard guard(m_runner.m_readerLock);
        if (m_runner.m_reader)
            m_runner.m_reader->abort();
        return true;
    }

    // A name refused as unsafe: for itself, or for a link on the way to it (the first folder
    // on its way that is a link now).
    void noteUnsafe(const QString &entryName)
    {
        const std::optional<QStringList> components = zip::ZipEntryName::safeComponents(entryName);
        if (!components || !m_keepPaths) {
            m_unsafeName = true;
            return;
        }
        QString path = m_targetFolder;
        for (qsizetype i = 0; i + 1 < components->size(); ++i) {
            path = QDir(path).filePath(components->at(i));
            if (m_refusedLinks.contains(path))
                return;
            struct stat info
            {
            };
            if (PathAt::lstat(NativeName::encode(path), info) != 0)
                break;
            if (S_ISLNK(info.st_mode)) {
                m_refusedLinks << path;
                return;
            }
        }
        m_unsafeName = true; // the link is gone again: told as a name that leads outside
    }

    cQuorinRestore &m_runner;
    ArchiveSource &m_source;
    QString m_archivePath;
    QString m_targetFolder;
    bool m_keepPaths = true;
    QStringList m_refusedLinks;
    bool m_unsafeName = false;
    zip::ZipProgress m_last;
    int m_failures = 0;
    double m_skippedBytes = 0;
    QHash<int, QString> m_kinds; // the kinds of failure of single files, with the first reason
    bool m_passwordRefused = false;
    bool m_partRefused = false;
    QString m_missingPart;
};

cQuorinRestore::cQuorinRestore(cQuorinRestoreEvents &events, FtpClientFactory newFtpClient)
    : m_events(events), m_newFtpClient(std::move(newFtpClient))
{
    if (!m_newFtpClient)
        m_newFtpClient = [] {
            return std::make_unique<CurlFtpClient>();
        };
}

cQuorinRestore::~cQuorinRestore() = default;

void cQuorinRestore::InitRestore()
{
    m_base = Totals{};
    m_madeLinks.clear();
    m_notRestored.clear();
}

QString cQuorinRestore::NotRestoredText() const
{
    if (m_notRestored.isEmpty())
        return {};
    const NotRestoredFile &first = m_notRestored.first();
    if (m_notRestored.size() == 1)
        return QStringLiteral("%1 was not restored (%2)").arg(first.path, first.reason);
    return QStringLiteral("%1 files were not restored; the first: %2 (%3)")
        .arg(m_notRestored.size())
        .arg(first.path, first.reason);
}

void cQuorinRestore::Abort(bool abort)
{
    if (!abort)
        return;
    m_abort.store(true);
    std::lock_guard guard(m_readerLock);
    if (m_reader)
        m_reader->abort();
}

ResultCode cQuorinRestore::Restore(const cRestoreJob &order)
{
    m_jobName = order.BackupSetName;
    m_lastError.clear();
    m_lastReason.clear();
    m_diskFull = false;
    if (m_abort.load())
        return ResultCode::Aborted;
    if (const QString problem = orderProblem(order); !problem.isEmpty())
        return failed(ResultCode::Failed, problem,
                      QStringLiteral("the folder to restore into is no full path"));
    if (order.Selection.IncludeEntries().isEmpty())
        return ResultCode::NothingToRestore;
    QString kind;
    QString location;
    try {
        location = cCatalog().GetLocation(order.CatalogFilename, kind);
    } catch (const std::exception &error) {
        return failed(ResultCode::Failed, QString::fromUtf8(error.what()), UnreadableCatalog());
    }
    return restoreFrom(order, kind, location);
}

QString cQuorinRestore::orderProblem(const cRestoreJob &order)
{
    if (order.OriginalLocation)
        return {};
    if (order.AlternateFolder.isEmpty() || QDir::isRelativePath(order.AlternateFolder))
        return QStringLiteral("The folder to restore into (\"%1\") is no full path.")
            .arg(order.AlternateFolder);
    return {};
}

ResultCode cQuorinRestore::restoreFrom(const cRestoreJob &order, const QString &kind,
                                       const QString &location)
{
    SourceContext context{m_events, m_jobName, m_abort, m_newFtpClient};
    const std::unique_ptr<ArchiveSource> source = ArchiveSource::forKind(kind, location, context);
    const ArchiveSource::Prepared prepared = source->prepare();
    if (prepared.code != ResultCode::Success)
        return failed(prepared.code, prepared.error, prepared.reason);

    m_archivePath = prepared.path;
    zip::ZipReader reader;
    UnzipEvents events(*this, *source, prepared.path);
    reader.setEvents(&events);
    {
        std::lock_guard guard(m_readerLock);
        m_reader = &reader;
    }
    ResultCode result = openArchive(reader, prepared.path, events);
    if (result == ResultCode::Success)
        result = unzip(reader, order, events);
    {
        std::lock_guard guard(m_readerLock);
        m_reader = nullptr;
    }
    // The set's last word on its progress, then the next set goes on from this one's totals.
    if (result == ResultCode::Success)
        events.report();
    m_base.files += events.last().filesProcessed;
    m_base.bytesProcessed += events.done();
    m_base.bytesOutput += double(events.last().bytesProcessed);
    source->finish(result == ResultCode::Success);
    return result;
}

ResultCode cQuorinRestore::openArchive(zip::ZipReader &reader, const QString &path,
                                       UnzipEvents &events)
{
    for (;;) {
        const zip::ZipResult opened = reader.open(path);
        if (opened == zip::ZipResult::Success)
            return ResultCode::Success;
        const QString error =
            reader.errorText().isEmpty() ? zip::describe(opened) : reader.errorText();
        if (m_abort.load())
            return failed(ResultCode::Aborted, error);
        if (opened == zip::ZipResult::InsertDiskCancelled)
            return partNotGiven(events, error);
        // Trying again cannot mend these.
        if (opened == zip::ZipResult::NotARegularFile)
            return failed(ResultCode::Failed, error, NotARegularFile(error));
        if (opened == zip::ZipResult::NotAnArchive || opened == zip::ZipResult::CorruptData ||
            opened == zip::ZipResult::UnsupportedFeature)
            return failed(ResultCode::Failed, error, Damaged(path));
        if (!m_events.SourceProblem(m_jobName, path))
            return failed(m_abort.load() ? ResultCode::Aborted : ResultCode::ArchiveNotFound,
                          error);
    }
}

ResultCode cQuorinRestore::partNotGiven(const UnzipEvents &events, const QString &error)
{
    if (m_abort.load())
        return failed(ResultCode::Aborted, error);
    if (events.partRefused() || events.missingPart().isEmpty())
        return failed(ResultCode::DiskInsertAborted, error);
    return failed(ResultCode::Failed, error,
                  QStringLiteral("part %1 of the backup file is missing")
                      .arg(QFileInfo(events.missingPart()).fileName()));
}

QString cQuorinRestore::UnreadableCatalog()
{
    return QStringLiteral("the catalog of the backup set cannot be read");
}

QString cQuorinRestore::Damaged(const QString &archivePath)
{
    return QStringLiteral("the backup file %1 is damaged").arg(QFileInfo(archivePath).fileName());
}

QString cQuorinRestore::NotARegularFile(const QString &error)
{
    // The reader names the file ("<path> is not a regular file."); the panel names it short, the
    // error log in full.
    const QString tail = QStringLiteral(" is not a regular file.");
    if (!error.endsWith(tail))
        return error;
    return QFileInfo(error.left(error.size() - tail.size())).fileName() + tail.chopped(1);
}

ResultCode cQuorinRestore::unzip(zip::ZipReader &reader, const cRestoreJob &order,
                                 UnzipEvents &events)
{
    zip::ZipReader::ExtractOptions options;
    options.skipExisting = false; // every existing target is a question to the owner
    if (order.OriginalLocation) {
        // Each entry name is its original path without the leading "/".
        options.targetFolder = QStringLiteral("/");
        reader.setFollowedLinks(followableLinks(order.Selection.IncludeEntries()));
    } else {
        options.targetFolder = order.AlternateFolder;
        options.pathMode = order.SingleFolder ? zip::ZipReader::PathMode::Flatten
                                              : zip::ZipReader::PathMode::KeepPaths;
    }
    events.setTarget(options.targetFolder, options.pathMode == zip::ZipReader::PathMode::KeepPaths);
    const zip::ZipResult result = reader.extract(order.Selection.IncludeEntries(), options);
    const QString error = reader.errorText().isEmpty() ? zip::describe(result) : reader.errorText();
    switch (result) {
    case zip::ZipResult::Success:
    case zip::ZipResult::FilesSkipped: // the user's own choice not to replace
        return ResultCode::Success;
    case zip::ZipResult::InsertDiskCancelled:
        return partNotGiven(events, error);
    default:
        break;
    }
    if (m_abort.load())
        return failed(ResultCode::Aborted, error);
    if (events.failures() > ReportedFailures)
        kit::ReportModuleError(QStringLiteral("%1 more files of the set were not restored.")
                                   .arg(events.failures() - ReportedFailures));
    if (result == zip::ZipResult::DiskFull)
        m_diskFull = true;
    return failed(ResultCode::Failed, error, failureReason(result, error, events));
}

QHash<QString, zip::ZipReader::FollowedLink>
cQuorinRestore::followableLinks(const QStringList &entryNames) const
{
    // Looked at once, before anything is written: a folder on the way that is a link then,
    // owned by root or by the user running the restore (and not made by this run), may be
    // followed; any other link on the way, or one that appears later, is refused.
    QHash<QString, zip::ZipReader::FollowedLink> followable;
    QSet<QString> looked;
    const uid_t user = ::getuid();
    for (const QString &name : entryNames) {
        const QStringList components = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        QString path = QStringLiteral("/");
        for (qsizetype i = 0; i + 1 < components.size(); ++i) {
            path = QDir(path).filePath(components[i]);
            if (looked.contains(path))
                continue;
            looked.insert(path);
            struct stat info
            {
            };
            if (PathAt::lstat(NativeName::encode(path), info) != 0)
                break; // nothing further down exists yet
            if (!S_ISLNK(info.st_mode))
                continue;
            if ((info.st_uid == 0 || info.st_uid == user) && !m_madeLinks.contains(path))
                followable.insert(path, {static_cast<std::uint64_t>(info.st_dev),
                                         static_cast<std::uint64_t>(info.st_ino)});
        }
    }
    return followable;
}

// What the panel says of a set that failed, the weightiest cause first.
QString cQuorinRestore::failureReason(zip::ZipResult result, const QString &error,
                                      const UnzipEvents &events) const
{
    using zip::ZipResult;
    const auto had = [&](ZipResult kind) {
        return result == kind || events.failedWith(kind);
    };
    if (m_diskFull)
        return QStringLiteral("the disk is full");
    if (had(ZipResult::InvalidPassword) && events.passwordRefused())
        return QStringLiteral("no password was given for %1")
            .arg(QFileInfo(m_archivePath).fileName());
    if (had(ZipResult::InvalidPassword))
        return QStringLiteral("the password of %1 is wrong")
            .arg(QFileInfo(m_archivePath).fileName());
    if (had(ZipResult::UnsafeEntryName) && !events.unsafeName() &&
        !events.refusedLinks().isEmpty()) {
        const QStringList &links = events.refusedLinks();
        if (links.size() == 1)
            return QStringLiteral("the folder %1 is a link that the restore may not follow; "
                                  "nothing was restored below it")
                .arg(links.first());
        return QStringLiteral("the folder %1 and %2 other folders are links that the restore may "
                              "not follow; nothing was restored below them")
            .arg(links.first())
            .arg(links.size() - 1);
    }
    if (had(ZipResult::UnsafeEntryName))
        return QStringLiteral("names in the backup set lead outside the place to restore to");
    // A file the catalog lists and the archive does not hold: they no longer belong together.
    if (had(ZipResult::CorruptData) || had(ZipResult::NotAnArchive) ||
        had(ZipResult::UnsupportedFeature) || had(ZipResult::NothingToDo))
        return Damaged(m_archivePath);
    if (!events.missingPart().isEmpty())
        return QStringLiteral("part %1 of the backup file is missing")
            .arg(QFileInfo(events.missingPart()).fileName());
    if (events.failedWith(ZipResult::NotARegularFile))
        return NotARegularFile(events.reasonOf(ZipResult::NotARegularFile));
    if (result == ZipResult::NotARegularFile)
        return NotARegularFile(error);
    QString reason = error;
    if (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    return reason;
}

ResultCode cQuorinRestore::failed(ResultCode code, const QString &error, const QString &reason,
                                  const std::source_location &where)
{
    m_lastError = error;
    m_lastReason =
        code == ResultCode::Failed || code == ResultCode::ArchiveNotFound ? reason : QString();
    // A stop is the user's wish, not an error.
    if (code != ResultCode::Aborted && !error.isEmpty())
        kit::ReportModuleError(QStringLiteral("%1 (backup set of %2)").arg(error, m_jobName),
                               where);
    return code;
}

} // namespace quorin::restore
