#pragma once
// The definition of one backup job: what, where, how, and the report options.
//
// A value type: a copy obtained from cJobStore changes nothing stored until it is handed back
// to cJobStore::SaveSchedule. Passwords are held here in clear; the store keeps them protected.
//
// A stored password that this user's key cannot read (the key file is missing, replaced or
// not a regular file, or the stored text is damaged) comes back empty with its flag set
// (PasswordUnreadable, FTPPasswordUnreadable) and the reason in UnreadablePasswordReason.
// The flag stays until a new password is set; a save while it is set keeps the stored text,
// so bringing the key file back makes the password readable again. The engine refuses to run
// such a job.
//
// Derived, read-only texts (the engine, the catalog library and retention rely on them). Each
// of ArchiveFolder, ArchiveFileName, ArchiveMatchText and FTPRemoteFileName comes in two forms:
// with the program settings from the caller (never opens the database, never throws: for the
// windows, which call them on every refresh), and without (loads the settings from the job
// store; throws JobStoreError; for the engine).
//  - TimeStampFormat(): "yyyyMMddhhmmss" (a QDateTime format; 14 characters, the same length
//    as the stamps it writes, so stamps compare correctly as text).
//  - TimeStamp(): the run's stamp, BackupDate() + BackupTime() ("yyyymmdd" + "hhmmss"), which is
//    the run's date and time written in TimeStampFormat().
//  - ArchiveFileName(): ArchiveFolder() joined with
//        "<JobName>.<TimeStamp>.<WORD>.<ext>"  when the archive keeps old versions
//                                              (TimeStampMode 1..3) or the job is incremental,
//        "<JobName>.<WORD>.<ext>"               otherwise (each run replaces the last archive),
//    WORD being "COPY", "FULL", "DIFF" or "INCR" (MethodWord()), ext "run" for a self-restoring
//    archive and "zip" for every other. Split parts share the path before the last ".".
//  - ArchiveFolder(): folder job and removable disk: DestinationPath(); FTP and CD/DVD: a local
//    staging folder, the program settings' TempLocation when it is set, else the data folder's
//    "staging" folder. An existing TempLocation that other users may write to (or that is not
//    this user's) is not used itself: the staging folder is "quorin-staging-<user id>" inside it,
//    which the engine keeps private. Join file names to it with QDir::filePath.
//  - ArchiveMatchText(): ArchiveFolder() + "/" + JobName + ".": every archive path of this job
//    contains it; another job's archive contains it only if that job's destination lies in a
//    folder whose name starts with "<JobName>." inside this job's folder.
//  - FTPRemoteFileName(): the file name part of ArchiveFileName().
//  - CDFolderName(): the job name (the folder on the disc that receives the archive).
//  - Encrypted(): EncryptionMethod() is not None and there is a password (also one that cannot
//    be read: such a job is never taken for an unencrypted one).
//  - SplitBytes(): part size in bytes for SplitCode 1..11; 0 for 0 and 20 (see the .cpp).
//
// Nothing else here throws.

#include "job/cFileSelection.h"

#include "core/ValueCodes.h"

#include <QString>

#include <cstdint>

namespace quorin {

class cProgramSettings;

class cBackupJob
{
public:
    // The archive module refuses parts smaller than this.
    static constexpr std::int64_t MinimumSplitBytes = 65536;

    // A new job with the library's initial values.
    cBackupJob();

    const QString &JobName() const { return m_jobName; }
    void setJobName(const QString &v) { m_jobName = v; }
    const QString &JobDescription() const { return m_jobDescription; }
    void setJobDescription(const QString &v) { m_jobDescription = v; }
    ::quorin::DestinationKind DestinationKind() const { return m_destinationKind; }
    void setDestinationKind(::quorin::DestinationKind v) { m_destinationKind = v; }
    BackupMethod Method() const { return m_method; }
    void setMethod(BackupMethod v) { m_method = v; }

    const cFileSelection &FileSelection() const { return m_fileSelection; }
    cFileSelection &FileSelection() { return m_fileSelection; }
    void setFileSelection(const cFileSelection &v) { m_fileSelection = v; }

