/*
 * Turns a job's schedule entry into what the job list shows: an icon index per column and its
 * hover twin, a tooltip per cell, and the status panel description. Each function stands alone
 * over the entry and its cBackupJob, with no shared state. LastRunToolTip builds on FailureReason,
 * and Description builds on the method and destination texts. ScheduleToolTip asks the entry for
 * its next run counted from the `now` it is given, and the removable-disk text asks QStorageInfo
 * for the volume's mount point.
 */
#include "shell/JobListTexts.h"

#include "core/RunMessages.h"
#include "kit/AppValues.h"

#include <QStorageInfo>

namespace quorin::JobListTexts {

namespace {

QString methodText(BackupMethod method)
{
    // An out-of-range method value falls through the switch to the empty string below.
    switch (method) {
    case BackupMethod::Copy:
        return QStringLiteral("Copy");
    case BackupMethod::Full:
        return QStringLiteral("Full");
    case BackupMethod::Differential:
        return QStringLiteral("Differential");
    case BackupMethod::Incremental:
        return QStringLiteral("Incremental");
    }
    return {};
}

// The mount point of the volume that holds the path; the path itself while none does.
QString volumeOf(const QString &path)
{
    // A volume that is not valid or not ready, such as a disk that is not mounted, leaves the
    // stored path shown as it is.
    const QStorageInfo volume(path);
    return volume.isValid() && volume.isReady() ? volume.rootPath() : path;
}

// The one moment a once-job runs at, also when it lies in the past.
QDateTime onceMoment(const cJobSchedule &entry)
{
    // StartTime is read in the "hh:mm" form, e.g. "14:30", and joined to the stored once-date.
    return QDateTime(entry.DateRunAtOnce(),
                     QTime::fromString(entry.StartTime(), QStringLiteral("hh:mm")));
}

} // namespace

int ScheduleIcon(const cJobSchedule &entry)
{
    // The disabled test comes before the kind, so a disabled daily job shows 14, not 0.
    if (entry.Disabled() == 1)
        return 14;
    switch (entry.ScheduleKind()) {
    case ScheduleKind::Once:
        return 2;
    case ScheduleKind::Daily:
    case ScheduleKind::Weekly:
    case ScheduleKind::Monthly:
        return 0;
    case ScheduleKind::OnDemand:
        break;
    }
    return NoIcon;
}

int LastRunIcon(const cJobSchedule &entry)
{
    switch (entry.LastRunStatus()) {
    case LastRunStatus::Success:
        return 0;
    case LastRunStatus::Failure:
        return 8;
    case LastRunStatus::None:
        break;
    }
    return NoIcon;
}

// Maps a resting icon to its hover picture; e.g. a once-job's 2 becomes 3 under the pointer, and
// NoIcon stays NoIcon.
int ScheduleHoverTwin(int index)
{
    switch (index) {
    case 0:
        return 1;
    case 2:
        return 3;
    case 14:
        return 15;
    default:
        return index;
    }
}

int LastRunHoverTwin(int index)
{
    switch (index) {
    case 0:
        return 5;
    case 8:
        return 7;
    default:
        return index;
    }
}

QString NameToolTip(const cBackupJob &job)
{
    const QString head = QStringLiteral("Backup to ");
    switch (job.DestinationKind()) {
    case DestinationKind::Folder:
        return head + job.DestinationPath();
    case DestinationKind::CdDvd:
        return head + QStringLiteral("CD/DVD");
    case DestinationKind::FtpServer:
        return head + QStringLiteral("FTP ") + job.FTPHost();
    case DestinationKind::RemovableDisk:
        return head + QStringLiteral("removable disk");
    }
    return head;
}

QString ScheduleToolTip(const cJobSchedule &entry, const QDateTime &now)
{
    // A run that will not come is said so, never shown as a made-up date; a disabled schedule
    // runs nothing.
    const bool disabled = entry.Disabled() != 0;
    bool hasNext = false;
    const QDateTime next = entry.GetNextRunDate(true, hasNext, now);
    // Disabled wins over hasNext, so a disabled daily job reads "next run date: none (disabled)"
    // whatever date was computed.
    const QString nextText = disabled  ? QStringLiteral(": none (disabled)")
                             : hasNext ? QStringLiteral(" at ") + kit::FormatDateTime(next)
                                       : QStringLiteral(": none");
    switch (entry.ScheduleKind()) {
    case ScheduleKind::Once: {
        // Without a next run, the entry's own once-moment is shown and " (passed)" is added,
        // whatever the disabled flag.
        const QString at = QStringLiteral("Backup one time at ") +
                           kit::FormatDateTime(hasNext ? next : onceMoment(entry));
        if (!hasNext)
            return at + QStringLiteral(" (passed)");
        return disabled ? at + QStringLiteral(" (disabled)") : at;
    }
    case ScheduleKind::Daily:
        return QStringLiteral("Backup daily, next run date") + nextText;
    case ScheduleKind::Weekly:
        return QStringLiteral("Backup weekly, next run date") + nextText;
    case ScheduleKind::Monthly:
        return QStringLiteral("Backup monthly, next run date") + nextText;
    case ScheduleKind::OnDemand:
        break;
    }
    return {};
}

QString LastRunToolTip(const cJobSchedule &entry)
{
    const QString when =
        QStringLiteral(" (") + kit::FormatDateTime(entry.LastRunDate()) + QLatin1Char(')');
    switch (entry.LastRunStatus()) {
    case LastRunStatus::Success:
        return QStringLiteral("Last run status: Successful") + when;
    case LastRunStatus::Failure: {
        const QString head = QStringLiteral("Last run status: ") + entry.LastRunMessage() + when;
        const QString reason = FailureReason(entry);
        // An incomplete-backup reason gets its own lead-in; any other reason is added on a new
        // line only when it is non-empty and differs from the message, so the same text never
        // shows twice.
        if (RunMessages::isIncompleteBackup(reason))
            return head + QStringLiteral("\nThe backup is incomplete: ") + reason;
        return reason.isEmpty() || reason == entry.LastRunMessage()
                   ? head
                   : head + QLatin1Char('\n') + reason;
    }
    case LastRunStatus::None:
        break;
    }
    return {};
}

QString FailureReason(const cJobSchedule &entry)
{
    if (entry.LastRunStatus() != LastRunStatus::Failure)
        return {};
    // A stored reason wins; otherwise the message counts as a reason only when it differs from the
    // plain RunMessages::Failed.
    if (!entry.LastRunReason().isEmpty())
        return entry.LastRunReason();
    return entry.LastRunMessage() == RunMessages::Failed ? QString() : entry.LastRunMessage();
}

QString DestinationText(const cBackupJob &job)
{
    switch (job.DestinationKind()) {
    case DestinationKind::CdDvd:
        return QStringLiteral("CD/DVD (") + job.CDBurnerDrive() + QLatin1Char(')');
    case DestinationKind::Folder:
        return job.DestinationPath();
    case DestinationKind::RemovableDisk:
        return QStringLiteral("Removable disk (") + volumeOf(job.DestinationPath()) +
               QLatin1Char(')');
    case DestinationKind::FtpServer:
        return QStringLiteral("FTP ") + job.FTPHost();
    }
    return {};
}

QString Description(const cJobSchedule &entry)
{
    const cBackupJob &job = entry.Job();
    QString descriptionLine;
    if (!job.JobDescription().isEmpty()) {
        // The 42-character cut comes before the line breaks are replaced, and "\r\n" is replaced
        // first so that it becomes one blank, not two.
        QString text = job.JobDescription().left(42);
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        text.replace(QLatin1Char('\r'), QLatin1Char(' '));
        descriptionLine = QStringLiteral(">> Description: ") + text + QLatin1Char('\n');
    }
    // With no description, descriptionLine is empty, so no blank line stands between method and
    // destination.
    return QStringLiteral(">> Name: ") + job.JobName().left(50) + QLatin1Char('\n') +
           QStringLiteral(">> Backup Method: ") + methodText(job.Method()) + QLatin1Char('\n') +
           descriptionLine + QStringLiteral(">> Destination: ") + DestinationText(job);
}

} // namespace quorin::JobListTexts
