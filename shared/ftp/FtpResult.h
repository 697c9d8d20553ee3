#pragma once
// The outcome of one FTP operation: a status the caller can act on and a readable text
// for logs and dialogs. The text never holds the account's password.

#include <QString>

namespace quorin {

enum class FtpStatus {
    Ok = 0,
    InvalidSettings = 1, // host, port, user or password unusable; nothing was sent
    InvalidPath = 2,     // a remote path that cannot be sent (control characters, "..", no name)
    CannotConnect = 3,   // no FTP server answered at host and port
    LoginRefused = 4,    // the server refused user name or password
    TimedOut = 5,        // the server stopped answering, or the transfer stalled
    RemoteFolderMissing = 6, // a remote folder does not exist or cannot be opened
    RemoteFileMissing = 7,   // the remote file does not exist
    TransferFailed = 8,      // the server refused or broke off the transfer
    SizeMismatch = 9,        // after an upload the server's size differs from the local size
    Aborted = 10,            // the caller's abort flag stopped the operation
    LocalFileError = 11,     // the local file cannot be read or written
};

struct FtpResult
{
    FtpStatus status = FtpStatus::Ok;
    QString text;

    bool ok() const { return status == FtpStatus::Ok; }
    static FtpResult success() { return {}; }
    static FtpResult failure(FtpStatus status, const QString &text) { return {status, text}; }
};

} // namespace quorin
