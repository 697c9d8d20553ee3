// QuorinSchedule: keeps the backup schedule running, with an icon in the notification area.

#include "scheduler/mScheduleStart.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // Without any display (a headless session) the scheduler still keeps the schedule: it runs
    // on the offscreen platform, where there is simply no tray to show the icon in.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QuorinSchedule"));
    // The Exit question is the only window: closing it must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    return quorin::mScheduleStart::Main(QApplication::arguments());
}
