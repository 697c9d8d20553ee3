#pragma once
// One backup run of one job, from "backupstarted" to "backupdone".
//
// The run works on a single thread. The archive writer raises its events on that thread and
// lets the event queue run while it works, so "abortbackup", "probretry" and "probcancel"
// arrive during the archive, during the test of the archive and during the waits.
//
// Where the run keeps the archive safe:
//  - its stamp is a second no earlier run of the job has taken, so it never replaces another
//    run's stamped archive or catalog;
//  - the new archive is written under a staging name beside the final one and takes the
//    final name only once it is known good (written, and tested when the job verifies),
//    flushed to disk first. The set is exactly the parts the run wrote; it takes the previous
//    set's names so that one whole set is readable at every moment (ArchiveParts::replace),
//    a folder set's catalog pointing at it under its staging name until then, and parts of
//    the previous set beyond the new one go by exact name;
//  - an archive spanned over exchanged media takes its final names as each medium is full;
//    the previous archive on the medium stays until the new one needs its room, and a run
//    that fails after that says that the medium holds no backup;
//  - an archive that failed, was aborted or failed its test is deleted, and the previous
//    one stays. A file that cannot be read, or a folder whose contents cannot be, leaves the
//    archive of the others, which is kept (the run still fails, and its reason says which
//    files are missing and that the others are in the backup);
//  - a catalog is saved only with the archive it finds; an archive that replaced another of
//    its name in a folder or on an FTP server takes that one's catalogs with it;
//  - a differential or incremental run that finds no changed file writes no archive and
//    no catalog, and succeeds;
//  - the catalog is saved before any archive attribute is cleared (with the values read when
//    each file went into the archive); a failure to clear is a warning;
//  - no archive is written in the clear for a job that asks for encryption without a password;
//  - what runs of the job that were killed left in its folder is finished or removed;
//  - old versions are deleted only after a successful run, never the set just written.

#include "engine/ArchivePlacement.h"
#include "engine/ArchiveTester.h"
#include "engine/ArchiveTransfer.h"
#include "engine/RunContext.h"
#include "engine/ShadowCopy.h"
#include "engine/cArchiveState.h"
#include "engine/cFileList.h"
#include "engine/frmTimer.h"
#include "engine/OldVersions.h"
#include "engine/ZipSettings.h"

#include "zip/ZipExclusions.h"
#include "zip/ZipResult.h"
#include "zip/ZipWriter.h"

#include "core/Clock.h"
#include "core/LocalTime.h"
#include "core/SelectionEntry.h"
#include "core/ValueCodes.h"
#include "job/cBackupJob.h"
#include "job/cBackupReport.h"
#include "catalog/cCatalog.h"
#include "job/cJobSchedule.h"
#include "job/cProgramSettings.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTemporaryFile>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quorin::engine {

// A file name in a report line, written as the catalog writes it: a line break cannot split
// the line and bytes that are not UTF-8 show as "\xHH".
QString reportName(const QString &path);

class cQuorinBackup : public QObject, public zip::ZipWriterEvents, public RunContext
{
    Q_OBJECT

public:
    // The parts of a run that tests and the later destinations replace. Empty members get
    // the defaults: real time, no shadow copy, the FTP and CD/DVD transfer, the archive module's
    // test, the file system's free space for spanned media.
    struct Services
    {
        std::shared_ptr<Clock> clock;
        std::shared_ptr<ShadowCopy> shadowCopy;
        std::shared_ptr<ArchiveTransfer> transfer;
        std::shared_ptr<ArchiveTester> tester;
        std::function<std::int64_t(const QString &folder)> mediumFreeSpace;
    };

    explicit cQuorinBackup(Services services = {});
    ~cQuorinBackup() override;

    // Runs the job of the entry (replaced by the entry as stored now) and returns its result.
    // One run per object.
    ResultCode Backup(cJobSchedule &poSchedule);
    // The abort request; true also stops an archive write or test under way.
    void setAbort(bool value);
    bool Abort() const { return m_bAbort; }
    // Always false (kept for the callers that ask).
    bool BackupRunning() const;

    // The destination-problem wait: begin, send "destprob", wait.
    void pBeginDestinationWait();
    void pWaitForDestinationAnswer();

    void pSendIpcMessage(const QString &text);
    // Joins the two 32-bit halves of a 64-bit size, each read as unsigned.
    static double pSizeToDouble(std::int32_t high, std::int32_t low);

    // ---- RunContext ----
    const QString &jobName() const override { return m_run.jobName; }
    void sendMessage(const QString &text) override { pSendIpcMessage(text); }
    bool askDestination(const QStringList &fieldsAfterJob) override;
    void reportLine(const QString &text) override;
    Clock &clock() override { return *m_services.clock; }

