#pragma once
// Local dates of Unix times, straight from the C library, for code that converts the dates of
// every file of a run.
//
// With TZ unset the C library looks at /etc/localtime again on every conversion (a stat each
// time, and QDateTime converts more than once for one date). pinLocalZone() names that file in
// TZ once, so the zone is read once for the whole process: a process that runs for minutes
// keeps the zone it started with. A zone set in TZ is left as it is.

#include <QString>

#include <cstdint>
#include <optional>

namespace quorin::LocalTime {

struct Fields
{
    int year = 0;
    int month = 0; // 1..12
    int day = 0;   // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;        // 0..59 (a leap second counts as 59)
    int offsetSeconds = 0; // local time minus UTC at that moment
};

// Sets TZ to ":/etc/localtime" when it is unset or empty.
void pinLocalZone();

// The local date and time of a Unix time; std::nullopt when the C library cannot tell.
std::optional<Fields> fieldsOf(std::int64_t unixSeconds);

// The moment as ISO 8601 in local time with the offset in force then:
// "2026-03-29T03:00:00+02:00", "Z" for a zero offset (as QDateTime writes a moment at its own
// offset with Qt::ISODate). Empty for a moment outside the years 1000 to 9999.
QString isoText(std::int64_t unixSeconds);
// The same as ASCII bytes written to out (room for IsoTextRoom); returns their count, 0 where
// isoText() is empty.
inline constexpr int IsoTextRoom = 32;
int isoTextTo(char *out, std::int64_t unixSeconds);

// The Unix time of a local wall time (month 1..12, day 1..31), read as QDateTime(date, time)
// reads it. Away from the zone's clock changes it comes straight from the C library, which
// looks at the zone only once: a reader of many dates calls ::tzset() once before them, so a
// zone changed since is seen. Within a day of a change, where a wall time can be missing or
// doubled, QDateTime decides. std::nullopt for a date or time that does not exist.
std::optional<std::int64_t> unixSecondsOf(int year, int month, int day, int hour, int minute,
                                          int second);

} // namespace quorin::LocalTime
