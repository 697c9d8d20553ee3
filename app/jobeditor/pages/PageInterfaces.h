#pragma once
// What cBackupUI, the job editor and the wizard see of the seven property pages and of the
// dialogs that belong to them: every value that travels between a page and a job, and each
// page's check. A page keeps no copy of the job: each value lives in one of its controls.
//
// Whole numbers are the pages' own values (0/1 for a check box, list positions from 0); the
// conversions to the job's codes are cBackupUI's. Nothing here throws.

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace quorin::jobeditor {

// What a page's check found wrong: the message and the box it is about (none for a page that
// has no box to point at). The window shows it once the page's tab is visible.
struct ValidationProblem
{
    QString title;
    QString text;
    QWidget *box = nullptr;
    bool moveFocus = true;
};
using CheckResult = std::optional<ValidationProblem>;

class NamePage
{
public:
    virtual ~NamePage() = default;
    virtual QString JobName() const = 0;
    virtual void setJobName(const QString &name) = 0;
    virtual QString JobDescription() const = 0;
    virtual void setJobDescription(const QString &description) = 0;
    virtual void setJobNameReadOnly(bool readOnly) = 0;
    virtual CheckResult Check() const = 0;
};

class SourcePage
{
public:
    virtual ~SourcePage() = default;
    // The selection as text lines (the tree's, when the tree is shown).
    virtual QStringList GetListSource() = 0;
    // Appends lines to the text view.
    virtual void AddListSource(const QStringList &lines) = 0;
    // Shows the text view's lines in the tree.
    virtual void PutSelectedFilesGraphicalMode() = 0;
    virtual CheckResult Check() const = 0;
};

// frmSplit: the split dialog of a destination.
class SplitDialog
{
public:
    virtual ~SplitDialog() = default;
    virtual int Split() const = 0; // chkSplit
    virtual void setSplit(int value) = 0;
    virtual bool FixedSize() const = 0; // optSplitFixedSize
    virtual void setFixedSize(bool selected) = 0;
    virtual bool AvailableSpace() const = 0; // optSplitAvailSpace
    virtual void setAvailableSpace(bool selected) = 0;
    virtual int SizeIndex() const = 0; // cmbSplitSize
    virtual void setSizeIndex(int index) = 0;
    virtual QString OtherSize() const = 0; // txtOtherSize
    virtual void setOtherSize(const QString &size) = 0;
    virtual int MetricIndex() const = 0; // cmbSizeMetric
    virtual void setMetricIndex(int index) = 0;
    virtual bool SpanningAvailable() const = 0;
    virtual void setSpanningAvailable(bool available) = 0;
};

// frmAdvancedCD: the CD/DVD settings of a CD/DVD destination (check boxes, 0 or 1).
class AdvancedCDDialog
{
public:
    virtual ~AdvancedCDDialog() = default;
    virtual int EraseCD() const = 0;
    virtual void setEraseCD(int value) = 0;
    virtual int FinalizeCD() const = 0;
    virtual void setFinalizeCD(int value) = 0;
    virtual int MultipleSessions() const = 0;
    virtual void setMultipleSessions(int value) = 0;
    virtual int UseBURN() const = 0;
    virtual void setUseBURN(int value) = 0;
};

// frmTimeStamp: old versions of a copy or full backup.
class TimeStampDialog
{
public:
    virtual ~TimeStampDialog() = default;
    virtual int TimeStamp() const = 0; // chkTimeStamp
    virtual void setTimeStamp(int value) = 0;
    virtual bool KeepAll() const = 0; // optKeepAll
    virtual void setKeepAll(bool selected) = 0;
    virtual bool KeepVersion() const = 0; // optKeepVersion
    virtual void setKeepVersion(bool selected) = 0;
    virtual bool KeepDays() const = 0; // optKeepDays
    virtual void setKeepDays(bool selected) = 0;
    virtual int HowMany() const = 0; // cmbHowMany position, "1".."7"
    virtual void setHowMany(int index) = 0;
    virtual int HowLong() const = 0; // cmbHowLong position, "1".."7"
    virtual void setHowLong(int index) = 0;
};

// The destination page owns its two split dialogs and its CD/DVD settings dialog, so every
// window starts them from their initial state.
class DestinationPage
{
public:
    virtual ~DestinationPage() = default;
    virtual int Destination() const = 0; // 0 folder, 1 FTP, 2 CD/DVD, 3 removable, -1 none
    virtual void setDestination(int value) = 0;
    virtual QString DestFolder() const = 0;
    virtual void setDestFolder(const QString &folder) = 0;
    virtual QString RemovableDrive() const = 0;
    virtual void setRemovableDrive(const QString &drive) = 0;
    virtual QString CDDrive() const = 0; // the writer's name
    // Selects the writer whose name carries this drive behind its first ","; when there is
    // none, the selection stays.
    virtual void SelectCDBurnerDrive(const QString &drive) = 0;
    virtual QString FTPHost() const = 0;
    virtual void setFTPHost(const QString &host) = 0;
    virtual QString FTPPortNum() const = 0;
    virtual void setFTPPortNum(const QString &port) = 0;
    virtual QString FTPUserID() const = 0;
    virtual void setFTPUserID(const QString &user) = 0;
    virtual QString FTPPassword() const = 0;
    virtual void setFTPPassword(const QString &password) = 0;
    virtual QString FTPFolder() const = 0;
    virtual void setFTPFolder(const QString &folder) = 0;
    virtual int UsePacketWritingSoftware() const = 0;
    virtual void setUsePacketWritingSoftware(int value) = 0;
    virtual int TestBeforeWritingCD() const = 0;
    virtual void setTestBeforeWritingCD(int value) = 0;
    virtual SplitDialog &SplitFolder() = 0; // frmSplitFolder
    virtual SplitDialog &SplitCD() = 0;     // frmSplitCD
    virtual AdvancedCDDialog &AdvancedCD() = 0;
    virtual CheckResult Check() const = 0;
};

// The method page owns its time-stamp dialog.
class MethodPage
{
public:
    virtual ~MethodPage() = default;
    virtual int Method() const = 0;
    virtual void setMethod(int method) = 0;
    virtual int ShadowCopy() const = 0;
    virtual void setShadowCopy(int value) = 0;
    virtual int CompressionLevel() const = 0;
    virtual void setCompressionLevel(int level) = 0;
    virtual int VerifyBackup() const = 0;
    virtual void setVerifyBackup(int value) = 0;
    virtual int SelfRestore() const = 0;
    virtual void setSelfRestore(int value) = 0;
    virtual TimeStampDialog &TimeStamp() = 0;
};

class EncryptionPage
{
public:
    virtual ~EncryptionPage() = default;
    virtual bool Secured() const = 0;
    virtual void setSecured(bool secured) = 0;
    // 0 when not secured, else 1..4; setting a value other than 0 secures.
    virtual int EncryptionMethod() const = 0;
    virtual void setEncryptionMethod(int method) = 0;
    // Empty while the two password boxes differ.
    virtual QString Password() const = 0;
    virtual void setPassword(const QString &password) = 0;
    virtual void setSelfRestorable(bool selfRestorable) = 0; // bSelfRestorable
    virtual CheckResult Check() const = 0;
};

class SchedulePage
{
public:
    virtual ~SchedulePage() = default;
    virtual bool OnDemand() const = 0;
    virtual void setOnDemand(bool onDemand) = 0;
    virtual int ScheduleType() const = 0; // 0 Once, 1 Daily, 2 Weekly, 3 Monthly
    virtual void setScheduleType(int type) = 0;
    virtual QString StartTime() const = 0; // "hh:mm", 24-hour
    virtual void setStartTime(const QString &time) = 0;
    virtual int DayOfMonth() const = 0; // 1..31
    virtual void setDayOfMonth(int day) = 0;
    virtual QDate DateRunAtOnce() const = 0;
    virtual void setDateRunAtOnce(const QDate &date) = 0;
    // The day boxes, Qt::Monday .. Qt::Sunday: 0 not ticked, 1 ticked.
    virtual int Weekday(Qt::DayOfWeek day) const = 0;
    virtual void setWeekday(Qt::DayOfWeek day, int value) = 0;
    virtual CheckResult Check() const = 0;
};

class ReportPage
{
public:
    virtual ~ReportPage() = default;
    virtual int RptListBackup() const = 0;
    virtual void setRptListBackup(int value) = 0;
    virtual int RptListNotBackup() const = 0;
    virtual void setRptListNotBackup(int value) = 0;
    virtual int RptError() const = 0;
    virtual void setRptError(int value) = 0;
    virtual int RptWarning() const = 0;
    virtual void setRptWarning(int value) = 0;
    virtual int RptSummary() const = 0;
    virtual void setRptSummary(int value) = 0;
};

// The seven pages of one window, in the order cBackupUI takes them.
struct JobPages
{
    NamePage &name;
    SourcePage &source;
    DestinationPage &destination;
    MethodPage &method;
    EncryptionPage &encryption;
    SchedulePage &schedule;
    ReportPage &report;
};

} // namespace quorin::jobeditor
