/*
 * Local-time conversions through the C library. fieldsOf reads a Unix time with localtime_r and
 * isoTextTo formats its fields. unixSecondsOf inverts a wall time, by arithmetic where the offset
 * is steady and through QDateTime near a zone change.
 */
#include "core/LocalTime.h"

#include <QDateTime>

#include <cstdlib>
#include <ctime>

namespace quorin::LocalTime {

void pinLocalZone()
{
    const char *zone = std::getenv("TZ");
    if (zone != nullptr && *zone != '\0')
        return;
    ::setenv("TZ", ":/etc/localtime", 1);
    ::tzset();
}

std::optional<Fields> fieldsOf(std::int64_t unixSeconds)
{
    const auto moment = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    if (::localtime_r(&moment, &local) == nullptr)
        return std::nullopt;
    Fields out;
    out.year = local.tm_year + 1900;
    out.month = local.tm_mon + 1;
    out.day = local.tm_mday;
    out.hour = local.tm_hour;
    out.minute = local.tm_min;
    // localtime_r may give 60 for a leap second; it is held at 59 so the field stays a valid QTime
    // second.
    out.second = local.tm_sec > 59 ? 59 : local.tm_sec;
    // tm_gmtoff holds seconds east of UTC, for example 3600 for one hour ahead.
    out.offsetSeconds = static_cast<int>(local.tm_gmtoff);
    return out;
}

namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t year, int month, int day)
{
    // Counts years from March so the leap day ends a year. Check with 1970-01-01: year 1969, era
    // 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080, and 4*146097 + 135080 - 719468 = 0.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<int>(year - era * 400);
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

} // namespace

std::optional<std::int64_t> unixSecondsOf(int year, int month, int day, int hour, int minute,
                                          int second)
{
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // Rejects dates and times that do not exist, such as 30 February or hour 24.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // The wall time read as UTC lies within 14 hours of the moment; when the zone keeps one
    // offset from well before to well after, that offset is the one of the moment.
    const std::int64_t wall =
        daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    constexpr std::int64_t Margin = 86400;
    const std::optional<Fields> before = fieldsOf(wall - Margin);
    const std::optional<Fields> at = fieldsOf(wall);
    const std::optional<Fields> after = fieldsOf(wall + Margin);
    if (before && at && after && before->offsetSeconds == at->offsetSeconds &&
        at->offsetSeconds == after->offsetSeconds)
        return wall - at->offsetSeconds;
    const QDateTime moment(date, time);
    if (!moment.isValid())
        return std::nullopt;
    return moment.toSecsSinceEpoch();
}

int isoTextTo(char *out, std::int64_t unixSeconds)
{
    const std::optional<Fields> f = fieldsOf(unixSeconds);
    // Only four-digit years fit the fixed layout; anything else yields 0 bytes.
    if (!f || f->year < 1000 || f->year > 9999)
        return 0;
    char *p = out;
    const auto put = [&p](int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            p[i] = static_cast<char>('0' + value % 10);
        p += digits;
    };
    put(f->year, 4);
    *p++ = '-';
    put(f->month, 2);
    *p++ = '-';
    put(f->day, 2);
    *p++ = 'T';
    put(f->hour, 2);
    *p++ = ':';
    put(f->minute, 2);
    *p++ = ':';
    put(f->second, 2);
    if (f->offsetSeconds == 0) {
        *p++ = 'Z';
    } else {
        const int offset = f->offsetSeconds < 0 ? -f->offsetSeconds : f->offsetSeconds;
        *p++ = f->offsetSeconds < 0 ? '-' : '+';
        put(offset / 3600, 2);
        *p++ = ':';
        // An offset of -19800 gives "-05:30"; any seconds in an offset are dropped.
        put(offset / 60 % 60, 2);
    }
    return static_cast<int>(p - out);
}

QString isoText(std::int64_t unixSeconds)
{
    char text[IsoTextRoom];
    return QString::fromLatin1(text, isoTextTo(text, unixSeconds));
}

} // namespace quorin::LocalTime
