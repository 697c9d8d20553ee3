#pragma once
// Jobs for the scheduler's tests, saved into the store of the current data folder.

#include "job/cJobStore.h"
#include "testsupport/WaitFor.h"

#include <QTimeZone>

#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace quorin::test {

inline cJobSchedule jobEntry(const QString &name, ScheduleKind kind,
                             const QString &startTime = QStringLiteral("08:00"))
{
    cJobSchedule entry;
    entry.Job().setJobName(name);
    entry.setScheduleKind(kind);
    entry.setStartTime(startTime);
    return entry;
}

inline void saveJob(const cJobSchedule &entry)
{
    cJobStore().SaveSchedule(entry, true);
}

// Times on the wall clock of a zone with daylight-saving changes.
inline const QTimeZone &berlinZone()
{
    static const QTimeZone zone("Europe/Berlin");
    return zone;
}
inline QDateTime berlin(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), berlinZone());
}
// A moment given in UTC, seen in Berlin (for the hour that happens twice).
inline QDateTime berlinAtUtc(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC).toTimeZone(berlinZone());
}

} // namespace quorin::test
