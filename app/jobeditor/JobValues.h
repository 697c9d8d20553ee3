#pragma once
// The values of the job editor's and the wizard's pages and page dialogs, typed: one plain
// struct per page or dialog, with the field names of the job they stand for. Each page's widget
// fills its struct from its controls (values()) and shows one (setValues()), turning list
// positions into these codes itself. The seven together are the draft both windows edit;
// cBackupUI maps a stored job to a draft and back, and JobChecks judges one.

#include "core/ValueCodes.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

#include <array>

namespace quorin::jobeditor {

struct NameValues
{
    QString JobName;
    QString JobDescription;
    bool operator==(const NameValues &) const = default;
};

struct SourceValues
{
    QStringList lines;     // the selection, one entry per line (includes and " /EXCLUDE" lines)
    bool textView = false; // the lines are shown as text (else in the tree)
    bool operator==(const SourceValues &) const = default;
};

// frmSplit: a folder's or a CD/DVD's split settings.
struct SplitValues
{
    bool Split = false;                           // chkSplit
    bool AvailableSpace = false;                  // optSplitAvailSpace (else optSplitFixedSize)
    SplitCode size = SplitCode::Size1_2MB;        // cmbSplitSize: Size1_2MB .. Cd700, Other
    QString OtherSize;                            // txtOtherSize
    SplitMetric OtherMetric = SplitMetric::Bytes; // cmbSizeMetric
    bool operator==(const SplitValues &) const = default;
};

// frmAdvancedCD and the CD/DVD frame's own boxes.
struct CDValues
{
    bool EraseCD = false;
    bool FinalizeCD = false;
    bool MultipleSessions = false;
    bool UseBURN = false;
    bool TestBeforeWritingCD = false;
    bool UsePacketWritingSoftware = false;
    bool operator==(const CDValues &) const = default;
};

struct FtpAccount
{
    QString FTPHost;
    QString FTPPortNum;
    QString FTPUserID;
    QString FTPPassword;
    QString FTPFolder;
    bool operator==(const FtpAccount &) const = default;
};

struct DestinationValues
{
    DestinationKind kind = DestinationKind::Folder;
    QString DestFolder;
    QString RemovableDrive;         // the mount point; empty for none
    QString CDBurnerDrive;          // the writer's drive text; empty for none
    bool lookingForWriters = false; // the page is still listing the machine's writers
    FtpAccount ftp;
    SplitValues splitFolder; // frmSplitFolder
    SplitValues splitCD;     // frmSplitCD
    CDValues cd;
    bool operator==(const DestinationValues &) const = default;
};

// frmTimeStamp: old versions of a copy or full backup.
struct TimeStampValues
{
    TimeStampMode mode = TimeStampMode::Off; // Off while chkTimeStamp is clear
    int KeepVersions = 1;                    // cmbHowMany, 1..7
    int KeepDays = 1;                        // cmbHowLong, 1..7
    bool operator==(const TimeStampValues &) const = default;
};

struct MethodValues
{
    BackupMethod Method = BackupMethod::Full;
    bool ShadowCopy = false;
    CompressionLevel level = CompressionLevel::MaximumPortable;
    bool VerifyBackup = false;
    bool SelfRestore = false;
    TimeStampValues timeStamp;
    bool operator==(const MethodValues &) const = default;
};

struct EncryptionValues
{
    EncryptionMethod method = EncryptionMethod::None; // None while chkSecured is clear
    QString Password;                                 // txtPassword1
    QString PasswordAgain;                            // txtPassword2
    bool secured() const { return method != EncryptionMethod::None; }
    bool isAes() const
    {
        return method == EncryptionMethod::Aes128 || method == EncryptionMethod::Aes192 ||
               method == EncryptionMethod::Aes256;
    }
    bool operator==(const EncryptionValues &) const = default;
};

// cmbScheduleTask's entries.
enum class ScheduleType { Once = 0, Daily = 1, Weekly = 2, Monthly = 3 };

struct ScheduleValues
{
    bool OnDemand = true;
    ScheduleType type = ScheduleType::Once;
    QTime StartTime;
    QDate DateRunAtOnce;
    int DayOfMonth = 1;
    std::array<bool, 7> weekdays{}; // Monday .. Sunday
    // The user changed the run-once date, the start time or the kind of schedule in this window.
    bool whenChanged = false;
    bool operator==(const ScheduleValues &) const = default;
};

struct ReportValues
{
    bool RptListBackup = false;
    bool RptListNotBackup = false;
    bool RptError = false;
    bool RptWarning = false;
    bool RptSummary = false;
    bool operator==(const ReportValues &) const = default;
};

// The draft of one job, as both windows edit it.
struct JobValues
{
    NameValues name;
    SourceValues source;
    DestinationValues destination;
    MethodValues method;
    EncryptionValues encryption;
    ScheduleValues schedule;
    ReportValues report;
    bool operator==(const JobValues &) const = default;
};

} // namespace quorin::jobeditor
