#include "restore/runner/ArchiveSource.h"

#include "restore/runner/FtpLocation.h"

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

    Part partMissing(int diskNumber, const QString &partPath) override
    {
        // A fixed disk has no other medium to ask for.
        if (!m_removable)
            return Part::Missing;
        if (m_context.abort.load() ||
            !m_context.events.InsertMediaForRestore(m_context.jobName, partPath, diskNumber))
            return Part::Refused;
        // The medium's folder appears once the disk is mounted; until then it is not ready.
        const QString folder = QFileInfo(partPath).absolutePath();
        while (!QFileInfo(folder).isDir()) {
            if (m_context.abort.load() ||
                !m_context.events.DriveNotReady(m_context.jobName, folder))
                return Part::Refused;
        }
        return Part::Ready;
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
        m_context.events.RestoreOperation(
            QStringLiteral("Downloading backup file from FTP server"));
        QString error;
        QString reason;
        if (!download(m_location->fileName, local, error, reason))
            return {m_context.abort.load() ? ResultCode::Aborted : ResultCode::ArchiveNotFound,
                    {},
                    error,
                    reason};
        return {ResultCode::Success, local, {}};
    }

    // The engine stores a set on a server whole, never in parts.
    Part partMissing(int, const QString &) override { return Part::Missing; }

    void finish(bool restored) override
    {
        if (restored)
            for (const QString &copy : m_copies)
                QFile::remove(copy);
    }

private:
    // Fetches the server's file of that name into local, complete and of the server's size.
    bool download(const QString &name, const QString &local, QString &error, QString &reason)
    {
        // An earlier copy of that name is never taken for this one.
        QFile::remove(local);
        m_copies << local;
        std::unique_ptr<FtpClient> client = m_context.newFtpClient();
        client->setSettings(m_location->settings());
        const QString remote = m_location->remotePathOf(name);
        qint64 size = -1;
        FtpResult result = client->remoteFileSize(remote, size, &m_context.abort);
        if (result.ok()) {
            FtpTransferControl control;
            control.abort = &m_context.abort;
            control.progress = [this](qint64 done, qint64 total) {
                m_context.events.TransferProgress(done, total);
            };
            result = client->download(remote, local, control);
        }
        if (result.ok() && QFileInfo(local).size() != size)
            result = FtpResult::failure(
                FtpStatus::TransferFailed,
                QStringLiteral("The copy of \"%1\" is not of the server's size.").arg(name));
        if (!result.ok()) {
            QFile::remove(local);
            error = result.text;
            if (result.status == FtpStatus::TimedOut)
                reason = QStringLiteral("The FTP server %1 did not answer in time.")
                             .arg(m_location->host);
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
    DiscSource(QString location, SourceContext &context)
        : m_location(std::move(location)), m_context(context)
    {}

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
            return {ResultCode::ArchiveNotFound,
                    {},
                    QStringLiteral("The job %1 names no CD/DVD drive to restore from.")
                        .arg(m_context.jobName)};
        const QString drive = entry->Job().CDBurnerDrive();
        m_discPath = QLatin1Char('/') + entry->Job().CDFolderName() + QLatin1Char('/') +
                     QFileInfo(m_location).fileName();
        if (const QString mounted = mountedCopy(drive, m_discPath); !mounted.isEmpty())
            return {ResultCode::Success, mounted, {}};
        m_drive = drive;
        const QString local = QDir(QuorinPaths::dataSubFolder(QStringLiteral("backup")))
                                  .filePath(QFileInfo(m_location).fileName());
        m_context.events.RestoreOperation(QStringLiteral("Reading backup file from CD/DVD"));
        if (!copyOff(m_discPath, local))
            return {m_context.abort.load() ? ResultCode::Aborted : ResultCode::ArchiveNotFound,
                    {},
                    m_error};
        return {ResultCode::Success, local, {}};
    }

    // A part of a split set: copied off the disc in the drive beside the copy of the archive;
    // when that disc does not hold it, the disc that does is asked for.
    Part partMissing(int diskNumber, const QString &partPath) override
    {
        if (m_drive.isEmpty())
            return Part::Missing; // the archive itself was not copied off a disc
        const QString discPath =
            QFileInfo(m_discPath).path() + QLatin1Char('/') + QFileInfo(partPath).fileName();
        while (!m_context.abort.load()) {
            if (copyOff(discPath, partPath))
                return Part::Ready;
            if (!m_context.events.InsertMediaForRestore(m_context.jobName, partPath, diskNumber))
                return Part::Refused;
        }
        return Part::Refused;
    }

    void finish(bool restored) override
    {
        if (restored)
            for (const QString &copy : m_copies)
                QFile::remove(copy);
    }

private:
    // One file off the disc in the job's drive; its copy goes after a successful restore.
    bool copyOff(const QString &discPath, const QString &local)
    {
        const auto failed = CopyFileFromDisc(
            {m_drive, discPath, local, &m_context.abort, [this](qint64 done, qint64 total) {
                 m_context.events.TransferProgress(done, total);
             }});
        if (failed) {
            m_error = *failed;
            return false;
        }
        m_copies << local;
        return true;
    }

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
    QString m_drive;    // the drive a copy is taken from; empty while none is
    QString m_discPath; // the archive on the disc
    QStringList m_copies;
    QString m_error;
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
