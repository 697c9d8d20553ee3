/*
 * Test helpers for the restore runner. ScriptedRestoreEvents answers each runner callback through
 * a function or password list that the test fills in, and records one tagged line per question
 * under a single mutex. The test thread can therefore read what the runner's thread wrote. The
 * free functions cover the rest of a restore test: making sets with the real engine or by writing
 * catalogs directly, making FTP clients with fixed time limits, building one order for a catalog,
 * and reading back the files a restore left behind.
 */
#include "restore/runner/tests/RestoreTestTools.h"

#include "catalog/cCatalog.h"
#include "ftp/CurlFtpClient.h"
#include "job/cBackupJob.h"
#include "testsupport/EngineRuns.h"
#include "testsupport/MainWindowStub.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

namespace quorin::test {

void ScriptedRestoreEvents::note(const QString &text)
{
    // Every recorded line goes through this lock, and asked() reads the list under the same lock.
    std::lock_guard guard(m_lock);
    m_asked << text;
}

QStringList ScriptedRestoreEvents::asked() const
{
    std::lock_guard guard(m_lock);
    // Returns a copy taken under the lock, so the caller can walk it while the runner keeps
    // noting.
    return m_asked;
}

qint64 ScriptedRestoreEvents::lastFiles() const
{
    std::lock_guard guard(m_lock);
    return m_lastFiles;
}

double ScriptedRestoreEvents::lastBytes() const
{
    std::lock_guard guard(m_lock);
    return m_lastBytes;
}

bool ScriptedRestoreEvents::SourceProblem(const QString &, const QString &archivePath)
{
    // note releases the lock before the scripted function runs, so that function may call asked()
    // without deadlocking on the non-recursive std::mutex.
    note(QStringLiteral("source:") + archivePath);
    return sourceProblem(archivePath);
}

void ScriptedRestoreEvents::RestoreStatusSimple(const QString &, qint64 filesProcessed,
                                                double bytesProcessed, double, double)
{
    {
        // The counters are set in their own scope so the lock is released before onProgress runs;
        // a callback that reads lastFiles() would otherwise deadlock.
        std::lock_guard guard(m_lock);
        m_lastFiles = filesProcessed;
        m_lastBytes = bytesProcessed;
    }
    // onProgress is empty by default, and this check keeps an empty std::function from being
    // called.
    if (onProgress)
        onProgress(filesProcessed, bytesProcessed);
}

bool ScriptedRestoreEvents::InsertMediaForRestore(const QString &, const QString &archivePath,
                                                  int diskNumber)
{
    // Disk 2 is recorded as "media:2"; insertMedia takes the disk first and the archive second,
    // the reverse of this callback's arguments.
    note(QStringLiteral("media:%1").arg(diskNumber));
    return insertMedia(diskNumber, archivePath);
}

bool ScriptedRestoreEvents::DriveNotReady(const QString &, const QString &driveText)
{
    note(QStringLiteral("notready:") + driveText);
    return driveNotReady(driveText);
}

std::optional<QString> ScriptedRestoreEvents::InvalidPassword(const QString &,
                                                              bool previousWasWrong)
{
    // false is recorded as "password:0" and true as "password:1".
    note(QStringLiteral("password:%1").arg(previousWasWrong ? 1 : 0));
    // passwords is a public field that is read and consumed here under the lock; note has already
    // released it, so locking again does not deadlock.
    std::lock_guard guard(m_lock);
    if (passwords.isEmpty())
        return std::nullopt;
    // takeFirst removes each answer, so two answers serve two questions and a third question gets
    // std::nullopt.
    return passwords.takeFirst();
}

bool ScriptedRestoreEvents::ReplacingFile(const restore::ReplacingFileInfo &file)
{
    note(QStringLiteral("replace:") + file.targetPath);
    return replacing(file);
}

void ScriptedRestoreEvents::RestoreOperation(const QString &text)
{
    note(QStringLiteral("operation:") + text);
}

// total is ignored and transfers are not recorded in asked(), so comparisons of asked() do not
// depend on how many reports a download makes.
void ScriptedRestoreEvents::TransferProgress(qint64 done, qint64)
{
    if (onTransfer)
        onTransfer(done);
}

QString backUp(const cBackupJob &job, const QProcessEnvironment &extra,
               const std::function<void(MainWindowStub &)> &prepare)
{
    storeJob(job);
    waitForNextSecond();
    MainWindowStub mainWindow;
    // prepare runs before the engine starts, so the stub's answers are in place for its first
    // question.
    if (prepare)
        prepare(mainWindow);
    const EngineResult result = runEngine(launchArguments(job.JobName()), mainWindow, extra);
    EXPECT_TRUE(result.finished);
    // Exactly one backupdone message, for this job and ending in "|0", must have reached the stub;
    // otherwise the check fails but a catalog is still returned.
    EXPECT_EQ(mainWindow.messagesWith(QStringLiteral("backupdone")),
              QStringList{QStringLiteral("backupdone|%1|0").arg(job.JobName())});
    const QStringList catalogs = cCatalog().GetCatalogs(job.JobName());
    // Returns the last entry of GetCatalogs, or an empty string when the job has none.
    return catalogs.isEmpty() ? QString() : catalogs.last();
}

QString writeCatalog(const QString &job, const QString &stamp, BackupMethod method)
{
    cBackupJob backup;
    backup.setJobName(job);
    backup.setMethod(method);
    backup.setDestinationPath(QStringLiteral("/tmp"));
    // The stamp is split after its eighth character: "20260101120000" gives the date "20260101"
    // and the time "120000".
    backup.setBackupDate(stamp.left(8));
    backup.setBackupTime(stamp.mid(8));
    cCatalog catalog;
    catalog.CreateCatalog(backup);
    const QString name = catalog.CatalogName();
    catalog.Close();
    return name;
}

QString listingCatalog(const cBackupJob &job, const QStringList &paths)
{
    cCatalog catalog;
    catalog.CreateCatalog(job);
    catalog.WriteCatalogHeader(job);
    for (const QString &path : paths)
        catalog.WriteLine(cCatalog::MakeLine(QStringLiteral("260101120000"), path, 4, 0,
                                             QDateTime(QDate(2026, 1, 1), QTime(12, 0))));
    const QString name = catalog.CatalogName();
    catalog.Close();
    return name;
}

namespace {

// The real client, whose time limits stay the test's whatever settings it is given.
class LimitedFtpClient final : public FtpClient
{
public:
    LimitedFtpClient(std::chrono::milliseconds connect, std::chrono::milliseconds stall)
        : m_connect(connect), m_stall(stall)
    {}

