#pragma once
// What the suite needs of an FTP server: the backup engine uploads archives, the job
// editor's folder browser tests the login and walks the folders, and the restore side
// downloads stored archives. Every operation opens its own connection (passive mode),
// closes it before returning, and reports an FtpResult whose text never holds the
// password. Remote paths are texts relative to the server's root (see FtpRemotePath).
//
// Nothing here throws: every failure comes back as an FtpResult.

#include "ftp/FtpEntry.h"
#include "ftp/FtpResult.h"
#include "ftp/FtpSettings.h"

#include <QList>
#include <QString>

#include <atomic>
#include <functional>

namespace quorin {

// Progress and abort for one transfer. `progress` receives bytes done and bytes in all
// (-1 when the server did not say); setting `*abort` ends the transfer as Aborted within a
// tenth of a second, also while the client waits for the server to connect or to answer.
struct FtpTransferControl
{
    std::function<void(qint64 done, qint64 total)> progress;
    const std::atomic_bool *abort = nullptr;
};

class FtpClient
{
public:
    virtual ~FtpClient() = default;

    virtual void setSettings(const FtpSettings &settings) = 0;
    virtual const FtpSettings &settings() const = 0;

    // Connects and logs in. Ok, CannotConnect, LoginRefused or TimedOut (InvalidSettings
    // before any connection). `homeFolder`, when given, receives the folder the server puts
    // the user in after the login ("/" on most servers).
    virtual FtpResult testConnection(QString *homeFolder = nullptr) = 0;

    // The items of a remote folder (files, folders, links), MLSD where the server has it,
    // else LIST in Unix or DOS style. A folder that does not exist is RemoteFolderMissing.
    virtual FtpResult listFolder(const QString &remoteFolder, QList<FtpEntry> &entries) = 0;

    // Stores a local file under a remote path (replacing a file of that name; folders are
    // not created). Ok only when the server afterwards reports the local file's size for it.
    virtual FtpResult upload(const QString &localPath, const QString &remotePath,
                             const FtpTransferControl &control = {}) = 0;

    // Fetches a remote file into a local path. The bytes go to a temporary file next to it
    // that replaces the local path only after a complete transfer, so a failed download
    // leaves an earlier file of that name as it was.
    virtual FtpResult download(const QString &remotePath, const QString &localPath,
                               const FtpTransferControl &control = {}) = 0;

    // The server's size of a remote file in bytes. Setting `*abort` ends the query as Aborted.
    virtual FtpResult remoteFileSize(const QString &remotePath, qint64 &size,
                                     const std::atomic_bool *abort = nullptr) = 0;
};

} // namespace quorin
