/*
 * Tests the text form of messages between endpoints: compose() joins a word and its fields with
 * "|", and three readers are checked against what each receiver does with a text. splitAll()
 * splits at every bar, splitFirst() takes the word and keeps the rest whole, and wholeWord()
 * matches the entire text against a receiver's word set. number() reads a field's leading integer
 * and clamps it to qint64. A bar inside a field is replaced when composing, so it cannot add a
 * field.
 */
#include "ipc/IpcEndpoints.h"
#include "ipc/IpcMessage.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quorin;

namespace {
// Turns a QString into std::string so it can be streamed into a failure message.
std::string s(const QString &text)
{
    return text.toStdString();
}
} // namespace

TEST(IpcMessage, ComposesWordAndFields)
{
    EXPECT_EQ(IpcMessage::compose(IpcWords::Reload), QStringLiteral("reload"));
    // One empty field still leaves a trailing bar, so a list with one empty field differs from no
    // field list at all.
    EXPECT_EQ(IpcMessage::compose(IpcWords::StartOnDemand, {QString()}),
              QStringLiteral("startondemand|"));
    // text() of a constructed message gives the same joined form as compose().
    EXPECT_EQ(IpcMessage(IpcWords::DestProb, {"Docs", "E:", "0", "-1", IpcWords::DestProbNotReady})
                  .text(),
              QStringLiteral("destprob|Docs|E:|0|-1|True"));
    EXPECT_EQ(IpcMessage::compose(IpcWords::BackupDone, {"Docs", QString::number(1505)}),
              QStringLiteral("backupdone|Docs|1505"));
}

TEST(IpcMessage, BarInsideFieldDoesNotShiftLaterFields)
{
    const QString text = IpcMessage::compose(IpcWords::CurrOperation, {"Docs", "Cannot read a|b"});
    const IpcMessage m = IpcMessage::splitAll(text);
    ASSERT_EQ(m.fields().size(), 2);
    EXPECT_EQ(m.field(1), QStringLiteral("Docs"));
    // The bar inside the field comes back as U+00A6, so the count stays at two and field 2 keeps
    // its other characters.
    EXPECT_EQ(m.field(2), QString::fromUtf8("Cannot read a\u00a6b"));
}

// What the main window reads from a text: every "|" splits.
TEST(IpcMessage, MainWindowSplitsAtEveryBar)
{
    struct Case
    {
        QString text;
        QString word;
        QStringList fields;
    };
    // The last three cases are the edges: an empty text has an empty word and no fields, a lone
    // bar gives an empty word and one empty field, and each trailing bar adds one empty field.
    const Case cases[] = {
        {"change", "change", {}},
        {"backupstarted|Docs", "backupstarted", {"Docs"}},
        {"curroperation|Docs|Preparing backup", "curroperation", {"Docs", "Preparing backup"}},
        {"runstatussimple|Docs|3|400|50", "runstatussimple", {"Docs", "3", "400", "50"}},
        {"destprob|Docs|E:|0|-1|True", "destprob", {"Docs", "E:", "0", "-1", "True"}},
        {"erasedone|Docs|", "erasedone", {"Docs", ""}},
        {"", "", {}},
        {"|", "", {""}},
        {"backupdone||", "backupdone", {"", ""}},
    };
    for (const Case &c : cases) {
        const IpcMessage m = IpcMessage::splitAll(c.text);
        EXPECT_EQ(m.word(), c.word) << s(c.text);
        // Index 0 is the word itself, so fields are numbered from 1.
        EXPECT_EQ(m.field(0), c.word) << s(c.text);
        EXPECT_EQ(m.fields(), c.fields) << s(c.text);
        // Reading one past the last field gives a null QString rather than failing.
        EXPECT_EQ(m.field(int(c.fields.size()) + 1), QString()) << s(c.text);
        // text() joins the parts back into exactly the text that was split.
        EXPECT_EQ(m.text(), c.text) << s(c.text);
    }
}

