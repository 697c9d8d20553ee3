/*
 * Uploads archive parts to the job's FTP server through an FtpClient whose host, port, login and
 * password come from the job. isReady keeps the connection test's text as the not-ready reason;
 * transferPart sends a started message, then success or failure, with report lines that tell a
 * connection failure from a failed upload.
 */
#include "engine/FtpArchiveTransfer.h"

#include "core/Clock.h"
#include "engine/RunContext.h"

#include "ipc/IpcMessage.h"

#include <QFileInfo>

namespace quorin::engine {

namespace {

// A failure before the server took the file: no connection or no login.
bool isConnectionFailure(FtpStatus status)
{
    // Only these three statuses are reported as "Cannot connect"; every other failure is reported
    // as a failed transfer.
    return status == FtpStatus::CannotConnect || status == FtpStatus::LoginRefused ||
           status == FtpStatus::InvalidSettings;
}

} // namespace

FtpArchiveTransfer::FtpArchiveTransfer(std::unique_ptr<FtpClient> client, const cBackupJob &job)
    : m_client(std::move(client)), m_job(job)
{
    // Starts from the client's current settings, so every field other than these four keeps its
    // value.
    FtpSettings settings = m_client->settings();
    settings.host = job.FTPHost().trimmed();
    settings.port = job.FTPPortNum().trimmed();
    settings.user = job.FTPUserID();
    settings.password = job.FTPPassword();
    m_client->setSettings(settings);
}

bool FtpArchiveTransfer::isReady(RunContext &)
{
    // The client connects, logs in and disconnects again.
    const FtpResult result = m_client->testConnection();
    // simplified() folds the server's line breaks and runs of spaces into one line.
    m_notReadyReason = result.ok() ? QString() : result.text.simplified();
    return result.ok();
}

QString FtpArchiveTransfer::remotePathFor(const QString &localPath) const
{
    const QString name = QFileInfo(localPath).fileName();
    const QString archiveName = QFileInfo(m_job.ArchiveFileName()).fileName();
    // The folder is joined as it stands, with no separator added: folder "/bk/" and archive
    // "job.zip" send "x/job.zip" to "/bk/" plus the remote name, and "x/job.z01" to "/bk/job.z01".
    return m_job.FTPFolder() + (name == archiveName ? m_job.FTPRemoteFileName() : name);
}

bool FtpArchiveTransfer::transferPart(RunContext &run, const QString &localPath)
{
    run.sendMessage(IpcMessage::compose(IpcWords::FtpStarted, {run.jobName()}));
    FtpTransferControl control;
    // The upload runs on the run's thread: the main window's messages still get through.
    control.progress = [](qint64, qint64) {
        letEventsThrough();
    };
    const FtpResult result = m_client->upload(localPath, remotePathFor(localPath), control);
    if (result.ok()) {
        run.reportLine(QStringLiteral("Backup file ") + localPath +
                       QStringLiteral(" has been transferred to FTP server successfully."));
        run.sendMessage(IpcMessage::compose(IpcWords::FtpSuccess, {run.jobName()}));
        return true;
    }
    run.reportLine(isConnectionFailure(result.status)
                       ? QStringLiteral("ERROR: Cannot connect to FTP server.")
                       : QStringLiteral("ERROR: Transferring backup file to FTP server failed."));
    if (!result.text.isEmpty())
        run.reportLine(QStringLiteral("ERROR: ") + result.text.simplified());
    run.sendMessage(IpcMessage::compose(IpcWords::FtpFailed, {run.jobName()}));
    return false;
}

} // namespace quorin::engine
