#pragma once
// The suite's icons "BACKUP" to "BACKUP5", drawn at run time in every size a tray or a window
// asks for:
//   "BACKUP"   the schedule is on (also the programs' window icon)
//   "BACKUP1"  the schedule is off
//   "BACKUP2", "BACKUP3", "BACKUP4"  the three steps of the busy animation
//   "BACKUP5"  the schedule waits to start
// Needs a QGuiApplication.

#include <QIcon>
#include <QImage>
#include <QString>
#include <QStringList>

namespace quorin::BackupIcons {

// The six names, "BACKUP" first.
QStringList names();
// An empty icon for an unknown name.
QIcon icon(const QString &name);
// One size of it (square, `size` pixels).
QImage image(const QString &name, int size);

} // namespace quorin::BackupIcons
