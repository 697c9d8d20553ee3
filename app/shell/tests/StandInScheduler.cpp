// Stands in for QuorinSchedule in the shell's tests: holds the scheduler's endpoint, writes the
// first message it receives ("sender:text") to "scheduler-received.txt" in the data folder and
// ends; it ends by itself after 30 seconds.

#include "core/QuorinPaths.h"
#include "ipc/InterProc.h"
#include "ipc/IpcEndpoints.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

using namespace quorin;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    InterProc endpoint(IpcEndpoints::Scheduler);
    if (endpoint.listenResult() != InterProc::ListenResult::Listening)
        return 1;
    QObject::connect(
        &endpoint, &InterProc::MessageReceived, [](const QString &sender, const QString &text) {
            QFile file(QuorinPaths::dataPath(QStringLiteral("scheduler-received.txt")));
            if (file.open(QIODevice::Append))
                file.write((sender + QLatin1Char(':') + text + QLatin1Char('\n')).toUtf8());
            file.close();
            QCoreApplication::quit();
        });
    QTimer::singleShot(30000, &app, &QCoreApplication::quit);
    return QCoreApplication::exec();
}
