#include "engine/mStart.h"

#include "engine/AbortSignals.h"

#include "core/Clock.h"
#include "core/LaunchToken.h"
#include "job/cErrorReporter.h"
#include "job/cJobStore.h"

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

int Main(const QStringList &arguments, cQuorinBackup::Services services)
{
    // The arguments after the program's name, as the one command-line text they stand for.
    const QString commandLine = arguments.mid(1).join(QLatin1Char(' '));
    const CommandLine checked = Check(commandLine, LaunchToken::value());
    if (checked.outcome == CommandLine::Outcome::Empty)
        return 0;
    if (!services.clock)
        services.clock = std::make_shared<SystemClock>(SystemClock::scaleFromEnvironment("QUORIN_ENGINE_WAIT_SCALE"));
    if (checked.outcome == CommandLine::Outcome::Refused) {
        services.clock->sleep(std::chrono::milliseconds(5000));
        return 0;
    }
    std::optional<cJobSchedule> entry;
    try {
        entry = cJobStore().GetSchedule(checked.jobName, true);
    } catch (const std::exception &error) {
        cErrorReporter::instance().ReportError(true, QString::fromStdString(error.what()), QStringLiteral("mStart"),
                                               QStringLiteral("Main"));
        return 0;
    }
    if (!entry)
        return 0;
    cQuorinBackup run(std::move(services));
    // SIGTERM and SIGINT abort the run the way "abortbackup" does.
    AbortSignals abortSignals;
    QObject::connect(&abortSignals, &AbortSignals::aborted, &run, [&run] { run.setAbort(true); });
    run.Backup(*entry);
    return 0;
}

} // namespace quorin::engine::mStart
