#pragma once
// One message between the programs: a lower-case word followed by zero or more fields,
// each with a "|" in front of it. There is no quoting and no escaping, so a field can
// never hold a "|" of its own.
//
// Each receiver takes a text apart in its own way:
//  - the main window splits at every "|" (field 0 is the word, fields 1.. follow);
//  - the scheduler splits at the first "|" only (word and the rest);
//  - the engine and the shadow-copy client compare the whole text with each word they know.
//
// Nothing here throws: every text splits into a word and fields (an unknown word is ignored).

#include <QString>
#include <QStringList>

#include <optional>

namespace quorin {

namespace IpcWords {
// Main window -> scheduler.
inline const QString StartOnDemand = QStringLiteral("startondemand");
inline const QString Reload = QStringLiteral("reload");
// Main window -> engine (and, by the table, scheduler).
inline const QString AbortBackup = QStringLiteral("abortbackup");
inline const QString ProbRetry = QStringLiteral("probretry");
inline const QString ProbCancel = QStringLiteral("probcancel");
// Shadow-copy client -> engine.
inline const QString Ready = QStringLiteral("ready");
// Engine -> shadow-copy client (bare) and engine -> main window (job, result code).
inline const QString BackupDone = QStringLiteral("backupdone");
// Engine -> main window.
inline const QString BackupStarted = QStringLiteral("backupstarted");
inline const QString CurrOperation = QStringLiteral("curroperation");
inline const QString RunStatusSimple = QStringLiteral("runstatussimple");
inline const QString DestProb = QStringLiteral("destprob");
inline const QString EraseStarted = QStringLiteral("erasestarted");
inline const QString EraseDone = QStringLiteral("erasedone");
inline const QString CdWriteStarted = QStringLiteral("cdwritestarted");
inline const QString CdWriteProgress = QStringLiteral("cdwriteprogress");
inline const QString CdWriteDone = QStringLiteral("cdwritedone");
inline const QString FtpStarted = QStringLiteral("ftpstarted");
inline const QString FtpSuccess = QStringLiteral("ftpsuccess");
inline const QString FtpFailed = QStringLiteral("ftpfailed");
inline const QString Change = QStringLiteral("change");
// Scheduler -> main window: the tray's "Open Quorin Ferrovale" while the window runs.
inline const QString ShowWindow = QStringLiteral("showwindow");

// The failed flag of "erasedone" and "cdwritedone".
inline const QString FlagFailed = QStringLiteral("Y");
inline const QString FlagSucceeded = QStringLiteral("N");
// The trailing field of the not-ready form of "destprob" (never read).
inline const QString DestProbNotReady = QStringLiteral("True");

// The words each receiver knows; any other word is ignored by that receiver.
inline const QStringList MainWindowWords = {
    BackupStarted, CurrOperation,  RunStatusSimple, DestProb,    EraseStarted,
    EraseDone,     CdWriteStarted, CdWriteProgress, CdWriteDone, FtpStarted,
    FtpSuccess,    FtpFailed,      Change,          BackupDone};
inline const QStringList SchedulerWords = {StartOnDemand, Reload, AbortBackup};
inline const QStringList EngineWords = {AbortBackup, ProbRetry, ProbCancel, Ready};
inline const QStringList ShadowClientWords = {BackupDone};
} // namespace IpcWords

class IpcMessage
{
public:
    // What the scheduler makes of a text: the word before the first "|" and everything after it.
    struct SchedulerParts
    {
        QString word;
        QString rest;
    };

    IpcMessage() = default;
    explicit IpcMessage(QString word, QStringList fields = {});

    const QString &word() const { return m_word; }
    const QStringList &fields() const { return m_fields; }

    // Field n as the main window counts: 0 is the word, 1 the first field after it.
    // A field that is not there reads as empty text.
    QString field(int index) const;
    // Field n read by its leading number (see leadingNumber); a missing field reads 0.
    qint64 number(int index) const;

    // The text that travels: the word, then "|" and each field. A "|" inside a field would
    // shift every field after it, so it is written as a broken bar ("¦") instead.
    QString text() const;
    static QString compose(const QString &word, const QStringList &fields = {});

    // Main window: splits the whole text at every "|".
    static IpcMessage splitAll(const QString &text);
    // Scheduler: splits at the first "|" only; a text without "|" is all word.
    static SchedulerParts splitFirst(const QString &text);
    // Engine and shadow-copy client: the word among `known` that equals the whole text.
    static std::optional<QString> wholeWord(const QString &text, const QStringList &known);

    // The number a field begins with: an optional "-" then decimal digits. A field that does
    // not begin with a number reads 0; a number too large for 64 bits stops at the limit.
    static qint64 leadingNumber(const QString &field);

    friend bool operator==(const IpcMessage &, const IpcMessage &) = default;

private:
    QString m_word;
    QStringList m_fields;
};

} // namespace quorin
