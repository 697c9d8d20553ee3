/*
 * Each class implements one page or dialog interface with plain fields, so the getters return what
 * the setters stored. DestinationValues owns two SplitValues, one built without spanning and one
 * with it, plus an AdvancedCDValues, and hands them out by reference. MethodValues owns a
 * TimeStampValues the same way. Only the destination and encryption values answer Check, and they
 * return whatever setProblem last stored. Summary on the destination, method and encryption values
 * gives the text shown on their placeholder tabs.
 */
#pragma once
// Plain values in place of the destination, method and encryption pages and their dialogs,
// until those pages are built: they start from the pages' initial values, keep whatever
// cBackupUI loads into them and hand it back on save, so editing a job leaves those settings
// as they were. Their checks find nothing wrong unless a test sets a problem.

#include "jobeditor/pages/PageInterfaces.h"

#include "core/ValueCodes.h"

namespace quorin::jobeditor {

// Split settings: the two size choices exclude each other through the out-of-line setters, while
// the other fields are stored without checks.
class SplitValues : public SplitDialog
{
public:
    explicit SplitValues(bool spanningAvailable) : m_spanning(spanningAvailable) {}
    int Split() const override { return m_split; }
    void setSplit(int value) override { m_split = value; }
    bool FixedSize() const override { return m_fixed; }
    void setFixedSize(bool selected) override;
    bool AvailableSpace() const override { return m_available; }
    void setAvailableSpace(bool selected) override;
    int SizeIndex() const override { return m_size; }
    void setSizeIndex(int index) override { m_size = index; }
    QString OtherSize() const override { return m_other; }
    void setOtherSize(const QString &size) override { m_other = size; }
    int MetricIndex() const override { return m_metric; }
    void setMetricIndex(int index) override { m_metric = index; }
    bool SpanningAvailable() const override { return m_spanning; }
    void setSpanningAvailable(bool available) override { m_spanning = available; }

private:
    int m_split = 0;
    bool m_fixed = false;
    bool m_available = false;
    int m_size = 0;
    QString m_other;
    int m_metric = 1; // "KB"
    // Set only by the constructor or setSpanningAvailable. The folder copy starts false and the CD
    // copy starts true.
    bool m_spanning;
};

class AdvancedCDValues : public AdvancedCDDialog
{
public:
    int EraseCD() const override { return m_erase; }
    void setEraseCD(int value) override { m_erase = value; }
    int FinalizeCD() const override { return m_finalize; }
    void setFinalizeCD(int value) override { m_finalize = value; }
    int MultipleSessions() const override { return m_sessions; }
    void setMultipleSessions(int value) override { m_sessions = value; }
    int UseBURN() const override { return m_burn; }
    void setUseBURN(int value) override { m_burn = value; }

private:
    int m_erase = 0;
    int m_finalize = 0;
    int m_sessions = 1;
    int m_burn = 1;
};

// Time stamp settings: the three Keep getters all read one Option field, so at most one of them is
// true at a time. None is reached only by deselecting the current option.
class TimeStampValues : public TimeStampDialog
{
public:
    int TimeStamp() const override { return m_timeStamp; }
    void setTimeStamp(int value) override { m_timeStamp = value; }
    bool KeepAll() const override { return m_option == Option::All; }
    void setKeepAll(bool selected) override { select(Option::All, selected); }
    bool KeepVersion() const override { return m_option == Option::Versions; }
    void setKeepVersion(bool selected) override { select(Option::Versions, selected); }
    bool KeepDays() const override { return m_option == Option::Days; }
    void setKeepDays(bool selected) override { select(Option::Days, selected); }
    int HowMany() const override { return m_howMany; }
    void setHowMany(int index) override { m_howMany = index; }
    int HowLong() const override { return m_howLong; }
    void setHowLong(int index) override { m_howLong = index; }

private:
    enum class Option { None, All, Versions, Days };
    void select(Option option, bool selected);

