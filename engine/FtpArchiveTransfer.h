#pragma once
// The FTP steps of a transfer: the connection test that decides whether the server is ready,
// and the upload of one part to the job's folder on the server, with its messages and report
// lines. The password goes to the FTP client only: no message, report line or error text
// carries it.

#include "engine/TransferDestination.h"

#include "ftp/FtpClient.h"
#include "job/cBackupJob.h"

#include <memory>

namespace quorin::engine {

class FtpArchiveTransfer final : public TransferDestination
{
public:
    FtpArchiveTransfer(std::unique_ptr<FtpClient> client, const cBackupJob &job);

    TransferFailure failureCode() const override { return TransferFailure::FtpServer; }
    QString driveText() const override { return {}; }
    bool isReady(RunContext &run) override;
    // An FTP server never runs short of room.
    std::optional<qint64> room(RunContext &) override { return std::nullopt; }
    bool transferPart(RunContext &run, const QString &localPath) override;

    // Where a local part goes: the job's folder followed by the remote file name (the archive
    // itself), or by the part's own name (the numbered parts of a split archive).
    QString remotePathFor(const QString &localPath) const;

private:
    std::unique_ptr<FtpClient> m_client;
    cBackupJob m_job;
};

} // namespace quorin::engine