TEST(IpcMessage, NumberFieldsReadTheirLeadingNumber)
{
    struct Case
    {
        QString text;
        int index;
        qint64 value;
    };
    // Only an optional minus and then digits at the start of the field count: "12abc" reads 12,
    // while a leading space, a plus, a lone minus or a double minus read 0, as do an empty or
    // missing field. Values beyond qint64 are clamped, so twenty nines give the maximum and their
    // negative gives the lowest.
    const Case cases[] = {
        {"runstatussimple|job|3|400|abc", 4, 0}, // percent that is not a number
        {"runstatussimple|job|3|400|75", 4, 75},
        {"runstatussimple|job|3|5000000000|75", 3, 5000000000LL},
        {"runstatussimple|job|3|400|12abc", 4, 12},
        {"runstatussimple|job|3|400|", 4, 0},
        {"runstatussimple|job|3|400", 4, 0},  // missing field
        {"destprob|job|E:|0|-1|True", 4, -1}, // not ready
        {"destprob|job|E:|2|734003200", 4, 734003200},
        {"destprob|job||3|0", 3, 3},
        {"backupdone|job|1505", 2, 1505},
        {"backupdone|job|-", 2, 0},
        {"backupdone|job|--1", 2, 0},
        {"backupdone|job| 7", 2, 0},
        {"backupdone|job|+7", 2, 0},
        {"backupdone|job|-0", 2, 0},
        {"x|99999999999999999999", 1, std::numeric_limits<qint64>::max()},
        {"x|-9223372036854775808", 1, std::numeric_limits<qint64>::lowest()},
        {"x|-99999999999999999999", 1, std::numeric_limits<qint64>::lowest()},
        {"x|9223372036854775807", 1, std::numeric_limits<qint64>::max()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IpcMessage::splitAll(c.text).number(c.index), c.value) << s(c.text);
}

// What the scheduler reads from a text: the word before the first "|" and the rest.
TEST(IpcMessage, SchedulerSplitsAtFirstBarOnly)
{
    struct Case
    {
        QString text;
        QString word;
        QString rest;
    };
    // The rest keeps any later bars, a text with no bar has an empty rest, and a leading bar gives
    // an empty word.
    const Case cases[] = {
        {"reload", "reload", ""},
        {"reload|anything", "reload", "anything"},
        {"reload|a|b", "reload", "a|b"},
        {"startondemand|Docs", "startondemand", "Docs"},
        {"startondemand|", "startondemand", ""},
        {"startondemand", "startondemand", ""},
        {"startondemand|My job|x", "startondemand", "My job|x"},
        {"|Docs", "", "Docs"},
    };
    for (const Case &c : cases) {
        const auto parts = IpcMessage::splitFirst(c.text);
        EXPECT_EQ(parts.word, c.word) << s(c.text);
        EXPECT_EQ(parts.rest, c.rest) << s(c.text);
    }
    // Data after the bar does not stop the word from being found among the scheduler's words.
    EXPECT_TRUE(IpcWords::SchedulerWords.contains(IpcMessage::splitFirst("reload|anything").word));
}

// The engine and the shadow-copy client compare the whole text with each word they know.
TEST(IpcMessage, EngineAndClientCompareWholeText)
{
    struct Case
    {
        QString text;
        std::optional<QString> engineWord;
    };
    // wholeWord() returns the matched word only for an exact, case-sensitive match; any suffix,
    // even a bare bar or a space, gives nullopt.
    const Case cases[] = {
        {"abortbackup", IpcWords::AbortBackup}, {"probretry", IpcWords::ProbRetry},
        {"probcancel", IpcWords::ProbCancel},   {"ready", IpcWords::Ready},
        {"abortbackup|x", std::nullopt},        {"abortbackup|", std::nullopt},
        {"abortbackup ", std::nullopt},         {"AbortBackup", std::nullopt},
        {"backupdone", std::nullopt},           {"", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IpcMessage::wholeWord(c.text, IpcWords::EngineWords), c.engineWord) << s(c.text);
}

TEST(IpcMessage, ShadowClientEndsOnlyOnBareBackupDoneFromEngine)
{
    struct Case
    {
        QString sender;
        QString text;
        bool ends;
    };
    const Case cases[] = {
        {IpcEndpoints::Engine, "backupdone", true},
        {IpcEndpoints::Engine, "backupdone|Docs|0", false},
        {IpcEndpoints::Engine, "backupdone|", false},
        {IpcEndpoints::Engine, "Backupdone", false},
        {IpcEndpoints::Engine, "ready", false},
        {IpcEndpoints::MainWindow, "backupdone", false},
        {IpcEndpoints::Scheduler, "backupdone", false},
        {IpcEndpoints::ShadowClient, "backupdone", false},
        {"quorinbackupserver", "backupdone", false},
        {"", "backupdone", false},
    };
    for (const Case &c : cases) {
        // By the endpoint table the shadow client accepts only the engine, so both checks must
        // hold: that sender and a text of exactly "backupdone".
        const bool ends =
            IpcEndpoints::accepts(IpcEndpoints::ShadowClient, c.sender) &&
            IpcMessage::wholeWord(c.text, IpcWords::ShadowClientWords) == IpcWords::BackupDone;
        EXPECT_EQ(ends, c.ends) << s(c.sender) << " " << s(c.text);
    }
}

TEST(IpcMessage, EveryProtocolWordIsKnownToItsReceiver)
{
    const QStringList all = {
        IpcWords::StartOnDemand,   IpcWords::Reload,         IpcWords::AbortBackup,
        IpcWords::ProbRetry,       IpcWords::ProbCancel,     IpcWords::Ready,
        IpcWords::BackupDone,      IpcWords::BackupStarted,  IpcWords::CurrOperation,
        IpcWords::RunStatusSimple, IpcWords::DestProb,       IpcWords::EraseStarted,
        IpcWords::EraseDone,       IpcWords::CdWriteStarted, IpcWords::CdWriteProgress,
        IpcWords::CdWriteDone,     IpcWords::FtpStarted,     IpcWords::FtpSuccess,
        IpcWords::FtpFailed,       IpcWords::Change};
    const QStringList expected = {
        "startondemand", "reload",       "abortbackup",   "probretry",      "probcancel",
        "ready",         "backupdone",   "backupstarted", "curroperation",  "runstatussimple",
        "destprob",      "erasestarted", "erasedone",     "cdwritestarted", "cdwriteprogress",
        "cdwritedone",   "ftpstarted",   "ftpsuccess",    "ftpfailed",      "change"};
    EXPECT_EQ(all, expected);
    // Each protocol word must be in at least one receiver's word set, or no receiver would act on
    // it.
    for (const QString &w : all) {
        const bool known =
            IpcWords::MainWindowWords.contains(w) || IpcWords::SchedulerWords.contains(w) ||
            IpcWords::EngineWords.contains(w) || IpcWords::ShadowClientWords.contains(w);
        EXPECT_TRUE(known) << s(w);
    }
}
