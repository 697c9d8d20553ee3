// The pages' checks as tables over their values, with no widget: name, source, encryption and
// schedule (the destination's table is in DestinationPagesTest).

#include "jobeditor/JobChecks.h"

#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::jobeditor;

namespace {

// The problem's text and box, or an empty text and None.
std::pair<QString, ProblemBox> said(const CheckResult &problem)
{
    // A CheckResult tests false when there is no problem, and the pair lets one EXPECT_EQ compare
    // the text and the box together.
    return problem ? std::make_pair(problem->text, problem->box)
                   : std::make_pair(QString(), ProblemBox::None);
}

} // namespace

TEST(JobChecks, Name)
{
    // Only the exact name "Taken" counts as stored, so "taken" in lower case passes.
    const auto stored = [](const QString &name) {
        return name == QStringLiteral("Taken");
    };
    // Names made only of blanks count as empty, and a leading blank is reported before the stored
    // names are consulted, so " Taken" gets the blank message.
    const std::pair<QString, QString> cases[] = {
        {"", "Please enter backup name."},
        {"  ", "Please enter backup name."},
        {" Taken", "The job name begins or ends with a blank."},
        {"a.b", "The job name must not contain any of / \\ | * ? ."},
        {"Taken", "Backup name exists. Please enter new backup name."},
        {"taken", ""},
        // 100 characters of CJK script take 300 bytes, too many for the file names made of it.
        {QString(100, QChar(0x6587)),
         "The job name is too long for the file names made from it: it takes 300 bytes, and it "
         "may take at most 191 bytes (a letter outside A-Z can take up to 4)."},
        {QString(63, QChar(0x6587)), ""},
    };
    // Length is counted in bytes: 100 letters at 3 bytes each make 300, which is over 191, while
    // 63 make 189 and pass.
    for (const auto &[name, text] : cases) {
        const CheckResult problem = checkName({name, QString()}, stored);
        EXPECT_EQ(said(problem).first, text) << name.toStdString();
        if (problem) {
            // Every name problem points at the Name page and its name box.
            EXPECT_EQ(problem->page, JobPage::Name);
            EXPECT_EQ(problem->box, ProblemBox::JobName);
        }
    }
}

TEST(JobChecks, Source)
{
    const QString none = QStringLiteral("Please choose folders/files you want to back up.");
    const struct
    {
        QStringList lines;
        bool textView;
        std::pair<QString, ProblemBox> expected;
    } cases[] = {
        {{}, false, {none, ProblemBox::SourceTree}},
        {{}, true, {none, ProblemBox::SourceList}},
        {{"/B/* /EXCLUDE"}, true, {none, ProblemBox::SourceList}},
        {{"relative/x"}, false, {none, ProblemBox::SourceTree}},
        {{"/B/* /EXCLUDE", "/A/* /SUBDIR"}, false, {QString(), ProblemBox::None}},
    };
    // The box named depends on the view: SourceTree for the tree, SourceList for the text view.
    // Exclude-only lines and a relative path both count as nothing chosen, while one include
    // beside an exclude passes.
    for (const auto &c : cases)
        EXPECT_EQ(said(checkSource({c.lines, c.textView})), c.expected)
            << c.lines.join(',').toStdString();
}

