// Local dates straight from the C library: right on both sides of a zone's clock changes and
// of the 2038 boundary of 32-bit times, in the form QDateTime gives, and the zone read once.

#include "core/Clock.h"
#include "core/LocalTime.h"
#include "testsupport/SteppingClock.h"
#include "testsupport/ZoneFor.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

using namespace quorin;

namespace {

using test::ZoneFor;

struct Case
{
    const char *zone;
    std::int64_t unixSeconds;
    const char *iso;
};

const Case Cases[] = {
    // Spring forward and fall back.
    {"Europe/Berlin", 1774745999, "2026-03-29T01:59:59+01:00"},
    {"Europe/Berlin", 1774746000, "2026-03-29T03:00:00+02:00"},
    {"Europe/Berlin", 1792889999, "2026-10-25T02:59:59+02:00"},
    {"Europe/Berlin", 1792890000, "2026-10-25T02:00:00+01:00"},
    {"America/New_York", 1772953199, "2026-03-08T01:59:59-05:00"},
    {"America/New_York", 1772953200, "2026-03-08T03:00:00-04:00"},
    {"Australia/Lord_Howe", 1775314799, "2026-04-05T01:59:59+11:00"},
    {"Australia/Lord_Howe", 1775314800, "2026-04-05T01:30:00+10:30"},
    // The last second of 32-bit time and the first after it, and clock changes beyond.
    {"Europe/Berlin", 2147483647, "2038-01-19T04:14:07+01:00"},
    {"Europe/Berlin", 2147483648, "2038-01-19T04:14:08+01:00"},
    {"Europe/Berlin", 2153350799, "2038-03-28T01:59:59+01:00"},
    {"Europe/Berlin", 2153350800, "2038-03-28T03:00:00+02:00"},
    {"America/New_York", 2147483648, "2038-01-18T22:14:08-05:00"},
    {"America/New_York", 2235621600, "2040-11-04T01:00:00-05:00"},
    {"Australia/Lord_Howe", 2169646200, "2038-10-03T02:30:00+11:00"},
    {"UTC", 2147483648, "2038-01-19T03:14:08Z"},
    {"UTC", 0, "1970-01-01T00:00:00Z"},
    {"Europe/Berlin", -100000, "1969-12-30T21:13:20+01:00"},
};

} // namespace

TEST(LocalTime, DatesFollowTheZoneAcrossItsClockChangesAnd2038)
{
    for (const Case &c : Cases) {
        ZoneFor zone(c.zone);
        EXPECT_EQ(LocalTime::isoText(c.unixSeconds).toStdString(), c.iso)
            << c.zone << " " << c.unixSeconds;
        // The same text as QDateTime writes for the moment at its own offset.
        const QDateTime moment = QDateTime::fromSecsSinceEpoch(c.unixSeconds);
        EXPECT_EQ(
            moment.toOffsetFromUtc(moment.offsetFromUtc()).toString(Qt::ISODate).toStdString(),
            c.iso)
            << c.zone << " " << c.unixSeconds;
        const auto fields = LocalTime::fieldsOf(c.unixSeconds);
        ASSERT_TRUE(fields);
        EXPECT_EQ(fields->offsetSeconds, moment.offsetFromUtc()) << c.zone << " " << c.unixSeconds;
        EXPECT_EQ(fields->hour, moment.time().hour()) << c.zone << " " << c.unixSeconds;
    }
}

TEST(LocalTime, PinningNamesTheSystemZoneOnceAndKeepsAZoneThatIsSet)
{
    {
        ZoneFor zone(nullptr);
        const std::int64_t summer = 1782000000;
        const auto before = LocalTime::fieldsOf(summer);
        LocalTime::pinLocalZone();
        ASSERT_NE(std::getenv("TZ"), nullptr);
        EXPECT_STREQ(std::getenv("TZ"), ":/etc/localtime");
        const auto after = LocalTime::fieldsOf(summer);
        ASSERT_TRUE(before && after);
        EXPECT_EQ(before->offsetSeconds, after->offsetSeconds);
        EXPECT_EQ(before->hour, after->hour);
    }
    {
        ZoneFor zone("America/New_York");
        LocalTime::pinLocalZone();
        EXPECT_STREQ(std::getenv("TZ"), "America/New_York");
        EXPECT_EQ(LocalTime::isoText(1772953200).toStdString(), "2026-03-08T03:00:00-04:00");
    }
    {
        ZoneFor zone("");
        LocalTime::pinLocalZone();
        EXPECT_STREQ(std::getenv("TZ"), ":/etc/localtime");
    }
}

TEST(LocalTime, MomentsOutsideFourDigitYearsHaveNoText)
{
    ZoneFor zone("UTC");
    EXPECT_TRUE(LocalTime::isoText(-62200000000).isEmpty()); // the year 28 BC
    EXPECT_TRUE(LocalTime::isoText(253402300800).isEmpty()); // 10000-01-01
    EXPECT_EQ(LocalTime::isoText(253402300799).toStdString(), "9999-12-31T23:59:59Z");
}

// The real clock's numbers for "now" are those of its now(), in zones with half-hour and
// negative offsets; a fake clock's are those of the moment it was set to.
TEST(LocalTime, ClockFieldsAreThoseOfNow)
{
    for (const char *zone : {"UTC", "America/St_Johns", "Asia/Kathmandu"}) {
        SCOPED_TRACE(zone);
        const ZoneFor pinned(zone);
        const SystemClock clock;
        bool compared = false;
        // Both taken within one second (a few tries at most).
        for (int tries = 0; tries < 50 && !compared; ++tries) {
            const qint64 before = QDateTime::currentMSecsSinceEpoch();
            const LocalTime::Fields fields = clock.nowFields();
            const QDateTime now = clock.now();
            if (before / 1000 != QDateTime::currentMSecsSinceEpoch() / 1000)
                continue;
            compared = true;
            EXPECT_EQ(fields.year, now.date().year());
            EXPECT_EQ(fields.month, now.date().month());
            EXPECT_EQ(fields.day, now.date().day());
            EXPECT_EQ(fields.hour, now.time().hour());
            EXPECT_EQ(fields.minute, now.time().minute());
            EXPECT_EQ(fields.second, now.time().second());
            EXPECT_EQ(fields.offsetSeconds, now.offsetFromUtc());
            // Asked again in the same second: the same numbers.
            const LocalTime::Fields again = clock.nowFields();
            if (before / 1000 == QDateTime::currentMSecsSinceEpoch() / 1000)
                EXPECT_EQ(again.second, fields.second);
        }
        EXPECT_TRUE(compared);
    }
    const test::SteppingClock fake(QDateTime(QDate(2038, 1, 19), QTime(3, 14, 8)));
    const LocalTime::Fields fields = fake.nowFields();
    EXPECT_EQ((std::vector<int>{fields.year, fields.month, fields.day, fields.hour, fields.minute,
                                fields.second}),
              (std::vector<int>{2038, 1, 19, 3, 14, 8}));
}
