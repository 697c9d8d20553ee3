#include "restore/runner/cQuorinRestore.h"

#include "restore/runner/ArchiveSource.h"

#include "catalog/cCatalog.h"
#include "core/NativeName.h"
#include "core/SelectionEntry.h"
#include "ftp/CurlFtpClient.h"
#include "kit/WindowErrors.h"
#include "zip/ZipReader.h"
#include "zip/ZipReaderEvents.h"

#include <QDir>
#include <QFileInfo>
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
        const Totals &base = m_runner.m_base;
        const double bytes = base.bytesProcessed + double(progress.bytesProcessed);
        m_runner.m_events.RestoreStatusSimple(
            m_runner.m_jobName, base.files + progress.filesProcessed, bytes,
            base.bytesOutput + double(progress.bytesProcessed), double(progress.bytesTotal));
    }

    bool insertDisk(int diskNumber, const QString &partPath) override
    {
        return !stopped() && m_source.partMissing(diskNumber, partPath);
    }

    std::optional<QString> password(const QString &, bool previousWasWrong) override
    {
        if (stopped())
            return std::nullopt;
        return m_runner.m_events.InvalidPassword(m_archivePath, previousWasWrong);
    }

    bool replaceFile(const zip::ZipEntryInfo &entry, const QString &targetPath) override
    {
        if (stopped())
            return false;
        const QFileInfo existing(targetPath);
        ReplacingFileInfo file{ArchiveEntryName::toPath(entry.name),
                               targetPath,
                               existing.size(),
                               existing.lastModified(),
                               qint64(entry.size),
                               entry.modified};
        return m_runner.m_events.ReplacingFile(file);
    }

    void fileDone(const zip::ZipEntryInfo &entry, const QString &targetPath) override
    {
        if (entry.isSymlink)
            m_runner.m_madeLinks.insert(targetPath);
    }

    void fileFailed(const QString &entryName, zip::ZipResult result, const QString &reason) override
    {
        if (result == zip::ZipResult::DiskFull)
            m_runner.m_diskFull = true;
        if (result == zip::ZipResult::Aborted)
            return;
        if (++m_failures <= ReportedFailures)
            kit::ReportModuleError(
                QStringLiteral("%1 was not restored from %2: %3")
                    .arg(ArchiveEntryName::toPath(entryName), m_archivePath, reason));
    }

    const zip::ZipProgress &last() const { return m_last; }
    int failures() const { return m_failures; }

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

    cQuorinRestore &m_runner;
    ArchiveSource &m_source;
    QString m_archivePath;
    zip::ZipProgress m_last;
    int m_failures = 0;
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
    m_diskFull = false;
    if (m_abort.load())
        return ResultCode::Aborted;
    if (const QString problem = orderProblem(order); !problem.isEmpty())
        return failed(ResultCode::Failed, problem);
    if (order.Selection.IncludeEntries().isEmpty())
        return ResultCode::NothingToRestore;
    QString kind;
    QString location;
    try {
        location = cCatalog().GetLocation(order.CatalogFilename, kind);
    } catch (const std::exception &error) {
        return failed(ResultCode::Failed, QString::fromUtf8(error.what()));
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
        return failed(prepared.code, prepared.error);

    zip::ZipReader reader;
    UnzipEvents events(*this, *source, prepared.path);
    reader.setEvents(&events);
    {
        std::lock_guard guard(m_readerLock);
        m_reader = &reader;
    }
    ResultCode result = openArchive(reader, prepared.path);
    if (result == ResultCode::Success)
        result = unzip(reader, order, events);
    {
        std::lock_guard guard(m_readerLock);
        m_reader = nullptr;
    }
    // The next set's progress goes on from this one's totals.
    m_base.files += events.last().filesProcessed;
    m_base.bytesProcessed += double(events.last().bytesProcessed);
    m_base.bytesOutput += double(events.last().bytesProcessed);
    source->finish(result == ResultCode::Success);
    return result;
}

ResultCode cQuorinRestore::openArchive(zip::ZipReader &reader, const QString &path)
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
            return failed(ResultCode::DiskInsertAborted, error);
        if (!m_events.SourceProblem(m_jobName, path))
            return failed(m_abort.load() ? ResultCode::Aborted : ResultCode::ArchiveNotFound,
                          error);
    }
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
    const zip::ZipResult result = reader.extract(order.Selection.IncludeEntries(), options);
    const QString error = reader.errorText().isEmpty() ? zip::describe(result) : reader.errorText();
    switch (result) {
    case zip::ZipResult::Success:
    case zip::ZipResult::FilesSkipped: // the user's own choice not to replace
        return ResultCode::Success;
    case zip::ZipResult::InsertDiskCancelled:
        return failed(m_abort.load() ? ResultCode::Aborted : ResultCode::DiskInsertAborted, error);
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
    return failed(ResultCode::Failed, error);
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
            if (::lstat(NativeName::encode(path).constData(), &info) != 0)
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

ResultCode cQuorinRestore::failed(ResultCode code, const QString &error,
                                  const std::source_location &where)
{
    m_lastError = error;
    // A stop is the user's wish, not an error.
    if (code != ResultCode::Aborted && !error.isEmpty())
        kit::ReportModuleError(QStringLiteral("%1 (backup set of %2)").arg(error, m_jobName),
                               where);
    return code;
}

} // namespace quorin::restore