    std::uint8_t VerifyBackup() const { return m_verifyBackup; }
    void setVerifyBackup(std::uint8_t v) { m_verifyBackup = v; }
    std::uint8_t SelfRestore() const { return m_selfRestore; }
    void setSelfRestore(std::uint8_t v) { m_selfRestore = v; }
    ::quorin::CompressionLevel CompressionLevel() const { return m_compressionLevel; }
    void setCompressionLevel(::quorin::CompressionLevel v) { m_compressionLevel = v; }
    ::quorin::SplitCode SplitCode() const { return m_splitCode; }
    void setSplitCode(::quorin::SplitCode v) { m_splitCode = v; }
    const QString &SplitOtherSize() const { return m_splitOtherSize; }
    void setSplitOtherSize(const QString &v) { m_splitOtherSize = v; }
    SplitMetric SplitOtherMetric() const { return m_splitOtherMetric; }
    void setSplitOtherMetric(SplitMetric v) { m_splitOtherMetric = v; }
    ::quorin::TimeStampMode TimeStampMode() const { return m_timeStampMode; }
    void setTimeStampMode(::quorin::TimeStampMode v) { m_timeStampMode = v; }
    std::uint8_t KeepVersions() const { return m_keepVersions; }
    void setKeepVersions(std::uint8_t v) { m_keepVersions = v; }
    std::uint8_t KeepDays() const { return m_keepDays; }
    void setKeepDays(std::uint8_t v) { m_keepDays = v; }

    const QString &FTPHost() const { return m_ftpHost; }
    void setFTPHost(const QString &v) { m_ftpHost = v; }
    const QString &FTPPortNum() const { return m_ftpPortNum; }
    void setFTPPortNum(const QString &v) { m_ftpPortNum = v; }
    const QString &FTPUserID() const { return m_ftpUserID; }
    void setFTPUserID(const QString &v) { m_ftpUserID = v; }
    const QString &FTPPassword() const { return m_ftpPassword; }
    void setFTPPassword(const QString &v)
    {
        m_ftpPassword = v;
        m_ftpPasswordUnreadable = false;
    }
    const QString &FTPFolder() const { return m_ftpFolder; }
    void setFTPFolder(const QString &v) { m_ftpFolder = v; }

    std::uint8_t RptListBackup() const { return m_rptListBackup; }
    void setRptListBackup(std::uint8_t v) { m_rptListBackup = v; }
    std::uint8_t RptListNotBackup() const { return m_rptListNotBackup; }
    void setRptListNotBackup(std::uint8_t v) { m_rptListNotBackup = v; }
    std::uint8_t RptError() const { return m_rptError; }
    void setRptError(std::uint8_t v) { m_rptError = v; }
    std::uint8_t RptWarning() const { return m_rptWarning; }
    void setRptWarning(std::uint8_t v) { m_rptWarning = v; }
    std::uint8_t RptSummary() const { return m_rptSummary; }
    void setRptSummary(std::uint8_t v) { m_rptSummary = v; }
    std::uint8_t ShadowCopy() const { return m_shadowCopy; }
    void setShadowCopy(std::uint8_t v) { m_shadowCopy = v; }

    // "yyyymmdd" and "hhmmss" of the current run; set by the engine at the start of a run.
    const QString &BackupDate() const { return m_backupDate; }
    void setBackupDate(const QString &v) { m_backupDate = v; }
    const QString &BackupTime() const { return m_backupTime; }
    void setBackupTime(const QString &v) { m_backupTime = v; }

    ::quorin::EncryptionMethod EncryptionMethod() const { return m_encryptionMethod; }
    void setEncryptionMethod(::quorin::EncryptionMethod v) { m_encryptionMethod = v; }
    const QString &Password() const { return m_password; }
    void setPassword(const QString &v)
    {
        m_password = v;
        m_passwordUnreadable = false;
    }

    // The stored password cannot be read (see above); set only by cJobStore.
    bool PasswordUnreadable() const { return m_passwordUnreadable; }
    bool FTPPasswordUnreadable() const { return m_ftpPasswordUnreadable; }
    bool HasUnreadablePassword() const { return m_passwordUnreadable || m_ftpPasswordUnreadable; }
    // Why, in a sentence for the user; empty when every password is readable.
    QString UnreadablePasswordReason() const
    {
        return HasUnreadablePassword() ? m_unreadableReason : QString();
    }

