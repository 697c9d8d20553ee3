#pragma once
// Start-up of QuorinSchedule: one copy per user, the process priority from the settings, the
// icon, the schedule. Every step that fails is reported to the error log; a failure never
// leaves a process that holds the endpoint without doing its work:
//  - the endpoint cannot be set up: the program ends (exit code 1);
//  - the settings cannot be read: the priority stays as it was;
//  - the schedule cannot start: the icon shows the disabled look ("Start Schedule" retries).

#include <QStringList>

namespace quorin::mScheduleStart {

// Runs the scheduler until Exit; needs a QApplication. `arguments` is the whole command line,
// the program first. Returns the exit code (0 also when another copy runs).
int Main(const QStringList &arguments);

// Reads ThreadPriority from the program settings and applies it to this process. Errors are
// reported; the priority then stays as it was.
void ApplyPriorityFromSettings();

} // namespace quorin::mScheduleStart