    void setSettings(const FtpSettings &settings) override
    {
        // Only the two time limits are overwritten in the copy; every other setting still comes
        // from the caller.
        FtpSettings limited = settings;
        limited.connectTimeout = m_connect;
        limited.stallTimeout = m_stall;
        m_client.setSettings(limited);
    }
    // Returns the inner client's settings, which hold the fixed limits rather than those passed
    // in.
    const FtpSettings &settings() const override { return m_client.settings(); }
    FtpResult testConnection(QString *homeFolder) override
    {
        // Each remaining call is forwarded unchanged to the curl client.
        return m_client.testConnection(homeFolder);
    }
    FtpResult listFolder(const QString &remoteFolder, QList<FtpEntry> &entries) override
    {
        return m_client.listFolder(remoteFolder, entries);
    }
    FtpResult upload(const QString &localPath, const QString &remotePath,
                     const FtpTransferControl &control) override
    {
        return m_client.upload(localPath, remotePath, control);
    }
    FtpResult download(const QString &remotePath, const QString &localPath,
                       const FtpTransferControl &control) override
    {
        return m_client.download(remotePath, localPath, control);
    }
    FtpResult remoteFileSize(const QString &remotePath, qint64 &size,
                             const std::atomic_bool *abort) override
    {
        return m_client.remoteFileSize(remotePath, size, abort);
    }

private:
    std::chrono::milliseconds m_connect;
    std::chrono::milliseconds m_stall;
    CurlFtpClient m_client;
};

} // namespace

restore::cQuorinRestore::FtpClientFactory ftpClientsWithLimits(std::chrono::milliseconds connect,
                                                               std::chrono::milliseconds stall)
{
    // Each call of the factory builds a new client carrying the captured limits.
    return [connect, stall]() -> std::unique_ptr<FtpClient> {
        return std::make_unique<LimitedFtpClient>(connect, stall);
    };
}

QMap<QString, QByteArray> filesBelow(const QString &folder)
{
    QMap<QString, QByteArray> files;
    // Hidden and System include dot files and special entries; Subdirectories makes the walk
    // recursive.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        // Keys are relative to folder, so folder/sub/c.txt is stored as sub/c.txt, and trees
        // restored in different places compare equal. A file that cannot be opened fails the
        // check.
        files.insert(QDir(folder).relativeFilePath(path), file.readAll());
    }
    return files;
}

QStringList partFilesBelow(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Any file whose path ends in ".part" counts, at any depth.
        if (path.endsWith(QLatin1String(".part")))
            found << path;
    }
    return found;
}

restore::cRestoreJob orderFor(const QString &jobName, const QString &catalog,
                              const restore::RestoreDestination &destination)
{
    // Only this catalog is collected, with empty filters; an unreadable catalog fails the check,
    // but the order is still built.
    const restore::CollectedEntries collected = restore::CollectEntries({catalog}, {}, {});
    EXPECT_TRUE(collected.unreadable.isEmpty());
    const auto entries = restore::EntriesToRestore(collected.entries, restore::SetChoice::Custom);
    // Relies on MakeOrders returning at least one order for the catalog.
    return restore::MakeOrders(jobName, {catalog}, entries, destination).front();
}

QString alternateFor(const QString &alternateFolder, const QString &originalFolder)
{
    // mid(1) drops the leading slash of the cleaned absolute path, so the alternate folder /r with
    // the original /home/u/src gives /r/home/u/src.
    return QDir(alternateFolder).filePath(QDir::cleanPath(originalFolder).mid(1));
}

} // namespace quorin::test