    // ---- archive writer events ----
    void fileLookedAt(std::size_t input, const QString &sourcePath,
                      const struct stat &info) override;
    void preprocessingFile(std::size_t input, QString &entryName, const QString &sourcePath,
                           bool &excluded) override;
    bool keepsEntryNames() const override { return true; }
    void fileStatus(const zip::ZipFileStatus &status) override;
    void globalStatus(const zip::ZipGlobalStatus &status) override;
    bool insertDisk(int diskNumber) override;
    void replacingFile(std::size_t input, const QString &entryName,
                       const QString &sourcePath) override;
    void skippingFile(std::size_t input, const QString &sourcePath, zip::SkipReason reason,
                      const QString &text) override;
    void warning(std::size_t input, const QString &entryName, zip::ZipWarning code,
                 const QString &text) override;
    void idle() override;

private:
    friend struct EngineTestAccess;

    // A file announced to the archive writer, in the order of the announcements: what its look
    // found, for its catalog line and its archive record once it is in. 32 bytes a file: its
    // path is the one in the writer's list, found by its input; the original path of a
    // snapshot's copy is made again from it when needed. The rest of the stamp (AnnouncedStamp)
    // is kept only for a file whose archive bit is set: one whose bit is clear has a record of
    // these very values.
    struct Announced
    {
        enum class State : std::uint8_t { Announced, Written };
        static constexpr std::uint32_t NoStamp = 0xFFFFFFFF;

        std::int64_t size = 0;
        std::int64_t mtimeNs = 0;
        std::uint32_t input = 0;       // its place in the writer's list, which holds its path
        std::uint32_t stamp = NoStamp; // in RunState::announcedStamps; NoStamp: none kept
        std::uint32_t device = 0;      // with a stamp: in RunState::devices
        std::int16_t attributes = -1;  // recorded in the catalog; -1: not examined
        bool examined = false;         // the file could be looked at: size and mtimeNs hold
        State state = State::Announced;
    };
    struct AnnouncedStamp
    {
        std::int64_t inode = 0;
        std::int64_t ctimeNs = 0;
    };

    // Everything one run works on, from its start to its last-run record. The job is the
    // schedule entry's job, copied once when the run starts and stamped with the run's moment.
    struct RunState : PlacedArchive
    {
        cBackupJob job;
        QString jobName;
        std::unique_ptr<cBackupReport> report;
        std::unique_ptr<cCatalog> catalog;
        QString catalogName;
        std::unique_ptr<QTemporaryFile> catalogSpool; // catalog lines until the archive is kept
        QString lastRunError;
        // The report's ERROR lines of this run, without their prefix: the last-run reason.
        QStringList errorLines;

        // The shadow copy: whether the files are read through it, and where each volume's copy is.
        bool useShadowCopy = false;
        QStringList shadowDrives;
        QStringList shadowDevices;

        // The archive writer and what it reads the files' attribute bits from.
        bool resetArchiveBit = false;
        std::unique_ptr<cArchiveState> archiveState;
        std::unique_ptr<cFileList> fileList; // reads archiveState
        std::unique_ptr<zip::ZipWriter> zip;
        bool testing = false;  // the archive's test is under way
        double bytesTotal = 0; // of the write or the test under way, 0 until its first report

        // This run's archive: PlacedArchive.
        bool archiveWritten = false;
        // Files skipped for a reason other than a filter, and folders whose contents the
        // walk could not read, in the order the report tells them.
        struct Skip
        {
            QString path;
            QString why; // the report's reason, in brackets
            bool folder = false;
        };
        std::vector<Skip> realSkips;
        bool archiveKept = false; // the new set was kept: written, verified, transferred
        // Files passed over because they have not changed since the last backup (no archive
        // attribute): counted on one report line, not listed.
        std::uint64_t unchangedSkips = 0;
        // A differential or incremental run that found no changed file: no archive is written
        // and the run succeeds.
        bool nothingChanged = false;

        // Every file announced to the archive writer, in order; the writer tells of the files
        // in this order too, after the last announcement. Those before `written` are passed.
        // A file listed twice has a record for each of its inputs, and the writer tells which
        // stands.
        std::vector<Announced> announced;
        std::size_t written = 0;
        std::vector<AnnouncedStamp> announcedStamps;
        std::vector<std::int64_t> devices; // the devices of the announced files' stamps
        // What the archive writer's look at the file it announces next found.
        static constexpr std::size_t NoInput = ~std::size_t{0};
        std::size_t lookedInput = NoInput; // the input it is about
        struct stat lookedInfo
        {
        };
        // The file the archive writer announced last, with its attribute bits, so its test for
        // required attributes that follows at once needs no second look at the file.
        QString lastExaminedPath;
        int lastExaminedAttributes = -1;
        // Catalog lines made but not yet in the spool, and the stamp of the second they were
        // made in.
        QByteArray catalogLines;
        LocalTime::Fields catalogStampTime;
        char catalogStamp[12] = {};
        // The native bytes of the path examined last (a buffer used again for every file).
        QByteArray nativePath;
        // With a snapshot: the exclusions, matched against the original path of each file (the
        // archive writer sees the snapshot's path).
        zip::ZipExclusions originalExclusions;
    };

