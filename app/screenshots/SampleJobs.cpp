#include "screenshots/SampleJobs.h"

#include "core/JobNameRules.h"
#include "job/cBackupReport.h"
#include "job/cJobStore.h"

#include <QDir>
#include <QFile>

namespace quorin::screenshots {

namespace {

struct Sample
{
    QString name;
    QString description;
    ScheduleKind kind;
    DestinationKind destination;
    QString path;
    BackupMethod method;
    LastRunStatus lastRun;
    QString lastRunMessage;
    bool disabled;
};

void store(const Sample &sample)
{
    cJobSchedule entry;
    entry.setScheduleKind(sample.kind);
    entry.setStartTime(QStringLiteral("21:30"));
    entry.setDateRunAtOnce(QDate::currentDate().addDays(3));
    entry.SetWeeklyDays(true, false, false, true, false, false, false);
    entry.setDayOfMonth(1);
    cBackupJob &job = entry.Job();
    job.setJobName(sample.name);
    job.setJobDescription(sample.description);
    job.setDestinationKind(sample.destination);
    job.setDestinationPath(sample.path);
    job.setMethod(sample.method);
    job.setFTPHost(QStringLiteral("backup.example.org"));
    job.setCDBurnerDrive(QStringLiteral("/dev/sr0"));
    cJobStore jobs;
    jobs.SaveSchedule(entry, true);
    if (sample.lastRun != LastRunStatus::None) {
        entry.setLastRunStatus(sample.lastRun);
        entry.setLastRunMessage(sample.lastRunMessage);
        entry.setLastRunDate(QDateTime::currentDateTime().addSecs(-3600 * 20));
        jobs.SaveSchedule(entry, false);
    }
    if (sample.disabled)
        jobs.DisableJobSchedule(sample.name);
}

void report(const QString &jobName, const QString &stamp)
{
    QFile file(QDir(cBackupReport::ReportFolder())
                   .filePath(JobNameRules::fileName(jobName, QLatin1Char('.') + stamp +
                                                                 QStringLiteral(".txt"))));
    if (file.open(QIODevice::WriteOnly))
        file.write("Backup report\n");
}

} // namespace

void FillSampleStore()
{
    const Sample samples[] = {
        {QStringLiteral("Documents"), QStringLiteral("Letters, invoices and the tax folder"),
         ScheduleKind::Daily, DestinationKind::Folder, QStringLiteral("/srv/backup/documents"),
         BackupMethod::Incremental, LastRunStatus::Success, QStringLiteral("Successful"), false},
        {QStringLiteral("Photos"), QStringLiteral("Camera uploads"), ScheduleKind::Weekly,
         DestinationKind::RemovableDisk, QStringLiteral("/media/ann/PHOTOS/backup"),
         BackupMethod::Differential, LastRunStatus::Failure, QStringLiteral("Drive doesn't exist"),
         false},
        {QStringLiteral("Mail archive"), QString(), ScheduleKind::Once, DestinationKind::CdDvd,
         QString(), BackupMethod::Full, LastRunStatus::None, QString(), false},
        {QStringLiteral("Projects"), QStringLiteral("Source trees, without build folders"),
         ScheduleKind::Monthly, DestinationKind::FtpServer, QString(), BackupMethod::Full,
         LastRunStatus::Success, QStringLiteral("Successful"), true},
        {QStringLiteral("Music"), QString(), ScheduleKind::OnDemand, DestinationKind::Folder,
         QStringLiteral("/srv/backup/music"), BackupMethod::Copy, LastRunStatus::None, QString(),
         false},
        {QStringLiteral("Home folder"), QStringLiteral("Everything in /home/ann"),
         ScheduleKind::Daily, DestinationKind::Folder, QStringLiteral("/srv/backup/home"),
         BackupMethod::Full, LastRunStatus::Success, QStringLiteral("Successful"), false},
    };
    for (const Sample &sample : samples)
        store(sample);
    for (const QString &stamp : {QStringLiteral("20250316213000"), QStringLiteral("20250317213000"),
                                 QStringLiteral("20250318213012")})
        report(QStringLiteral("Documents"), stamp);
}

} // namespace quorin::screenshots
