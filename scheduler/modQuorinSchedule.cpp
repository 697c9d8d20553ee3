/*
 * Starts the main program or, when its window already answers, sends it the show-window word
 * through the given endpoint. Also recognises the delayed-start argument.
 */
#include "scheduler/modQuorinSchedule.h"

#include "core/QuorinPaths.h"
#include "ipc/InterProc.h"
#include "ipc/IpcEndpoints.h"
#include "ipc/IpcMessage.h"

#include <QProcess>

namespace quorin::modQuorinSchedule {

QString MainProgramPath()
{
    return QuorinPaths::installPath(QStringLiteral("Ferrovale"));
}

bool OpenMainProgram()
{
    return QProcess::startDetached(MainProgramPath(), {QStringLiteral("/I")});
}

bool OpenMainProgram(InterProc &endpoint)
{
    if (!InterProc::isRunning(IpcEndpoints::MainWindow, std::chrono::milliseconds(300)))
        return OpenMainProgram();
    endpoint.setMessageText(IpcWords::ShowWindow);
    endpoint.setTargetName(IpcEndpoints::MainWindow);
    endpoint.setSendOption(0);
    endpoint.Send();
    return true;
}

bool AsksForDelayedStart(const QStringList &arguments)
{
    // Because the arguments are joined first, only a single "/WAIT" argument matches; an empty
    // list or any extra argument does not.
    return arguments.join(QLatin1Char(' ')).toUpper() == QLatin1String("/WAIT");
}

} // namespace quorin::modQuorinSchedule
