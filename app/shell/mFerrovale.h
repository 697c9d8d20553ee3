#pragma once
// The start-up module of Ferrovale.
//
// Main, in this order: a second copy ends at once (no message, no window); the version code; the
// scheduler started (detached, no arguments) when it is not running; the date and time formats and
// the automatic excludes (kit/AppValues.h); the program settings; whether the command line is
// exactly "/I" (started from the scheduler's icon); then the main window, shown once. Closing the
// main window ends the program, and so do SIGTERM and SIGINT, which close the window as Exit
// does (the window's place is saved).
//
// A failure of the settings or of the message endpoint is logged and ends the program with 1 before
// any window shows. A scheduler that cannot be started is logged and the window opens all the same
// (running a job says that the scheduler cannot be reached).

#include <QStringList>

namespace quorin::mFerrovale {

int Main(int argc, char **argv);

// gStartedFromTray: the arguments after the program's name, joined by blanks and upper-cased,
// are exactly "/I".
bool StartedFromTray(const QStringList &arguments);

} // namespace quorin::mFerrovale
