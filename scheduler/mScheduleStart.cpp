/*
 * Brings the scheduler up in a fixed order. It claims the per-user endpoint, or leaves when
 * another copy holds it, then sets the window icon, creates the runner and applies the stored
 * priority. It then builds the tray and the form, routes endpoint messages to the form, starts it
 * and runs the event loop. Errors go through report, which writes to both the error log and
 * stderr.
 */
#include "scheduler/mScheduleStart.h"

#include "icons/BackupIcons.h"
#include "scheduler/frmQuorinSchedule.h"
#include "scheduler/frmSysTray.h"
#include "scheduler/libThread.h"
#include "scheduler/modQuorinSchedule.h"

#include "ipc/InterProc.h"
#include "ipc/IpcEndpoints.h"
#include "job/cErrorReporter.h"
#include "job/cProgramSettings.h"
#include "job/cScheduleRun.h"

#include <QApplication>

#include <cstdio>
#include <exception>

namespace quorin::mScheduleStart {

namespace {

void report(const QString &procedure, const QString &error)
{
    cErrorReporter::instance().ReportError(true, error, QStringLiteral("mScheduleStart"),
                                           procedure);
    // The stderr line lets whoever started the process see why it ended, as with exit code 1
    // below.
    std::fprintf(stderr, "QuorinSchedule: %s\n", qPrintable(error));
}

} // namespace

void ApplyPriorityFromSettings()
{
    try {
        cProgramSettings settings;
        settings.Load();
        libThread::SetProcessPriority(0, settings.ThreadPriority());
    } catch (const std::exception &e) {
        report(QStringLiteral("Main"), QString::fromStdString(e.what()));
    }
}

int Main(const QStringList &arguments)
{
    InterProc endpoint(IpcEndpoints::Scheduler);
    if (endpoint.anotherCopyRuns())
        return 0;
    if (endpoint.listenResult() != InterProc::ListenResult::Listening) {
        report(QStringLiteral("Main"),
               QStringLiteral("The scheduler's message endpoint \"%1\" could not be set up.")
                   .arg(IpcEndpoints::Scheduler));
        return 1;
    }

    QApplication::setWindowIcon(BackupIcons::icon(QStringLiteral("BACKUP")));
    cScheduleRun runner;
    ApplyPriorityFromSettings();

    frmSysTray tray;
    frmQuorinSchedule::Services services;
    // endpoint is captured by reference; it lives in Main until exec returns, as long as the form
    // that calls this.
    services.openMainProgram = [&endpoint] {
        if (!modQuorinSchedule::OpenMainProgram(endpoint))
            report(QStringLiteral("OpenMainProgram"),
                   QStringLiteral("\"%1\" could not be started.")
                       .arg(modQuorinSchedule::MainProgramPath()));
    };
    frmQuorinSchedule form(tray, runner, std::move(services));
    QObject::connect(&endpoint, &InterProc::MessageReceived, &form,
                     &frmQuorinSchedule::MessageReceived);
    // mid(1) drops the program name.
    form.Start(arguments.mid(1));
    return QApplication::exec();
}

} // namespace quorin::mScheduleStart
