#pragma once
// The scheduler's free procedures.

#include <QString>
#include <QStringList>

namespace quorin {
class InterProc;
}

namespace quorin::modQuorinSchedule {

// The main program in the install folder.
QString MainProgramPath();
// Starts the main program with "/I" (it grows out of the notification area). It ends by
// itself when a copy already runs. False when it could not be started.
bool OpenMainProgram();
// The tray's Open: a main window that runs is asked, through the scheduler's endpoint, to come
// back to the front ("showwindow": un-minimised, raised, focused); only when none runs is the
// main program started. False when it could not be started.
bool OpenMainProgram(InterProc &endpoint);
// True when the command line (the arguments after the program's name, joined by blanks)
// asks for the delayed start: "/WAIT" in any case.
bool AsksForDelayedStart(const QStringList &arguments);

} // namespace quorin::modQuorinSchedule
