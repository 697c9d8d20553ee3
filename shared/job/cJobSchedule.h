#pragma once
// The schedule entry of one job: when it runs, the job it holds, whether its schedule is
// switched off, and the record of its last run. A value type, like cBackupJob.
//
// An entry read from the store whose stored values are out of range (a hand-edited store, a
// damaged one) lists each such value in StoredValueProblems(), and holds the field's initial
// value in its place: the windows show the problem, the engine refuses to run the job, and a
// save from the editor stores values in range again. Nothing here throws.

#include "job/cBackupJob.h"

#include "core/ValueCodes.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace quorin {

class cJobStore;

class cJobSchedule
{
public:
    // WeeklyDays bits.
    static constexpr std::uint8_t Sunday = 2, Monday = 4, Tuesday = 8, Wednesday = 16,
                                  Thursday = 32, Friday = 64, Saturday = 128;

    cJobSchedule() = default;

    ::quorin::ScheduleKind ScheduleKind() const { return m_scheduleKind; }
    void setScheduleKind(::quorin::ScheduleKind v) { m_scheduleKind = v; }
    // The calendar date of the single run (kind 4); its time of day is StartTime. Stored as a
    // date, so it reads back as the same day in every time zone.
    const QDate &DateRunAtOnce() const { return m_dateRunAtOnce; }
    void setDateRunAtOnce(const QDate &v) { m_dateRunAtOnce = v; }
    // "hh:mm", 24-hour.
    const QString &StartTime() const { return m_startTime; }
    void setStartTime(const QString &v) { m_startTime = v; }
    std::uint8_t WeeklyDays() const { return m_weeklyDays; }
    // Builds WeeklyDays from the seven day boxes, Monday first (Monday and Friday give 68).
    void SetWeeklyDays(bool monday, bool tuesday, bool wednesday, bool thursday, bool friday,
                       bool saturday, bool sunday);
    // 1..31. A day beyond the end of a month runs on that month's last day.
    std::uint8_t DayOfMonth() const { return m_dayOfMonth; }
    void setDayOfMonth(std::uint8_t v) { m_dayOfMonth = v; }
    std::uint8_t Edited() const { return m_edited; }
    void setEdited(std::uint8_t v) { m_edited = v; }
    // Not 0: the schedule is switched off. Written only by cJobStore::EnableJobSchedule and
    // DisableJobSchedule; SaveSchedule never changes the stored value.
    std::uint8_t Disabled() const { return m_disabled; }

    const cBackupJob &Job() const { return m_job; }
    cBackupJob &Job() { return m_job; }
    void setJob(const cBackupJob &v) { m_job = v; }

    // The last-run record, written by the engine at the end of every run.
    const QDateTime &LastRunDate() const { return m_lastRunDate; }
    void setLastRunDate(const QDateTime &v) { m_lastRunDate = v; }
    ::quorin::LastRunStatus LastRunStatus() const { return m_lastRunStatus; }
    void setLastRunStatus(::quorin::LastRunStatus v) { m_lastRunStatus = v; }
    const QString &LastRunMessage() const { return m_lastRunMessage; }
    void setLastRunMessage(const QString &v) { m_lastRunMessage = v; }
    // Why the last run failed, in the words of its report's ERROR lines; empty after a run
    // that succeeded and for a store that did not keep it yet.
    const QString &LastRunReason() const { return m_lastRunReason; }
    void setLastRunReason(const QString &v) { m_lastRunReason = v; }

    // The next due date-time, in local time, measured from now (the first overload) or from
    // the given moment.
    //  - strictlyAfter true: the first due time later than `now`; false: a due time equal to
    //    `now` counts (the schedule runner asks so for the minute it is checking).
    //  - hasNext (out): true when there is a next run; false for on demand, for a once-job whose
    //    moment has passed, for a weekly job without days and for an unreadable StartTime or
    //    date. The result is then an invalid QDateTime.
    // The main window passes true and ignores hasNext.
    QDateTime GetNextRunDate(bool strictlyAfter, bool &hasNext) const;
    QDateTime GetNextRunDate(bool strictlyAfter, bool &hasNext, const QDateTime &now) const;

    // One sentence per stored value that is out of range (see above); empty for a sound entry.
    const QStringList &StoredValueProblems() const { return m_storedValueProblems; }

    bool operator==(const cJobSchedule &) const = default;

private:
    friend class cJobStore;
    void setDisabled(std::uint8_t v) { m_disabled = v; }
    void setWeeklyDaysMask(std::uint8_t v) { m_weeklyDays = v; }
    void setStoredValueProblems(const QStringList &v) { m_storedValueProblems = v; }

    ::quorin::ScheduleKind m_scheduleKind = ::quorin::ScheduleKind::OnDemand;
    QDate m_dateRunAtOnce;
    QString m_startTime = QStringLiteral("00:00");
    std::uint8_t m_weeklyDays = 0;
    std::uint8_t m_dayOfMonth = 1;
    std::uint8_t m_edited = 0;
    std::uint8_t m_disabled = 0;
    cBackupJob m_job;
    QDateTime m_lastRunDate;
    ::quorin::LastRunStatus m_lastRunStatus = ::quorin::LastRunStatus::None;
    QString m_lastRunMessage;
    QString m_lastRunReason;
    QStringList m_storedValueProblems;
};

} // namespace quorin
