#include "core/LocalTime.h"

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
    out.second = local.tm_sec > 59 ? 59 : local.tm_sec;
    out.offsetSeconds = static_cast<int>(local.tm_gmtoff);
    return out;
}

QString isoText(std::int64_t unixSeconds)
{
    const std::optional<Fields> f = fieldsOf(unixSeconds);
    if (!f || f->year < 1000 || f->year > 9999)
        return {};
    char text[32];
    char *p = text;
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
        put(offset / 60 % 60, 2);
    }
    return QString::fromLatin1(text, p - text);
}

} // namespace quorin::LocalTime