    int m_timeStamp = 0;
    // Starts on All, so KeepAll is true before anything is loaded.
    Option m_option = Option::All;
    int m_howMany = 0;
    int m_howLong = 0;
};

class DestinationValues : public DestinationPage
{
public:
    int Destination() const override { return m_destination; }
    // Takes only 0 to 3, which are folder, FTP, CD/DVD and removable in the order Summary uses.
    void setDestination(int value) override;
    QString DestFolder() const override { return m_folder; }
    void setDestFolder(const QString &folder) override { m_folder = folder; }
    QString RemovableDrive() const override { return m_removable; }
    void setRemovableDrive(const QString &drive) override { m_removable = drive; }
    // Holds the full writer name built by SelectCDBurnerDrive, not the bare drive text.
    QString CDDrive() const override { return m_cdDrive; }
    // The stand-in's writer is the one of the stored drive.
    void SelectCDBurnerDrive(const QString &drive) override;
    QString FTPHost() const override { return m_host; }
    void setFTPHost(const QString &host) override { m_host = host; }
    QString FTPPortNum() const override { return m_port; }
    void setFTPPortNum(const QString &port) override { m_port = port; }
    QString FTPUserID() const override { return m_user; }
    void setFTPUserID(const QString &user) override { m_user = user; }
    QString FTPPassword() const override { return m_password; }
    void setFTPPassword(const QString &password) override { m_password = password; }
    QString FTPFolder() const override { return m_ftpFolder; }
    void setFTPFolder(const QString &folder) override { m_ftpFolder = folder; }
    int UsePacketWritingSoftware() const override { return m_packet; }
    void setUsePacketWritingSoftware(int value) override { m_packet = value; }
    int TestBeforeWritingCD() const override { return m_test; }
    void setTestBeforeWritingCD(int value) override { m_test = value; }
    // The dialogs are members, so these references stay valid as long as this object lives.
    SplitDialog &SplitFolder() override { return m_splitFolder; }
    SplitDialog &SplitCD() override { return m_splitCD; }
    AdvancedCDDialog &AdvancedCD() override { return m_advancedCD; }
    CheckResult Check() const override { return m_problem; }
    // Not part of the interface; it lets a caller make Check report a problem.
    void setProblem(CheckResult problem) { m_problem = std::move(problem); }
    // One line for the placeholder tab: "Folder /media/backup", "FTP server host", ...
    QString Summary() const;

private:
    int m_destination = 0;
    QString m_folder, m_removable, m_cdDrive;
    // The port is text and starts as "21"; the other strings start empty.
    QString m_host, m_port = QStringLiteral("21"), m_user, m_password, m_ftpFolder;
    int m_packet = 0;
    int m_test = 0;
    SplitValues m_splitFolder{false};
    SplitValues m_splitCD{true};
    AdvancedCDValues m_advancedCD;
    CheckResult m_problem;
};

class MethodValues : public MethodPage
{
public:
    // Shadow copies start ticked on version codes 8 and 9, as the method page does.
    explicit MethodValues(WindowsVersionCode version);
    int Method() const override { return m_method; }
    void setMethod(int method) override { m_method = method; }
    int ShadowCopy() const override { return m_shadow; }
    void setShadowCopy(int value) override { m_shadow = value; }
    int CompressionLevel() const override { return m_level; }
    void setCompressionLevel(int level) override { m_level = level; }
    int VerifyBackup() const override { return m_verify; }
    void setVerifyBackup(int value) override { m_verify = value; }
    int SelfRestore() const override { return m_selfRestore; }
    void setSelfRestore(int value) override { m_selfRestore = value; }
    TimeStampDialog &TimeStamp() override { return m_timeStamp; }
    // Joins the method, the compression level, verification and self-restore into one
    // comma-separated line. A part with an out-of-range code is left out.
    QString Summary() const;

private:
    int m_method = 1;
    // Set only by the constructor from the Windows version code: 1 for XP or Server 2003, 0
    // otherwise.
    int m_shadow;
    // One-based compression level; 4 reads as Maximum (portable) in Summary.
    int m_level = 4;
    int m_verify = 0;
    int m_selfRestore = 0;
    TimeStampValues m_timeStamp;
};

class EncryptionValues : public EncryptionPage
{
public:
    bool Secured() const override { return m_secured; }
    void setSecured(bool secured) override { m_secured = secured; }
    // Reads 0 while unsecured, whatever level is stored. With m_secured true and m_level 2 it
    // reads 2, which Summary shows as 128-bit AES.
    int EncryptionMethod() const override { return m_secured ? m_level : 0; }
    void setEncryptionMethod(int method) override;
    QString Password() const override { return m_password; }
    void setPassword(const QString &password) override { m_password = password; }
    void setSelfRestorable(bool selfRestorable) override { m_selfRestorable = selfRestorable; }
    // This getter belongs to this class only. The stored value is not used by Summary or Check.
    bool SelfRestorable() const { return m_selfRestorable; }
    CheckResult Check() const override { return m_problem; }
    void setProblem(CheckResult problem) { m_problem = std::move(problem); }
    QString Summary() const;

private:
    bool m_secured = false;
    // Starts at 1, so setSecured(true) alone yields Zip encryption.
    int m_level = 1;
    QString m_password;
    bool m_selfRestorable = false;
    CheckResult m_problem;
};

} // namespace quorin::jobeditor
