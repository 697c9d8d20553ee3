#pragma once
// The restore runner: restores the chosen files of one backup set per call of Restore, from
// wherever the set's archive lies (ArchiveSource), to the original places, below an alternate
// folder or flat into one folder, and turns the outcome into a ResultCode. Everything that
// needs the user and the progress goes to the owner (cQuorinRestoreEvents); the runner shows
// nothing.
//
// The run makes one runner, calls InitRestore once and then Restore once per chosen set, all
// on one thread of its own; Abort may come from any thread.
//
// Restore never writes outside the place its order names, nor through a link: entry names that
// are absolute or hold "..", and folders on the way that are links are refused and count as
// failures, but for an original-place restore a link on the way that was there when the set's
// run planned, owned by root or the user, is followed (a linked Documents folder); link entries
// come back as links, folder entries give their mode and time; each file is
// written beside its target and takes its name only once it was read in full and checked, so an
// abort, a full disk or a wrong password leave an existing file as it was. Files the user chose
// not to replace count as restored.
//
// A place that holds the other kind does not fail the set: a folder where a file goes stays
// and the file is not restored; a file where a folder goes is replaced as an existing file is
// (ReplacingFile asks about it), once the first file below the folder was read in full, and
// left otherwise, with every file below it not restored. Both are named in NotRestored, for
// the whole run.
//
// Restore answers (ResultCode): Success; Aborted (Stop); ArchiveNotFound (the archive could not
// be found, downloaded or opened); DiskInsertAborted (the user did not give a medium); Failed (a
// catalog that cannot be read, an order that names no usable folder, an archive that is damaged
// or no regular file, a part missing where there is no one to ask, a file refused, damaged,
// left without its password or not written), with its reason in LastReason. A damaged archive
// or one that is no regular file is not offered again (SourceProblem): trying again cannot mend
// it. Nothing here throws.

#include "restore/runner/cQuorinRestoreEvents.h"
#include "restore/runner/cRestoreJob.h"

#include "core/ValueCodes.h"
#include "zip/ZipReader.h"
#include "zip/ZipResult.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <source_location>

namespace quorin {
class FtpClient;
}

namespace quorin::restore {

class cQuorinRestore
{
public:
    using FtpClientFactory = std::function<std::unique_ptr<FtpClient>()>;

    // newFtpClient makes the client of each download (the real one when empty).
    explicit cQuorinRestore(cQuorinRestoreEvents &events, FtpClientFactory newFtpClient = {});
    ~cQuorinRestore();
    cQuorinRestore(const cQuorinRestore &) = delete;
    cQuorinRestore &operator=(const cQuorinRestore &) = delete;

    // Sets the running totals of the run to zero.
    void InitRestore();
    ResultCode Restore(const cRestoreJob &order);
    // With true: stops the set being restored (Restore then answers Aborted) and every later one.
    void Abort(bool abort);
    bool Aborted() const { return m_abort.load(); }

    // Why the last Restore did not succeed; empty after a success. Never holds a password.
    QString LastError() const { return m_lastError; }
    // What the user is told after "Restore failed: " when the last Restore answered Failed
    // ("the disk is full", "part Docs.z02 of the backup file is missing"...), or after the
    // text of ArchiveNotFound where it has a reason ("The FTP server ftp.example.org did not
    // answer in time."); empty otherwise.
    QString LastReason() const { return m_lastReason; }
    // The reason of a run whose catalogs cannot be read.
    static QString UnreadableCatalog();
    // The last Restore stopped because the target disk is full.
    bool DiskFull() const { return m_diskFull; }

    // A file of the run (since InitRestore) that was not restored because its place holds the
    // other kind: its original path and why.
    struct NotRestoredFile
    {
        QString path;
        QString reason;
    };
    const QList<NotRestoredFile> &NotRestored() const { return m_notRestored; }
    // What the end of the run says of them ("/home/ann/y was not restored (the folder
    // /home/ann/y is in its place)", "2 files were not restored; the first: ..."); empty
    // when none.
    QString NotRestoredText() const;

private:
    class UnzipEvents;
    struct Totals
    {
        qint64 files = 0;
        double bytesProcessed = 0;
        double bytesOutput = 0;
    };

    ResultCode restoreFrom(const cRestoreJob &order, const QString &kind, const QString &location);
    ResultCode openArchive(zip::ZipReader &reader, const QString &path, UnzipEvents &events);
    ResultCode unzip(zip::ZipReader &reader, const cRestoreJob &order, UnzipEvents &events);
    // A part of the set was not there: refused by the user, or missing with no one to ask.
    ResultCode partNotGiven(const UnzipEvents &events, const QString &error);
    QString failureReason(zip::ZipResult result, const QString &error,
                          const UnzipEvents &events) const;
    static QString Damaged(const QString &archivePath);
    static QString NotARegularFile(const QString &error);
    // Keeps the error for LastError (and the reason for LastReason) and logs it under the
    // caller's name (a stop is not logged).
    ResultCode failed(ResultCode code, const QString &error, const QString &reason = {},
                      const std::source_location &where = std::source_location::current());
    static QString orderProblem(const cRestoreJob &order);
    QHash<QString, zip::ZipReader::FollowedLink>
    followableLinks(const QStringList &entryNames) const;

    cQuorinRestoreEvents &m_events;
    FtpClientFactory m_newFtpClient;
    std::atomic<bool> m_abort{false};
    std::mutex m_readerLock; // guards m_reader against Abort from another thread
    zip::ZipReader *m_reader = nullptr;
    Totals m_base;
    QString m_jobName;
    QString m_archivePath;
    QString m_lastError;
    QString m_lastReason;
    bool m_diskFull = false;
    QSet<QString> m_madeLinks; // links this run made (never followed by a later set)
    QList<NotRestoredFile> m_notRestored;
};

} // namespace quorin::restore
