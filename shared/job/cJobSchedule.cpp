/*
 * Works out when a schedule entry next runs and packs the weekly day boxes into a bit mask.
 * GetNextRunDate parses StartTime, then walks forward day by day or month by month from the
 * reference moment. For each candidate date it builds a due moment in the caller's time zone and
 * returns the first one the strictlyAfter rule accepts. hasNext is reset on entry and set only
 * when a moment is returned. Each kind searches a bounded range, so the search always ends.
 */
#include "job/cJobSchedule.h"

#include <QTime>

#include <algorithm>

namespace quorin {

namespace {

// The WeeklyDays bit of a Qt day of the week (1 Monday .. 7 Sunday): Sunday 2 .. Saturday 128.
std::uint8_t dayBit(int qtDayOfWeek)
{
    // Monday (1) gives 1 % 7 + 1 = 2, bit 4; Saturday (6) gives 7, bit 128; Sunday (7) gives 0 + 1
    // = 1, bit 2, matching the class constants.
    return static_cast<std::uint8_t>(1u << (qtDayOfWeek % 7 + 1));
}

} // namespace

void cJobSchedule::SetWeeklyDays(bool monday, bool tuesday, bool wednesday, bool thursday,
                                 bool friday, bool saturday, bool sunday)
{
    // Days not ticked stay clear, so seven false boxes give 0, and a weekly entry with mask 0 has
    // no next run.
    std::uint8_t mask = 0;
    if (monday)
        mask |= Monday;
    if (tuesday)
        mask |= Tuesday;
    if (wednesday)
        mask |= Wednesday;
    if (thursday)
        mask |= Thursday;
    if (friday)
        mask |= Friday;
    if (saturday)
        mask |= Saturday;
    if (sunday)
        mask |= Sunday;
    m_weeklyDays = mask;
}

QDateTime cJobSchedule::GetNextRunDate(bool strictlyAfter, bool &hasNext) const
{
    return GetNextRunDate(strictlyAfter, hasNext, QDateTime::currentDateTime());
}

QDateTime cJobSchedule::GetNextRunDate(bool strictlyAfter, bool &hasNext,
                                       const QDateTime &now) const
{
    hasNext = false;
    // An invalid reference moment would make every comparison meaningless, so it gives no next
    // run.
    if (m_scheduleKind == ::quorin::ScheduleKind::OnDemand || !now.isValid())
        return {};
    // Surrounding spaces are ignored; text that is not a time leaves hasNext false.
    QTime at = QTime::fromString(m_startTime.trimmed(), QStringLiteral("h:mm"));
    if (!at.isValid())
        return {};

    // The search gives up after a whole day of minutes, and the moment then stays invalid.
    const auto due = [&](const QDate &date) {
        QDateTime when = now; // keeps the caller's time zone
        when.setDate(date);
        when.setTime(at);
        // A time the clocks skip when they are put forward is due when they land after it.
        for (int minutes = 1; !when.isValid() && minutes <= 24 * 60; ++minutes)
            when.setTime(at.addSecs(60 * minutes));
        return when;
    };
    const auto ahead = [&](const QDateTime &when) {
        return strictlyAfter ? when > now : when >= now;
    };
    const auto found = [&](const QDateTime &when) {
        hasNext = true;
        return when;
    };

    const QDate today = now.date();
    switch (m_scheduleKind) {
    case ::quorin::ScheduleKind::Daily:
        // Two days are enough: if today's time has passed, tomorrow's has not.
        for (int d = 0; d <= 1; ++d) {
            const QDateTime when = due(today.addDays(d));
            if (ahead(when))
                return found(when);
        }
        break;
    case ::quorin::ScheduleKind::Weekly:
        // Eight days, not seven: when today is the only ticked day and its time has passed, day 7
        // is today's weekday of next week.
        for (int d = 0; d <= 7; ++d) {
            const QDate date = today.addDays(d);
            if ((m_weeklyDays & dayBit(date.dayOfWeek())) == 0)
                continue;
            const QDateTime when = due(date);
            if (ahead(when))
                return found(when);
        }
        break;
    case ::quorin::ScheduleKind::Monthly: {
        if (m_dayOfMonth < 1)
            break;
        // A day beyond the month's end (31 in April, 30 in February) runs on its last day,
        // so no month is skipped.
        const QDate first(today.year(), today.month(), 1);
        // Thirteen months cover the case where this month's run has passed and the same day recurs
        // a year later.
        for (int m = 0; m <= 12; ++m) {
            const QDate month = first.addMonths(m);
            // For example, day 31 in April gives min(31, 30) = 30.
            const int day = std::min<int>(m_dayOfMonth, month.daysInMonth());
            const QDateTime when = due(QDate(month.year(), month.month(), day));
            if (ahead(when))
                return found(when);
        }
        break;
    }
    case ::quorin::ScheduleKind::Once: {
        // An unset date means the once-job has nothing to run.
        if (!m_dateRunAtOnce.isValid())
            break;
        const QDateTime when = due(m_dateRunAtOnce);
        if (ahead(when))
            return found(when);
        break;
    }
    default:
        break;
    }
    return {};
}

} // namespace quorin
