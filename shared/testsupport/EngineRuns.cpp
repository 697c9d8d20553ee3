/*
 * Test helpers that build and store backup jobs, run the engine as a child process under a
 * deadline, test archives with the 7zz command, set file times and make repeatable data. runEngine
 * keeps the test's own event loop turning while it waits. After the engine ends it keeps
 * processing events a little longer, then returns the exit code and the error output.
 */
#include "testsupport/EngineRuns.h"

#include "testsupport/FtpTestServer.h"
#include "testsupport/MainWindowStub.h"
#include "testsupport/TempTree.h"

#include "core/LaunchToken.h"
#include "job/cJobStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>

namespace quorin::test {

cBackupJob folderJob(const QString &name, const QString &source, const QString &destination,
                     BackupMethod method)
{
    cBackupJob job;
    job.setJobName(name);
    job.setDestinationKind(DestinationKind::Folder);
    job.setDestinationPath(destination);
    job.setMethod(method);
    job.setShadowCopy(0);
    job.setCompressionLevel(CompressionLevel::Normal);
    cFileSelection selection;
    selection.AddInclude(source + QStringLiteral("/* /SUBDIR"));
    job.setFileSelection(selection);
    return job;
}

cBackupJob ftpJob(const QString &name, const QString &source, const FtpTestServer &server,
                  const QString &folder)
{
    // The job starts as a folder job with no destination and is then switched to the FTP server.
    cBackupJob job = folderJob(name, source, QString());
    job.setDestinationKind(DestinationKind::FtpServer);
    job.setDestinationPath(QString());
    job.setSplitCode(SplitCode::AvailableSpace);
    job.setFTPHost(server.host());
    job.setFTPPortNum(server.portText()); // above 32767: the kernel's ports for listeners
    job.setFTPUserID(server.user());
    job.setFTPPassword(server.password());
    job.setFTPFolder(folder);
    return job;
}

void storeJob(const cBackupJob &job)
{
    cJobStore store;
    // An existing schedule of that name keeps its other settings and only its job is replaced; a
    // new name starts from a default schedule.
    auto entry = store.GetSchedule(job.JobName(), true).value_or(cJobSchedule());
    entry.setJob(job);
    store.SaveSchedule(entry, true);
}

cJobSchedule storedEntry(const QString &name)
{
    auto entry = cJobStore().GetSchedule(name, true);
    // A missing job records a test failure but still returns a default schedule, so the caller can
    // go on.
    if (!entry)
        ADD_FAILURE() << "no stored job " << name.toStdString();
    return entry.value_or(cJobSchedule());
}

QString enginePath()
{
    return QStringLiteral(QORBACKUP_PATH);
}

QStringList launchArguments(const QString &jobName)
{
    return {LaunchToken::value() + QLatin1Char('*') + jobName};
}

EngineResult runEngine(const QStringList &arguments, MainWindowStub &,
                       const QProcessEnvironment &extra, std::chrono::milliseconds timeout,
                       const std::function<void()> &childSetup)
{
    QProcess process;
    // The extra entries are inserted after the system ones, so a name present in both takes the
    // extra value.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(extra);
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    if (childSetup)
        process.setChildProcessModifier(childSetup);
    QElapsedTimer elapsed;
    elapsed.start();
    process.start(enginePath(), arguments);
    EngineResult result;
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << "qorBackup did not start";
        return result;
    }
    QDeadlineTimer deadline(timeout);
    // Events are processed for up to 10 ms, then the process gets 5 ms to end, so messages and the
    // exit are both picked up while waiting.
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        process.waitForFinished(5);
    }
    // On timeout the engine is killed and the result keeps finished false and exit code -1.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        ADD_FAILURE() << "qorBackup did not end in time";
        return result;
    }
    // Messages sent right before the end may still sit in the socket.
    QDeadlineTimer drain(150);
    while (!drain.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    result.finished = true;
    result.exitCode = process.exitCode();
    result.errorOutput = process.readAllStandardError();
    std::fwrite(result.errorOutput.constData(), 1, size_t(result.errorOutput.size()), stderr);
    result.elapsedMs = elapsed.elapsed();
    return result;
}

bool sevenZipTests(const QString &archivePath, const QString &password)
{
    QProcess sevenZip;
    sevenZip.setProcessChannelMode(QProcess::MergedChannels);
    sevenZip.start(QStringLiteral("7zz"),
                   {QStringLiteral("t"), QStringLiteral("-p") + password, archivePath});
    // A 7-Zip run longer than 60 seconds returns false without recording its output.
    if (!sevenZip.waitForFinished(60000))
        return false;
    const QByteArray output = sevenZip.readAll();
    if (sevenZip.exitCode() != 0)
        ADD_FAILURE() << output.toStdString();
    return sevenZip.exitStatus() == QProcess::NormalExit && sevenZip.exitCode() == 0;
}

void setModified(const QString &path, const QDateTime &time)
{
    struct timespec times[2];
    const qint64 ms = time.toMSecsSinceEpoch();
    // Seconds are rounded down even before the epoch: ms = -1 gives tv_sec -1 and tv_nsec
    // 999000000; ms = 1500 gives 1 and 500000000.
    times[0].tv_sec = times[1].tv_sec =
        static_cast<time_t>(ms >= 0 ? ms / 1000 : -((999 - ms) / 1000));
    times[0].tv_nsec = times[1].tv_nsec =
        static_cast<long>((ms - static_cast<qint64>(times[0].tv_sec) * 1000) * 1'000'000);
    // Flags 0 follows a symbolic link, and both the access and the modification time are set.
    if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) != 0)
        ADD_FAILURE() << "cannot set the time of " << path.toStdString();
}

QString fileAt(const TempTree &tree, const QString &relative, const QByteArray &contents,
               const QDateTime &time)
{
    const QString path = tree.file(relative, contents);
    setModified(path, time);
    return path;
}

void waitForNextSecond()
{
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    // Polling every 10 ms returns at most about 10 ms after the second changes.
    while (QDateTime::currentSecsSinceEpoch() == second)
        QThread::msleep(10);
}

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

} // namespace quorin::test
