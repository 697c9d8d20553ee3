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

// The reason stored beside "Failed" for a run that left files out: how many (a folder whose
// contents could not be read counts as one), the first of them and why (the report's reason,
// in brackets). When the new set was kept (written, verified when the job verifies, transferred
// when it has a transfer) it ends with OtherFilesInBackup; otherwise it follows the failure that
// ended the run. The status and the message of both are the same: isIncompleteBackup tells them
// apart.
inline const QString OtherFilesInBackup = QStringLiteral("The other files are in the backup.");

inline QString notBackedUpReason(qsizetype count, const QString &first, const QString &why,
                                 bool setKept)
{
    const QString text = count == 1
                             ? QStringLiteral("1 file was not backed up: %1 %2.").arg(first, why)
                             : QStringLiteral("%1 files were not backed up; the first: %2 %3.")
                                   .arg(QString::number(count), first, why);
    return setKept ? text + QLatin1Char(' ') + OtherFilesInBackup : text;
}

// True for the reason of a run whose set was kept though files were left out: it begins with
// the count of those files (a reason led by a failure never does) and ends with
// OtherFilesInBackup.
inline bool isIncompleteBackup(const QString &reason)
{
    qsizetype digits = 0;
    while (digits < reason.size() && reason[digits] >= QLatin1Char('0') &&
           reason[digits] <= QLatin1Char('9'))
        ++digits;
    const QStringView rest = QStringView(reason).mid(digits);
    return digits > 0 &&
           (rest.startsWith(u" file was not backed up: ") ||
            rest.startsWith(u" files were not backed up; the first: ")) &&
           reason.endsWith(QLatin1Char(' ') + OtherFilesInBackup);
}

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
