#pragma once
// The start-up entry of the options dialog: an XDG autostart entry
// "$XDG_CONFIG_HOME/autostart/Ferrovale.desktop" (~/.config/autostart when XDG_CONFIG_HOME is
// not set) that runs the scheduler as `QuorinSchedule /WAIT` when the user logs in. Nothing is
// ever written anywhere else.
//
// Nothing here throws.

#include <QString>

namespace quorin::AutostartEntry {

// The entry's path; empty when the desktop has no configuration folder for this user.
QString Path();
// The entry's text for the scheduler program at that path: its Exec line quotes and escapes the
// path as the desktop entry format asks, so blanks, quotes, "$" and "%" in it are safe.
QString Contents(const QString &schedulerProgram);
// Writes the entry (replacing one that is there); false when it cannot be written.
bool Create();
// Deletes the entry; false when an entry is there and stays (it would still start the
// scheduler). A missing entry is no failure.
bool Remove();

} // namespace quorin::AutostartEntry
