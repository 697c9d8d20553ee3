#pragma once
// Helpers of the tests that run the real engine: stored jobs, the engine process, archive
// checks with 7-Zip, file times, test data. The engine's own tests and the restore's round
// trips share them.

#include "job/cBackupJob.h"
#include "job/cJobSchedule.h"

#include <QByteArray>
#include <QDateTime>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace quorin::test {

class FtpTestServer;
class MainWindowStub;
class TempTree;

// A folder job over one folder ("<folder>/* /SUBDIR"), stored in the job store.
cBackupJob folderJob(const QString &name, const QString &source, const QString &destination,
                     BackupMethod method = BackupMethod::Full);
// The same job sending its sets to the test FTP server's folder (as FTP jobs are stored: split
// by the room available, no destination path), not stored.
cBackupJob ftpJob(const QString &name, const QString &source, const FtpTestServer &server,
                  const QString &folder = QString());
void storeJob(const cBackupJob &job);
cJobSchedule storedEntry(const QString &name);

struct EngineResult
{
    int exitCode = -1;
    bool finished = false;
    qint64 elapsedMs = 0;
    QByteArray errorOutput; // what the engine wrote to stderr (also passed on to the test's)
};

// Runs qorBackup with the given argument (the launch token and job name, usually) while the
// stub receives its messages. Extra environment entries are added to the current ones;
// childSetup runs in the engine's process before it starts (limits, signals).
EngineResult runEngine(const QStringList &arguments, MainWindowStub &stub,
                       const QProcessEnvironment &extra = {},
                       std::chrono::milliseconds timeout = std::chrono::seconds(60),
                       const std::function<void()> &childSetup = {});
// The qorBackup of this build.
QString enginePath();
// The usual argument: "<token>*<job name>".
QStringList launchArguments(const QString &jobName);

// "7zz t" on the archive: true when 7-Zip reads and tests every entry.
bool sevenZipTests(const QString &archivePath, const QString &password = {});

// Sets a file's modification time (TempTree::file sets it before its buffered bytes are
// written, so the write can move it again).
void setModified(const QString &path, const QDateTime &time);
// TempTree::file followed by setModified.
QString fileAt(const TempTree &tree, const QString &relative, const QByteArray &contents,
               const QDateTime &time);

// Waits until the wall clock is in a new second (archive and catalog names carry seconds).
void waitForNextSecond();

// Incompressible test data, the same for the same seed.
QByteArray randomBytes(qsizetype size, quint32 seed);

} // namespace quorin::test
