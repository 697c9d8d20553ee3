#pragma once
// Jobs in every state for the shell's tests (and the screenshots), saved into the store of the
// current data folder.

#include "core/JobNameRules.h"
#include "job/cBackupReport.h"
#include "job/cJobStore.h"
#include "testsupport/WaitFor.h"

#include <QFile>
#include <QString>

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
    QString lastRunReason{};
    bool disabled = false;
    DestinationKind destination = DestinationKind::Folder;
    QString path = QStringLiteral("/srv/backup");
    QString description{};
    BackupMethod method = BackupMethod::Full;
    QString startTime = QStringLiteral("14:30");
    QDate onceDate = QDate(2029, 1, 2);
    QDateTime lastRunDate = QDateTime(QDate(2025, 3, 17), QTime(14, 30));
};

// Saves the job as the editor would, then its last run as the engine would, then disables it.
inline void storeJob(const JobState &state)
{
    cJobSchedule entry;
    entry.setScheduleKind(state.kind);
    entry.setStartTime(state.startTime);
    entry.setDateRunAtOnce(state.onceDate);
    entry.SetWeeklyDays(true, false, false, false, false, false, false);
    entry.setDayOfMonth(5);
    cBackupJob &job = entry.Job();
    job.setJobName(state.name);
    job.setJobDescription(state.description);
    job.setDestinationKind(state.destination);
    job.setDestinationPath(state.path);
    job.setMethod(state.method);
    job.setFTPHost(QStringLiteral("ftp.example.org"));
    job.setCDBurnerDrive(QStringLiteral("/dev/sr0"));
    cJobStore store;
    store.SaveSchedule(entry, true);
    if (state.lastRun != LastRunStatus::None) {
        entry.setLastRunStatus(state.lastRun);
        entry.setLastRunMessage(state.lastRunMessage);
        entry.setLastRunReason(state.lastRunReason);
        entry.setLastRunDate(state.lastRunDate);
        store.SaveSchedule(entry, false);
    }
    if (state.disabled)
        store.DisableJobSchedule(state.name);
}

// A report file of the job for the run at the stamp ("yyyyMMddhhmmss"); returns its path.
inline QString writeReport(const QString &jobName, const QString &stamp)
{
    const QString path =
        cBackupReport::ReportFolder() +
        JobNameRules::fileName(jobName, QLatin1Char('.') + stamp + QStringLiteral(".txt"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("Backup report\n");
    return path;
}

} // namespace quorin::test
