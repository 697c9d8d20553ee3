#pragma once
// Jobs in every state for the shell's tests, saved into the store of the current data folder.

#include "job/cJobStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>

#include <functional>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace quorin::test {

struct JobState
{
    QString name{};
    ScheduleKind kind = ScheduleKind::OnDemand;
    LastRunStatus lastRun = LastRunStatus::None;
    QString lastRunMessage{};
    bool disabled = false;
    DestinationKind destination = DestinationKind::Folder;
    QString path = QStringLiteral("/srv/backup");
    QString description{};
};

// Saves the job as the editor would, then its last run as the engine would, then disables it.
inline void storeJob(const JobState &state)
{
    cJobSchedule entry;
    entry.setScheduleKind(state.kind);
    entry.setStartTime(QStringLiteral("14:30"));
    entry.setDateRunAtOnce(QDate(2029, 1, 2));
    entry.SetWeeklyDays(true, false, false, false, false, false, false);
    entry.setDayOfMonth(5);
    cBackupJob &job = entry.Job();
    job.setJobName(state.name);
    job.setJobDescription(state.description);
    job.setDestinationKind(state.destination);
    job.setDestinationPath(state.path);
    job.setFTPHost(QStringLiteral("ftp.example.org"));
    job.setCDBurnerDrive(QStringLiteral("/dev/sr0"));
    cJobStore store;
    store.SaveSchedule(entry, true);
    if (state.lastRun != LastRunStatus::None) {
        entry.setLastRunStatus(state.lastRun);
        entry.setLastRunMessage(state.lastRunMessage);
        entry.setLastRunDate(QDateTime(QDate(2025, 3, 17), QTime(14, 30)));
        store.SaveSchedule(entry, false);
    }
    if (state.disabled)
        store.DisableJobSchedule(state.name);
}

// Lets events through until the condition holds (at most a few seconds).
inline bool waitFor(const std::function<bool()> &condition, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace quorin::test
