/*
 * Starts the main program. It first refuses to run as a second copy. It then routes SIGTERM and
 * SIGINT into the event loop, starts the scheduler, and gathers the shared values and settings
 * inside one try block. Finally it builds the window's services and the main window. Messages
 * arriving at the "Quorin Ferrovale" endpoint go to the window. The window's Closed signal plays
 * the closing zoom and only then quits the event loop. The signal handler and the event loop share
 * the socket pair g_signalPipe.
 */
#include "shell/mFerrovale.h"

#include "shell/PeerLink.h"
#include "shell/WindowLaunchers.h"
#include "shell/frmStart.h"
#include "shell/mImplode.h"

#include "core/QuorinPaths.h"
#include "ipc/InterProc.h"
#include "ipc/IpcEndpoints.h"
#include "job/cErrorReporter.h"
#include "job/cOSVersion.h"
#include "job/cProgramSettings.h"
#include "kit/AppValues.h"
#include "kit/DialogPrompts.h"
#include "kit/WindowSkin.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace quorin::mFerrovale {

namespace {

void report(const QString &error)
{
    // The error is both logged through the reporter and written to stderr, so it is seen even when
    // no window ever opens.
    cErrorReporter::instance().ReportError(true, error, QStringLiteral("mFerrovale"),
                                           QStringLiteral("Main"));
    std::fprintf(stderr, "Ferrovale: %s\n", qPrintable(error));
}

// SIGTERM and SIGINT reach the event loop through a socket pair and close the main window.
int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    // The byte's value does not matter; only its arrival counts. write() is used because it may be
    // called inside a signal handler, where Qt calls may not.
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[0], &byte, 1);
}

// From here on SIGTERM and SIGINT wait in the socket pair until the event loop takes them.
void catchTermination()
{
    // If the pair cannot be made, no handler is installed and both signals keep their default
    // action, which ends the program without saving the window's place.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls that a signal interrupted carry on instead of failing.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

void closeOnTermination(QWidget &window)
{
    if (g_signalPipe[1] < 0)
        return;
    // The notifier is a child of the window, so it is gone once the window is destroyed.
    auto *notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char byte = 0;
        // One byte is read for each wake-up, so a second signal wakes the loop again.
        [[maybe_unused]] const ssize_t read = ::read(g_signalPipe[1], &byte, 1);
        // close() runs the window's closeEvent, the same path as the user closing it.
        window.close();
    });
}

void startScheduler()
{
    // A scheduler that already runs is left alone. A failed start is only reported, and start-up
    // goes on.
    if (!SchedulerProcess::IsRunning() && !SchedulerProcess::Start())
        report(QStringLiteral("The scheduler \"%1\" could not be started.")
                   .arg(QuorinPaths::installPath(QStringLiteral("QuorinSchedule"))));
}

} // namespace

bool StartedFromTray(const QStringList &arguments)
{
    // For example, ["/i"] gives "/I" and so true, while ["/I", "x"] gives "/I X" and an empty list
    // gives "", both false.
    return arguments.join(QLatin1Char(' ')).toUpper() == QLatin1String("/I");
}

int Main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ferrovale"));
    // The program ends when the main window has closed, not when the last window of any kind does.
    QApplication::setQuitOnLastWindowClosed(false);

    InterProc endpoint(IpcEndpoints::MainWindow);
    // The check comes before the signal handlers are installed, so a second copy returns 0
    // untouched.
    if (endpoint.anotherCopyRuns())
        return 0;
    catchTermination();

    // settings is declared outside the try block because the window's services refer to it after
    // the block ends.
    cProgramSettings settings;
    try {
        if (endpoint.listenResult() != InterProc::ListenResult::Listening)
            throw std::runtime_error(
                "the message endpoint \"Quorin Ferrovale\" could not be set up");
        kit::AppValues values;
        values.windowsVersion = cOSVersion().WindowsVersion();
        startScheduler();
        values.autoExcludes = kit::BuildAutoExcludes();
        settings.Load();
        values.startedFromTray = StartedFromTray(QApplication::arguments().mid(1));
        kit::SetValues(values);
    } catch (const std::exception &e) {
        // Any std::exception thrown during set-up ends the program with 1 before any window
        // exists.
        report(QString::fromUtf8(e.what()));
        return 1;
    }

    kit::ApplySkin(app);
    kit::DialogPrompts prompts;
    InterProcLink peers(endpoint);
    EntryPointEditorLauncher editor;
    EntryPointRestoreLauncher restore;
    frmStart::Services services{prompts, peers, editor, restore, settings};
    // An engine that ends without "backupdone" (killed, crashed) leaves no endpoint behind.
    services.engineRunning = [] {
        // The engine counts as running only if its endpoint answers within 300 ms.
        return InterProc::isRunning(IpcEndpoints::Engine, std::chrono::milliseconds(300));
    };
    frmStart window(services);
    QObject::connect(&endpoint, &InterProc::MessageReceived, &window, &frmStart::MessageReceived);
    QObject::connect(&window, &frmStart::Closed, &app, [&window] {
        // quit() runs only when the closing zoom ends, or at once when no zoom is shown, so exec()
        // returns after the animation.
        mImplode::AnimateTray(window, false, [] { QCoreApplication::quit(); });
    });
    closeOnTermination(window);
    window.show();
    mImplode::AnimateTray(window, true);
    return QApplication::exec();
}

} // namespace quorin::mFerrovale