    const QString &CDBurnerDrive() const { return m_cdBurnerDrive; }
    void setCDBurnerDrive(const QString &v) { m_cdBurnerDrive = v; }
    // Flag texts: "1" on, "0" off.
    const QString &UsePacketWritingSoftware() const { return m_usePacketWritingSoftware; }
    void setUsePacketWritingSoftware(const QString &v) { m_usePacketWritingSoftware = v; }
    const QString &TestBeforeWritingCD() const { return m_testBeforeWritingCD; }
    void setTestBeforeWritingCD(const QString &v) { m_testBeforeWritingCD = v; }
    const QString &EraseCD() const { return m_eraseCD; }
    void setEraseCD(const QString &v) { m_eraseCD = v; }
    const QString &UseBURN() const { return m_useBURN; }
    void setUseBURN(const QString &v) { m_useBURN = v; }
    const QString &MultipleSessions() const { return m_multipleSessions; }
    void setMultipleSessions(const QString &v) { m_multipleSessions = v; }
    const QString &FinalizeCD() const { return m_finalizeCD; }
    void setFinalizeCD(const QString &v) { m_finalizeCD = v; }

    const QString &DestinationPath() const { return m_destinationPath; }
    void setDestinationPath(const QString &v) { m_destinationPath = v; }

    // ---- derived, read-only ----
    QString ArchiveMatchText(const cProgramSettings &settings) const;
    QString ArchiveMatchText() const;
    static QString TimeStampFormat();
    QString TimeStamp() const;
    QString ArchiveFolder(const cProgramSettings &settings) const;
    QString ArchiveFolder() const;
    QString FTPRemoteFileName(const cProgramSettings &settings) const;
    QString FTPRemoteFileName() const;
    bool Encrypted() const;
    QString CDFolderName() const;
    QString ArchiveFileName(const cProgramSettings &settings) const;
    QString ArchiveFileName() const;
    std::int64_t SplitBytes() const;

    // "COPY", "FULL", "DIFF" or "INCR" ("FULL" for a code outside 0..3).
    static QString MethodWord(BackupMethod method);
    QString MethodWord() const { return MethodWord(m_method); }
    // Whether this job's archive names carry the run's time stamp.
    bool UsesTimeStamp() const;
    // "run" for a self-restoring archive, else "zip".
    QString ArchiveExtension() const;
    // Part size in bytes for a split code and the user's own size; 0 for no split or spanning.
    static std::int64_t SplitBytesFor(::quorin::SplitCode code, const QString &otherSize,
                                      SplitMetric otherMetric);

    bool operator==(const cBackupJob &) const = default;

private:
    friend class cJobStore;
    void markPasswordsUnreadable(bool password, bool ftpPassword, const QString &reason)
    {
        m_passwordUnreadable = password;
        m_ftpPasswordUnreadable = ftpPassword;
        m_unreadableReason = reason;
    }

    QString m_jobName;
    QString m_jobDescription;
    ::quorin::DestinationKind m_destinationKind = ::quorin::DestinationKind::Folder;
    BackupMethod m_method = BackupMethod::Full;
    cFileSelection m_fileSelection;
    std::uint8_t m_verifyBackup = 0;
    std::uint8_t m_selfRestore = 0;
    ::quorin::CompressionLevel m_compressionLevel = ::quorin::CompressionLevel::MaximumPortable;
    ::quorin::SplitCode m_splitCode = ::quorin::SplitCode::None;
    QString m_splitOtherSize;
    SplitMetric m_splitOtherMetric = SplitMetric::MB;
    ::quorin::TimeStampMode m_timeStampMode = ::quorin::TimeStampMode::Off;
    std::uint8_t m_keepVersions = 3;
    std::uint8_t m_keepDays = 7;
    QString m_ftpHost;
    QString m_ftpPortNum;
    QString m_ftpUserID;
    QString m_ftpPassword;
    QString m_ftpFolder;
    std::uint8_t m_rptListBackup = 0;
    std::uint8_t m_rptListNotBackup = 1;
    std::uint8_t m_rptError = 1;
    std::uint8_t m_rptWarning = 1;
    std::uint8_t m_rptSummary = 1;
    std::uint8_t m_shadowCopy = 0;
    QString m_backupDate;
    QString m_backupTime;
    ::quorin::EncryptionMethod m_encryptionMethod = ::quorin::EncryptionMethod::None;
    QString m_password;
    QString m_cdBurnerDrive;
    QString m_usePacketWritingSoftware = QStringLiteral("0");
    QString m_testBeforeWritingCD = QStringLiteral("0");
    QString m_eraseCD = QStringLiteral("0");
    QString m_useBURN = QStringLiteral("1");
    QString m_multipleSessions = QStringLiteral("1");
    QString m_finalizeCD = QStringLiteral("0");
    QString m_destinationPath;
    bool m_passwordUnreadable = false;
    bool m_ftpPasswordUnreadable = false;
    QString m_unreadableReason;
};

} // namespace quorin
