// Start-up's shared values: byte sizes, date and time texts, run time captions.

#include "kit/AppValues.h"
#include "kit/cStartEnd.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLocale>

using namespace quorin;
using namespace quorin::kit;

namespace {

// Fixture that pins the default locale to US English, so the date and time texts have one fixed
// form; TearDown puts the system locale back so later tests are not affected.
class EnglishTimes : public ::testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

// The unit changes at 1000 but the division is by 1024. So 1000 bytes is 1000 / 1024 = 0.98, shown
// as 1.0 KB, and 1536 / 1024 = 1.5 KB. MB is the largest unit: 5e12 / 1048576 = 4768371.6 MB.
// Sizes below 1000, negative ones too, stay whole bytes.
TEST(AppValues, FormatByteSize)
{
    const struct
    {
        double bytes;
        const char *text;
    } cases[] = {
        {0, "0 B"},          {999, "999 B"},       {-1, "-1 B"},        {1000, "1.0 KB"},
        {1536, "1.5 KB"},    {999999, "976.6 KB"}, {1000000, "1.0 MB"}, {1048576, "1.0 MB"},
        {1572864, "1.5 MB"}, {5000000, "4.8 MB"},  {6000190, "5.7 MB"}, {5e12, "4768371.6 MB"},
    };
    // The streamed byte count names the case that failed.
    for (const auto &c : cases)
        EXPECT_EQ(FormatByteSize(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
}

// US English gives a two-digit year and a 12-hour clock. Midnight reads as 12 AM and noon as 12
// PM, and an invalid date and time gives an empty text.
TEST_F(EnglishTimes, DateAndTimeTexts)
{
    const QDateTime afternoon(QDate(2005, 3, 17), QTime(14, 30));
    EXPECT_EQ(FormatDateTime(afternoon), QStringLiteral("03/17/05 02:30 PM"));
    EXPECT_EQ(FormatShortDate(afternoon.date()), QStringLiteral("03/17"));
    EXPECT_EQ(FormatTime(QTime(0, 5)), QStringLiteral("12:05 AM"));
    EXPECT_EQ(FormatTime(QTime(12, 0)), QStringLiteral("12:00 PM"));
    EXPECT_TRUE(FormatDateTime(QDateTime()).isEmpty());
}

// Values() read before any start-up holds the built-in defaults: five automatic excludes, the
// second being the swap file, and not started from the tray.
TEST(AppValues, DefaultsBeforeStartUp)
{
    const AppValues &values = Values();
    ASSERT_EQ(values.autoExcludes.size(), 5);
    EXPECT_EQ(values.autoExcludes[1].sExtension, QStringLiteral("/swapfile"));
    EXPECT_EQ(values.autoExcludes[1].sDescription, QStringLiteral("Memory page file"));
    EXPECT_FALSE(values.startedFromTray);
}

// Run time captions: built from pieces, so " at " is never taken for format letters.
TEST_F(EnglishTimes, RunTimeCaptions)
{
    const struct
    {
        QDateTime start; // invalid: no start
        QDateTime end;
        const char *startCaption;
        const char *endCaption;
    } cases[] = {
        {QDateTime(QDate(2024, 7, 14), QTime(15, 25)), QDateTime(QDate(2024, 7, 14), QTime(16, 10)),
         "(start: 07/14 at 03:25 PM)", "(07/14 at 03:25 PM to 04:10 PM)"},
        {QDateTime(QDate(2024, 7, 14), QTime(23, 58)), QDateTime(QDate(2024, 7, 15), QTime(0, 3)),
         "(start: 07/14 at 11:58 PM)", "(07/14 at 11:58 PM - 07/15 at 12:03 AM)"},
        // Same month and day of another year: the same-day form.
        {QDateTime(QDate(2023, 7, 14), QTime(9, 0)), QDateTime(QDate(2024, 7, 14), QTime(9, 1)),
         "(start: 07/14 at 09:00 AM)", "(07/14 at 09:00 AM to 09:01 AM)"},
        {QDateTime(), QDateTime(QDate(2024, 7, 15), QTime(0, 3)), nullptr,
         "( - 07/15 at 12:03 AM)"},
    };
    // The clock lambda captures now by reference, so assigning now between PrintStartDate and
    // PrintEndDate moves the time that cStartEnd reads.
    for (const auto &c : cases) {
        QDateTime now = c.start;
        cStartEnd times([&] { return now; });
        QLabel label;
        // A null start caption skips PrintStartDate, so the end caption has nothing before " - ".
        if (c.startCaption) {
            times.PrintStartDate(label);
            EXPECT_EQ(label.text(), QString::fromLatin1(c.startCaption));
        }
        now = c.end;
        times.PrintEndDate(label);
        EXPECT_EQ(label.text(), QString::fromLatin1(c.endCaption));
        // Job and path texts must never be read as markup, so the caption is set as plain text.
        EXPECT_EQ(label.textFormat(), Qt::PlainText);
    }
}

} // namespace