    // How the run ends once the archive is written (or not) and tested.
    struct Outcome
    {
        ResultCode result = ResultCode::Failed;
        bool kept = false;
    };

    ResultCode pBackupNow(cJobSchedule &poSchedule);
    // What keeps a job from running as stored: a password this user's key cannot read (it is
    // never run unencrypted) and stored values out of range. Empty for a sound job.
    static QStringList pStoredJobProblems(const cJobSchedule &entry);
    // Writes a report that names the problems and gives the run's failed result.
    ResultCode pRefuseJob(const QStringList &problems);
    // The exit part of every run: the last-run record, stored, and "change".
    void pRecordLastRun(cJobSchedule &poSchedule, ResultCode result);
    QString pLastRunReason(ResultCode result) const;
    // Reports a folder job's missing folder; true when it is missing.
    bool pDestinationFolderMissing();
    QString pZipFailureText(zip::ZipResult zipResult) const;
    // After an error that ended the run: nothing of it stays half done.
    void pAbandonRun();

    // The run's stages, in the order pRunStages runs them.
    ResultCode pRunStages(cJobSchedule &poSchedule);
    void pStartShadowCopy();
    void pOpenArchiveState();
    zip::ZipWriterSettings pZipSettingsFromJob(const cProgramSettings &settings);
    void pStampRun(cJobSchedule &poSchedule, const QDateTime &started);
    void pPlanArchive(zip::ZipWriterSettings &zipSettings);
    void pOpenCatalogAndReport();
    void pRefuseWithoutPassword();
    void pApplyExclusions(const cProgramSettings &settings, zip::ZipWriterSettings &zipSettings);
    void pListFiles(const zip::ZipWriterSettings &zipSettings, const QDateTime &started);
    void pDecideUnchangedInTheWalk(const zip::ZipWriterSettings &zipSettings);
    // A folder of the current entry that the walk could not read: a skipped file of the run.
    void pSkipUnreadableFolder(const cFileList::UnreadableFolder &folder);
    zip::ZipResult pWriteArchive();
    void pEndShadowCopy();
    bool pVerifyArchive();
    Outcome pSettleOutcome(cJobSchedule &poSchedule, zip::ZipResult zipResult, bool verified);
    bool pKeepArchive(cJobSchedule &poSchedule);
    void pSaveCatalog(const QString &location);
    void pForgetReplacedSets();
    bool pNothingChanged() const;
    void pCloseRun(bool kept);
    void pClearArchiveBits();
    void pRetireOldVersions();
    // The sizes of the files in the archive writer's hands (0 where unknown), for placement.
    QList<std::int64_t> pPlannedFileBytes() const;

    void pProgress(const QString &text);
    void pReportEmptyLine();
    void pReportStatus(std::uint64_t files, std::uint64_t processed, std::uint64_t total);
    // One catalog line, in the spool before long: the file's (original) path, its size,
    // attribute bits and modification time.
    void WriteToCatalog(const QString &path, std::uint64_t size, int attributes,
                        std::int64_t modifiedNs);
    void pFlushCatalogLines();
    // The record of the writer's input a writer event tells of; nullptr when there is none.
    Announced *pAnnouncedFile(std::size_t input);
    std::uint32_t pDeviceIndex(std::int64_t device);
    void pCommitCatalogLines();
    QString pOriginalPath(const QString &sourcePath) const;
    // The catalog's stamp of the moment: "yyMMddhhmmss".
    QByteArrayView pCatalogStamp();
    QString pDriveText() const;
    void pReportHandlerError(const char *procedure, const QString &error);
    // One line for the files the method left out as unchanged, when the job lists skipped files.
    void pReportUnchangedSkips();

    Services m_services;
    frmTimer *m_oTimer = nullptr; // child of this object
    QList<cGlobalExclude> m_colGlobalExcludes;

    // Set while no run is under way too: the main window's answers and abort request.
    bool m_bAbort = false;
    bool m_bWaitingForAnswer = false;
    bool m_bRetryAnswer = false;

    RunState m_run;
    // Places m_run's archive.
    ArchivePlacement m_placement;
};

} // namespace quorin::engine
