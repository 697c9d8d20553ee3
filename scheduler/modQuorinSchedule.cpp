#include "scheduler/modQuorinSchedule.h"

#include "core/QuorinPaths.h"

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

bool AsksForDelayedStart(const QStringList &arguments)
{
    return arguments.join(QLatin1Char(' ')).toUpper() == QLatin1String("/WAIT");
}

} // namespace quorin::modQuorinSchedule
