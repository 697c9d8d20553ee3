#pragma once
// Texts a backup run stores as its last-run message and sends as progress.

#include "core/ValueCodes.h"

#include <QString>

namespace quorin::RunMessages {

inline const QString Successful = QStringLiteral("Successful");
inline const QString Failed = QStringLiteral("Failed");
inline const QString AbortedByUser = QStringLiteral("Aborted by user");
inline const QString InsertDiskAborted = QStringLiteral("Insert disk aborted");
inline const QString DriveDoesntExist = QStringLiteral("Drive doesn't exist");

// Progress texts ("curroperation"), in the order a run can send them.
inline const QString PreparingBackup = QStringLiteral("Preparing backup");
inline const QString CreatingBackupFile = QStringLiteral("Creating backup file in progress");
inline const QString BackupFileCreated = QStringLiteral("Backup file is created successfully");
inline const QString BackupAbortedByUser = QStringLiteral("Backup process is aborted by user");
inline const QString NoFileChanged = QStringLiteral("No file has changed since the last backup");
inline const QString BackupCreatedWithWarning =
    QStringLiteral("Backup file is created with warning or error");
inline const QString VerifyingBackupFile = QStringLiteral("Verifying backup file");
inline const QString BackupFileVerified = QStringLiteral("Backup file is verified successfully");
inline const QString VerifyError = QStringLiteral("Error during verifying backup file");

// The last-run status and message that belong to a run's result; Failed covers both a failed
// zip operation or transfer and, with its own description, an error that ended the run.
struct LastRunRecord
{
    LastRunStatus status;
    QString message;
};

inline LastRunRecord lastRunFor(ResultCode result, const QString &errorDescription = {})
{
    switch (result) {
    case ResultCode::Success:
        return {LastRunStatus::Success, Successful};
    case ResultCode::DriveMissing:
        return {LastRunStatus::Failure, DriveDoesntExist};
    case ResultCode::Aborted:
        return {LastRunStatus::Failure, AbortedByUser};
    case ResultCode::DiskInsertAborted:
        return {LastRunStatus::Failure, InsertDiskAborted};
    default:
        return {LastRunStatus::Failure, errorDescription.isEmpty() ? Failed : errorDescription};
    }
}

} // namespace quorin::RunMessages
