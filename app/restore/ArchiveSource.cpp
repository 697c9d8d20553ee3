#include "restore/ArchiveSource.h"

#include "restore/FtpLocation.h"

#include "burner/DiscFileReader.h"
#include "core/QuorinPaths.h"
#include "ftp/FtpClient.h"
#include "job/cJobStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <exception>

namespace quorin::restore {

namespace {

// A folder or a removable disk: the archive is where the catalog says.
class LocalSource : public ArchiveSource
{
public:
    LocalSource(bool removable, QString path, SourceContext &context)
        : m_removable(removable), m_path(std::move(path)), m_context(context)
    {}

    Prepared prepare() override { return {ResultCode::Success, m_path, {}}; }

    bool partMissing(int diskNumber, const QString &partPath) override
    {
        // A fixed disk has no other medium to ask for.
        if (!m_removable || m_context.abort.load())
            return false;
        if (!m_context.events.InsertMediaForRestore(m_context.jobName, partPath, diskNumber))
            return false;
        // The medium's folder appears once the disk is mounted; until then it is not ready.
        const QString folder = QFileInfo(partPath).absolutePath();
        while (!QFileInfo(folder).isDir()) {
            if (m_context.abort.load() || !m_context.events.DriveNotReady(m_context.jobName, folder))
                return false;
        }
        return true;
    }

private:
    bool m_removable;
    QString m_path;
    SourceContext &m_context;
};

// An FTP server: the archive and the parts the reader needs are downloaded.
class FtpSource : public ArchiveSource
{
public:
    FtpSource(const QString &location, SourceContext &context) : m_context(context)
    {
        m_location = FtpLocation::parse(location, &m_problem);
    }

    Prepared prepare() override
    {
        if (!m_location)
            return {ResultCode::ArchiveNotFound, {}, m_problem};
        const QString folder = QuorinPaths::dataSubFolder(QStringLiteral("backup"));
        const QString local = QDir(folder).filePath(m_location->fileName);
        m_context.events.RestoreOperation(QStringLiteral("Downloading backup file from FTP server"));
        QString error;
        if (!download(m_location->fileName, local, error))
            return {m_context.abort.load() ? ResultCode::Aborted : ResultCode::ArchiveNotFound, {}, error};
        return {ResultCode::Success, local, {}};
    }

    // The engine stores a set on a server whole, never in parts.
    bool partMissing(int, const QString &) override { return false; }

    void finish(bool restored) override
    {
        if (restored)
            for (const QString &copy : m_copies)
                QFile::remove(copy);
    }

private:
    // Fetches the server's file of that name into local, complete and of the server's size.
    bool download(const QString &name, const QString &local, QString &error)
    {
        // An earlier copy of that name is never taken for this one.
        QFile::remove(local);
        m_copies << local;
        std::unique_ptr<FtpClient> client = m_context.newFtpClient();
        client->setSettings(m_location->settings());
        const QString remote = m_location->remotePathOf(name);
        qint64 size = -1;
        FtpResult result = client->remoteFileSize(remote, size);
        if (result.ok()) {
            FtpTransferControl control;
            control.abort = &m_context.abort;
            control.progress = [this](qint64 done, qint64 total) { m_context.events.TransferProgress(done, total); };
            result = client->download(remote, local, control);
        }
        if (result.ok() && QFileInfo(local).size() != size)
            result = FtpResult::failure(FtpStatus::TransferFailed,
                                        QStringLiteral("The copy of \"%1\" is not of the server's size.").arg(name));
        if (!result.ok()) {
            QFile::remove(local);
            error = result.text;
        }
        return result.ok();
    }

    std::optional<FtpLocation> m_location;
    QString m_problem;
    SourceContext &m_context;
    QStringList m_copies;
};

// A CD/DVD: the archive where the catalog says while a copy is there, else on the disc in the
// job's drive: read from where the disc is mounted, or copied off it (a "stdio:" image is never
// mounted) into the data folder's "backup/" folder, where the copy goes after a successful
// restore.
class DiscSource : public ArchiveSource
{
public:
    DiscSource(QString location, SourceContext &context) : m_location(std::move(location)), m_context(context) {}

    Prepared prepare() override
    {
        if (QFileInfo(m_location).isFile())
            return {ResultCode::Success, m_location, {}};
        std::optional<cJobSchedule> entry;
        try {
            entry = cJobStore().GetSchedule(m_context.jobName);
        } catch (const std::exception &) {
            entry.reset(); // an unreadable store names no drive either
        }
        if (!entry || entry->Job().CDBurnerDrive().isEmpty())
            return {ResultCode::ArchiveNotFound, {},
                    QStringLiteral("The job %1 names no CD/DVD drive to restore from.").arg(m_context.jobName)};
        const QString drive = entry->Job().CDBurnerDrive();
        const QString discPath = QLatin1Char('/') + entry->Job().CDFolderName() + QLatin1Char('/')
                                 + QFileInfo(m_location).fileName();
        if (const QString mounted = mountedCopy(drive, discPath); !mounted.isEmpty())
            return {ResultCode::Success, mounted, {}};
        const QString local = QDir(QuorinPaths::dataSubFolder(QStringLiteral("backup"))).filePath(QFileInfo(m_location).fileName());
        m_context.events.RestoreOperation(QStringLiteral("Reading backup file from CD/DVD"));
        const auto failed = CopyFileFromDisc(
            {drive, discPath, local, &m_context.abort,
             [this](qint64 done, qint64 total) { m_context.events.TransferProgress(done, total); }});
        if (failed)
            return {m_context.abort.load() ? ResultCode::Aborted : ResultCode::ArchiveNotFound, {}, *failed};
        m_copy = local;
        return {ResultCode::Success, local, {}};
    }

    // A set that spans several discs is not read back yet: a missing part stays missing.
    bool partMissing(int, const QString &) override { return false; }

    void finish(bool restored) override
    {
        if (restored && !m_copy.isEmpty())
            QFile::remove(m_copy);
    }

private:
    // The archive on the disc where the drive's disc is mounted; empty when it is not.
    static QString mountedCopy(const QString &drive, const QString &discPath)
    {
        for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
            if (QString::fromLocal8Bit(volume.device()) != drive)
                continue;
            const QString path = volume.rootPath() + discPath;
            if (QFileInfo(path).isFile())
                return path;
        }
        return {};
    }

    QString m_location;
    SourceContext &m_context;
    QString m_copy;
};

} // namespace

std::unique_ptr<ArchiveSource> ArchiveSource::forKind(const QString &kind, const QString &location,
                                                      SourceContext &context)
{
    if (kind == QLatin1String("ftp"))
        return std::make_unique<FtpSource>(location, context);
    if (kind == QLatin1String("cd"))
        return std::make_unique<DiscSource>(location, context);
    return std::make_unique<LocalSource>(kind == QLatin1String("removable"), location, context);
}

} // namespace quorin::restore
