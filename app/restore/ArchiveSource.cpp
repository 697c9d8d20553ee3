#include "restore/ArchiveSource.h"

#include "restore/FtpLocation.h"

#include "core/QuorinPaths.h"
#include "ftp/FtpClient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

} // namespace

std::unique_ptr<ArchiveSource> ArchiveSource::forKind(const QString &kind, const QString &location,
                                                      SourceContext &context)
{
    if (kind == QLatin1String("ftp"))
        return std::make_unique<FtpSource>(location, context);
    return std::make_unique<LocalSource>(kind == QLatin1String("removable"), location, context);
}

} // namespace quorin::restore
