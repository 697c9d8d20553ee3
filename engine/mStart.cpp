#include "engine/mStart.h"

#include "engine/AbortSignals.h"

#include "core/Clock.h"
#include "core/LaunchToken.h"
#include "job/cErrorReporter.h"
#include "job/cJobStore.h"
#include "ipc/InterProc.h"
#include "ipc/IpcEndpoints.h"
#include "ipc/IpcMessage.h"

#include <chrono>

namespace quorin::engine::mStart {

CommandLine Check(const QString &commandLine, const QString &launchToken)
{
    if (commandLine.isEmpty())
        return {};
    QString text = commandLine;
    if (text.startsWith(QLatin1Char('"')))
        text.remove(0, 1);
    if (text.endsWith(QLatin1Char('"')))
        text.chop(1);
    const qsizetype star = text.indexOf(QLatin1Char('*'));
    if (star < 0)
        return {CommandLine::Outcome::Refused, {}};
    if (text.left(star) != launchToken)
        return {CommandLine::Outcome::Refused, {}};
    return {CommandLine::Outcome::Run, text.mid(star + 1)};
}

void pReportFailedStart(const QString &jobName, const QString &error)
{
    // The store cannot be read (a full disk, say): no run and no last-run record, but the
    // result and its reason reach the log (or the error output) and the main window.
    cErrorReporter::instance().ReportError(true,
                                           QStringLiteral("The job %1 ended with the result %2: %3")
                                               .arg(jobName)
                                               .arg(toInt(ResultCode::Failed))
                                               .arg(error),
                                           QStringLiteral("mStart"), QStringLiteral("Main"));
    InterProc endpoint(IpcEndpoints::Engine);
    endpoint.setMessageText(IpcMessage::compose(
        IpcWords::BackupDone, {jobName, QString::number(toInt(ResultCode::Failed))}));
    endpoint.setTargetName(IpcEndpoints::MainWindow);
    endpoint.setSendOption(0);
    endpoint.Send();
}

int Main(const QStringList &arguments, cQuorinBackup::Services services)
{
    // The arguments after the program's name, as the one command-line text they stand for.
    const QString commandLine = arguments.mid(1).join(QLatin1Char(' '));
    const CommandLine checked = Check(commandLine, LaunchToken::value());
    if (checked.outcome == CommandLine::Outcome::Empty)
        return 0;
    if (!services.clock)
        services.clock = std::make_shared<SystemClock>(
            SystemClock::scaleFromEnvironment("QUORIN_ENGINE_WAIT_SCALE"));
    if (checked.outcome == CommandLine::Outcome::Refused) {
        services.clock->sleep(std::chrono::milliseconds(5000));
        return 0;
    }
    std::optional<cJobSchedule> entry;
    try {
        entry = cJobStore().GetSchedule(checked.jobName, true);
    } catch (const std::exception &error) {
        pReportFailedStart(checked.jobName, QString::fromStdString(error.what()));
        return 0;
    }
    if (!entry)
        return 0;
    cQuorinBackup run(std::move(services));
    // SIGTERM, SIGINT and SIGHUP abort the run the way "abortbackup" does.
    AbortSignals abortSignals;
    QObject::connect(&abortSignals, &AbortSignals::aborted, &run, [&run] { run.setAbort(true); });
    run.Backup(*entry);
    return 0;
}

} // namespace quorin::engine::mStart