TEST(JobChecks, EncryptionPasswordsThenTheSelfRestoringArchive)
{
    const QString aes = QStringLiteral(
        "AES encryption is not supported in Self-Restorable Backup.\n\nChoose \"Weak "
        "(Traditional zip)\" here, or clear \"Create a Self-Restorable Backup\" on the method "
        "page.");
    const struct
    {
        EncryptionMethod method;
        QString first, second;
        bool selfRestore;
        std::pair<QString, ProblemBox> expected;
    } cases[] = {
        {EncryptionMethod::None, "", "x", true, {"", ProblemBox::None}},
        {EncryptionMethod::Aes128,
         " ",
         " ",
         true,
         {"Please input password.", ProblemBox::Password1}},
        {EncryptionMethod::ZipCrypto,
         "pw",
         "pw ",
         false,
         {"Both passwords are not the same.", ProblemBox::Password2}},
        {EncryptionMethod::Aes256, "pw", "pw", true, {aes, ProblemBox::None}},
        {EncryptionMethod::Aes192, "pw", "pw", false, {"", ProblemBox::None}},
        {EncryptionMethod::ZipCrypto, " pw ", " pw ", true, {"", ProblemBox::None}},
    };
    // Passwords made only of blanks count as empty, but the two are compared as typed, so "pw" and
    // "pw " differ while " pw " twice passes; with method None nothing is checked.
    for (const auto &c : cases) {
        JobValues values;
        values.encryption = {c.method, c.first, c.second};
        // AES with a self-restoring archive is refused only after the passwords pass, and no box
        // is named; ZipCrypto, or AES without self-restore, passes.
        values.method.SelfRestore = c.selfRestore;
        const CheckResult problem = checkEncryption(values);
        EXPECT_EQ(said(problem), c.expected) << toInt(c.method);
        if (problem) {
            EXPECT_EQ(problem->page, JobPage::Encryption);
            // No encryption problem moves the focus.
            EXPECT_FALSE(problem->moveFocus);
        }
    }
}

// A one-time run in the past is refused only while "Once" is chosen and only when the user set
// the date, the time or the kind here; a weekly schedule needs a day.
TEST(JobChecks, Schedule)
{
    // Now is 12:00:30, so a start at 12:00 the same day counts as passed and 12:01 does not: times
    // are compared to the minute.
    const QDateTime now(QDate(2026, 6, 10), QTime(12, 0, 30));
    const QString passed = QStringLiteral("The date and time of this one-time backup have passed.");
    const QString noDay =
        QStringLiteral("Please select which day when you want to run the backup.");
    const auto once = [](QDate date, QTime time, bool changed) {
        ScheduleValues v;
        v.OnDemand = false;
        v.type = ScheduleType::Once;
        v.DateRunAtOnce = date;
        v.StartTime = time;
        // whenChanged marks a date, time or kind set on this page, so a stored past run left
        // untouched passes.
        v.whenChanged = changed;
        return v;
    };
    ScheduleValues weekly;
    weekly.OnDemand = false;
    weekly.type = ScheduleType::Weekly;
    ScheduleValues weeklyFriday = weekly;
    // Index 4 is the Friday flag.
    weeklyFriday.weekdays[4] = true;
    ScheduleValues onDemandPast = once(QDate(2020, 1, 1), QTime(1, 0), true);
    onDemandPast.OnDemand = true;
    ScheduleValues dailyPast = once(QDate(2020, 1, 1), QTime(1, 0), true);
    dailyPast.type = ScheduleType::Daily;
    const struct
    {
        const char *what;
        ScheduleValues values;
        std::pair<QString, ProblemBox> expected;
    } cases[] = {
        {"once, yesterday, changed here",
         once(QDate(2026, 6, 9), QTime(13, 0), true),
         {passed, ProblemBox::OnceDate}},
        {"once, this minute, changed here",
         once(QDate(2026, 6, 10), QTime(12, 0), true),
         {passed, ProblemBox::OnceDate}},
        {"once, next minute", once(QDate(2026, 6, 10), QTime(12, 1), true), {"", ProblemBox::None}},
        {"once, past but stored and untouched",
         once(QDate(2026, 6, 9), QTime(13, 0), false),
         {"", ProblemBox::None}},
        {"on demand with a past date", onDemandPast, {"", ProblemBox::None}},
        {"daily with a past date", dailyPast, {"", ProblemBox::None}},
        {"weekly without a day", weekly, {noDay, ProblemBox::WeekDays}},
        {"weekly on Friday", weeklyFriday, {"", ProblemBox::None}},
    };
    // Only Once with whenChanged is checked against the past; on demand or Daily with the same
    // past date passes, and Weekly needs at least one day flag.
    for (const auto &c : cases)
        EXPECT_EQ(said(checkSchedule(c.values, now)), c.expected) << c.what;
}
