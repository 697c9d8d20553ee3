#pragma once
// What the restore runner (cQuorinRestore) reports and asks while it restores one set. Every
// method is called on the runner's thread, from inside cQuorinRestore::Restore; a question
// returns once the owner has its answer (the run answers "no" at once when it is stopped). The
// runner itself shows nothing.

#include <QDateTime>
#include <QString>

#include <optional>

namespace quorin::restore {

// A file to restore that already exists at its target.
struct ReplacingFileInfo
{
    QString originalPath; // where the file was backed up from ("/home/ann/a.txt")
    QString targetPath;   // the existing file the restore would replace
    qint64 existingSize = 0;
    QDateTime existingLastModified;
    qint64 archivedSize = 0;
    QDateTime archivedLastModified;
};

class cQuorinRestoreEvents
{
public:
    virtual ~cQuorinRestoreEvents() = default;

    // The set's archive cannot be opened (missing, unreadable, damaged); true to try again.
    virtual bool SourceProblem(const QString &jobName, const QString &archivePath) = 0;
    // Progress over the whole run: files and bytes of the sets before this one included;
    // bytesTotal is this set's alone.
    virtual void RestoreStatusSimple(const QString &jobName, qint64 filesProcessed,
                                     double bytesProcessed, double bytesOutput,
                                     double bytesTotal) = 0;
    // Another medium of a spanned set is needed: disk diskNumber (from 1; 0 the last one).
    // True once the user says it is in.
    virtual bool InsertMediaForRestore(const QString &jobName, const QString &archivePath,
                                       int diskNumber) = 0;
    // The medium the user inserted is not there yet ("Drive ... is not ready."); true to look
    // again.
    virtual bool DriveNotReady(const QString &jobName, const QString &driveText) = 0;
    // The archive's password, the first time or after a wrong one (previousWasWrong); nothing
    // when the user gives none.
    virtual std::optional<QString> InvalidPassword(const QString &backupFileName,
                                                   bool previousWasWrong) = 0;
    // Whether to replace an existing file.
    virtual bool ReplacingFile(const ReplacingFileInfo &file) = 0;
    // What the runner does besides unzipping ("Downloading backup file from FTP server").
    virtual void RestoreOperation(const QString &text) = 0;
    // Bytes of a download so far, of total (-1 when the server did not say).
    virtual void TransferProgress(qint64 done, qint64 total) = 0;
};

} // namespace quorin::restore
