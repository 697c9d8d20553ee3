#pragma once
// What the job list shows of a job, as pure functions over its schedule entry: the icon index of
// each column and its hover twin, the tooltip of each cell and the description of the status
// panel. Every text is plain (the window shows it as such).
//
// Nothing here throws.

#include "job/cJobSchedule.h"

#include <QDateTime>
#include <QString>

namespace quorin::JobListTexts {

inline constexpr int NoIcon = -1;

// Column 2 ("scheduled"): 14 disabled, 2 once, 0 daily/weekly/monthly, none on demand.
int ScheduleIcon(const cJobSchedule &entry);
// Column 3 ("sucessful"): 0 successful, 8 failed, none never run.
int LastRunIcon(const cJobSchedule &entry);
// The picture shown while the pointer is over the row: 0->1, 2->3, 14->15 (column 2) and
// 0->5, 8->7 (column 3); other indexes stay.
int ScheduleHoverTwin(int index);
int LastRunHoverTwin(int index);

// Tooltips; empty for no tooltip. `now` is the moment the next run is counted from.
QString NameToolTip(const cBackupJob &job);
QString ScheduleToolTip(const cJobSchedule &entry, const QDateTime &now);
// "Last run status: Failed (date)" and, on the next line, why (FailureReason), led by "The
// backup is incomplete: " for a run whose set was kept though files were left out.
QString LastRunToolTip(const cJobSchedule &entry);
// Why the last run failed: the stored reason, else a last-run message that says more than
// "Failed"; empty after a success and when nothing is known.
QString FailureReason(const cJobSchedule &entry);

// The selected job's description for the status panel: name, method, description line (when
// there is one) and destination, each on its own line starting with ">> ".
QString Description(const cJobSchedule &entry);

// The destination as the description names it: "CD/DVD (drive)", the folder, "Removable disk
// (mount point)", "FTP host".
QString DestinationText(const cBackupJob &job);

} // namespace quorin::JobListTexts
