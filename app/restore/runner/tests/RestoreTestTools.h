#pragma once
// Helpers of the restore tests: a scripted owner of the runner, backups by the real engine,
// the files of a folder, orders for a set.

#include "restore/runner/RestoreOrders.h"
#include "restore/runner/cQuorinRestore.h"
#include "restore/runner/cQuorinRestoreEvents.h"

#include "core/ValueCodes.h"
#include "testsupport/QtPrinters.h"

#include <QByteArray>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <mutex>

namespace quorin {
class cBackupJob;
}

namespace quorin::test {

// Answers the runner's questions as the test says and records each one ("source:<archive>",
// "media:<disk>", "notready:<drive>", "password:<wrong 0|1>", "replace:<target>",
// "operation:<text>"). Safe to call from the runner's thread.
class ScriptedRestoreEvents : public restore::cQuorinRestoreEvents
{
public:
    std::function<bool(const QString &archive)> sourceProblem = [](const QString &) {
        return false;
    };
    std::function<bool(int disk, const QString &archive)> insertMedia = [](int, const QString &) {
        return false;
    };
    std::function<bool(const QString &drive)> driveNotReady = [](const QString &) {
        return false;
    };
    // Given in order, one per question; none left: no password.
    QStringList passwords;
    std::function<bool(const restore::ReplacingFileInfo &)> replacing =
        [](const restore::ReplacingFileInfo &) {
            return true;
        };
    // Each progress report (files and bytes of the run so far).
    std::function<void(qint64 files, double bytes)> onProgress;
    // Each report of a download's bytes.
    std::function<void(qint64 done)> onTransfer;

    bool SourceProblem(const QString &jobName, const QString &archivePath) override;
    void RestoreStatusSimple(const QString &jobName, qint64 filesProcessed, double bytesProcessed,
                             double bytesOutput, double bytesTotal) override;
    bool InsertMediaForRestore(const QString &jobName, const QString &archivePath,
                               int diskNumber) override;
    bool DriveNotReady(const QString &jobName, const QString &driveText) override;
    std::optional<QString> InvalidPassword(const QString &backupFileName,
                                           bool previousWasWrong) override;
    bool ReplacingFile(const restore::ReplacingFileInfo &file) override;
    void RestoreOperation(const QString &text) override;
    void TransferProgress(qint64 done, qint64 total) override;

    QStringList asked() const;
    qint64 lastFiles() const;
    double lastBytes() const;

private:
    void note(const QString &text);
    mutable std::mutex m_lock;
    QStringList m_asked;
    qint64 m_lastFiles = 0;
    double m_lastBytes = 0;
};

class MainWindowStub;

// Stores the job and runs it once with the real engine (after the wall clock turned to a new
// second, so that every run has its own catalog); returns the job's newest catalog. prepare
// sets up the stand-in main window (how it answers the engine's questions).
QString backUp(const cBackupJob &job, const QProcessEnvironment &extra = {},
               const std::function<void(MainWindowStub &)> &prepare = {});

// A closed, empty catalog of the job's run at the stamp ("yyyyMMddhhmmss") with the method;
// returns its name.
QString writeCatalog(const QString &job, const QString &stamp, BackupMethod method);
// A closed catalog of a run of the job (its kind and location) that lists the paths, written
// without a run of the engine; returns its name.
QString listingCatalog(const cBackupJob &job, const QStringList &paths);

// Makes the restore's FTP clients (the real ones) with these time limits in place of those of
// the set's location.
restore::cQuorinRestore::FtpClientFactory ftpClientsWithLimits(std::chrono::milliseconds connect,
                                                               std::chrono::milliseconds stall);

// The regular files below a folder, by their paths relative to it, with their contents.
QMap<QString, QByteArray> filesBelow(const QString &folder);
// Leftovers of interrupted writes below a folder (".part" names).
QStringList partFilesBelow(const QString &folder);

// The order of one set of a job with all its files (no filter), to the destination.
restore::cRestoreJob orderFor(const QString &jobName, const QString &catalog,
                              const restore::RestoreDestination &destination);

// The folder below an alternate folder that receives the files of an original folder.
QString alternateFor(const QString &alternateFolder, const QString &originalFolder);

} // namespace quorin::test
