/*
 * Fills the job store with six sample jobs that differ in schedule kind, last-run result,
 * destination, method and whether they are disabled, then writes three reports for Documents.
 * Fields a sample leaves out keep the defaults of test::JobState. The loop gives every job the
 * same start time, once-only date and last-run time before storing it.
 */
#include "screenshots/SampleJobs.h"

#include "shell/tests/ShellTestJobs.h"

namespace quorin::screenshots {

void FillSampleStore()
{
    // Goes back twenty hours (72,000 s), not one calendar day: run at 10:00, it gives 14:00 of the
    // day before.
    const QDateTime yesterday = QDateTime::currentDateTime().addSecs(-3600 * 20);
    const QDate inThreeDays = QDate::currentDate().addDays(3);
    const test::JobState samples[] = {
        {.name = QStringLiteral("Documents"),
         .kind = ScheduleKind::Daily,
         .lastRun = LastRunStatus::Success,
         .path = QStringLiteral("/srv/backup/documents"),
         .description = QStringLiteral("Letters, invoices and the tax folder"),
         .method = BackupMethod::Incremental},
        {.name = QStringLiteral("Photos"),
         .kind = ScheduleKind::Weekly,
         .lastRun = LastRunStatus::Failure,
         .lastRunMessage = QStringLiteral("Drive doesn't exist"),
         .destination = DestinationKind::RemovableDisk,
         .path = QStringLiteral("/media/ann/PHOTOS/backup"),
         .description = QStringLiteral("Camera uploads"),
         .method = BackupMethod::Differential},
        {.name = QStringLiteral("Mail archive"),
         .kind = ScheduleKind::Once,
         .destination = DestinationKind::CdDvd},
        {.name = QStringLiteral("Projects"),
         .kind = ScheduleKind::Monthly,
         .lastRun = LastRunStatus::Success,
         .disabled = true,
         .destination = DestinationKind::FtpServer,
         .description = QStringLiteral("Source trees, without build folders")},
        {.name = QStringLiteral("Music"),
         .path = QStringLiteral("/srv/backup/music"),
         .method = BackupMethod::Copy},
        {.name = QStringLiteral("Home folder"),
         .kind = ScheduleKind::Daily,
         .lastRun = LastRunStatus::Success,
         .path = QStringLiteral("/srv/backup/home"),
         .description = QStringLiteral("Everything in /home/ann")},
    };
    // Each sample is taken as a copy so the shared fields can be set on it before it is stored.
    for (test::JobState sample : samples) {
        sample.startTime = QStringLiteral("21:30");
        sample.onceDate = inThreeDays;
        sample.lastRunDate = yesterday;
        test::storeJob(sample);
    }
    // The report stamps are fixed, unlike the job times, which follow the clock.
    for (const QString &stamp : {QStringLiteral("20250316213000"), QStringLiteral("20250317213000"),
                                 QStringLiteral("20250318213012")})
        test::writeReport(QStringLiteral("Documents"), stamp);
}

} // namespace quorin::screenshots
