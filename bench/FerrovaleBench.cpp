// Times the main window over a store of many jobs: from the start of the window to its first
// paint with the job list, a full reload of the job list, and how the window keeps up with a
// flood of progress messages (panel updates per second, the longest the event loop waited).
//   ferrovalebench [--jobs N] [--messages M]
// Runs on the platform Qt picks (run-app-bench chooses offscreen); uses a temporary data folder.

#include "shell/PeerLink.h"
#include "shell/WindowLaunchers.h"
#include "shell/frmStart.h"

#include "ipc/IpcEndpoints.h"
#include "job/cJobStore.h"
#include "job/cProgramSettings.h"
#include "kit/DialogPrompts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace quorin;

namespace {

class NoRestore : public RestoreLauncher
{
public:
    // Returns an empty pointer, so no restore wizard is ever opened.
    std::shared_ptr<kit::RestoreControl> OpenRestoreWizard(QWidget *, const QString &,
                                                           kit::RestoreStatusPanel &,
                                                           std::function<void()>) override
    {
        return {};
    }
};

// Marks the first paint of a widget.
class FirstPaint : public QObject
{
public:
    // Nanoseconds on clock at the first paint, or -1 until one has happened.
    qint64 at = -1;
    QElapsedTimer *clock = nullptr;
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Only the first paint is recorded; returning false lets every paint go through as usual.
        if (event->type() == QEvent::Paint && at < 0)
            at = clock->nsecsElapsed();
        return false;
    }
};

void fillStore(int jobs)
{
    cJobStore store;
    for (int i = 0; i < jobs; ++i) {
        cJobSchedule entry;
        // Cycles through five schedule kinds so the list holds a mix.
        entry.setScheduleKind(ScheduleKind(i % 5));
        entry.setStartTime(QStringLiteral("21:30"));
        entry.setDateRunAtOnce(QDate::currentDate().addDays(3));
        cBackupJob &job = entry.Job();
        // Zero-padded to four digits, giving names such as "Job 0001", which the flood addresses.
        job.setJobName(QStringLiteral("Job %1").arg(i, 4, 10, QLatin1Char('0')));
        job.setJobDescription(QStringLiteral("Backup number %1").arg(i));
        job.setDestinationPath(QStringLiteral("/srv/backup/%1").arg(i));
        cFileSelection selection;
        selection.AddInclude(QStringLiteral("/home/ann/folder%1/* /SUBDIR").arg(i));
        selection.AddExclude(QStringLiteral("/home/ann/folder%1/tmp /EXCLUDE").arg(i));
        job.setFileSelection(selection);
        store.SaveSchedule(entry, true);
    }
}

double ms(qint64 nanoseconds)
{
    return double(nanoseconds) / 1e6;
}

void measureRefresh(frmStart &window)
{
    std::vector<double> refreshes;
    for (int round = 0; round < 20; ++round) {
        QElapsedTimer one;
        one.start();
        window.pRefreshJobList(false);
        refreshes.push_back(ms(one.nsecsElapsed()));
    }
    std::sort(refreshes.begin(), refreshes.end());
    // With 20 sorted values, index 10 is the upper of the two middle ones and the last is the
    // worst.
    std::printf("full job-list refresh:        median %.1f ms, worst %.1f ms (20 rounds)\n",
                refreshes[10], refreshes.back());
}

// The flood: messages arrive in batches of 50 every millisecond while a probe timer measures how
// late the event loop serves it.
void measureFlood(frmStart &window, int messages)
{
    int panelUpdates = 0, sent = 0;
    // The probe should fire every 10 ms, so lateness is the gap between probes minus 10 ms; a 13.5
    // ms gap counts as 3.5 ms late. The first probe only sets lastProbe.
    qint64 worstLateNs = 0, lastProbe = 0;
    QObject::connect(&window.runMonitor(), &RunMonitor::PanelChanged, [&] { ++panelUpdates; });
    window.MessageReceived(IpcEndpoints::Engine, QStringLiteral("backupstarted|Job 0001"));
    QTimer feeder, probe;
    QElapsedTimer flood;
    feeder.setInterval(1);
    probe.setInterval(10);
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        // At most 50 messages per tick; 20000 messages take 400 ticks, and the percentage in the
        // message rises from 0 towards 100.
        for (int i = 0; i < 50 && sent < messages; ++i, ++sent)
            window.MessageReceived(IpcEndpoints::Engine,
                                   QStringLiteral("runstatussimple|Job 0001|%1|%2|%3")
                                       .arg(sent)
                                       .arg(qint64(sent) * 4096)
                                       .arg(sent * 100 / messages));
        if (sent >= messages)
            feeder.stop();
    });
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = flood.nsecsElapsed();
        if (lastProbe > 0)
            worstLateNs = std::max(worstLateNs, now - lastProbe - 10'000'000);
        lastProbe = now;
    });
    flood.start();
    feeder.start();
    probe.start();
    // The loop ends once the feeder has sent everything, so the time does not include draining
    // events still queued after the last batch.
    while (feeder.isActive())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double seconds = double(flood.nsecsElapsed()) / 1e9;
    std::printf(
        "progress flood:               %d messages in %.2f s, %d panel updates (%.1f per second), "
        "event loop late by at most %.1f ms\n",
        messages, seconds, panelUpdates, panelUpdates / seconds, ms(worstLateNs));
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    // Set before the application and before fillStore so that the store and the settings both use
    // the temporary folder.
    qputenv("QUORIN_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    int jobs = 1000, messages = 20000;
    const QStringList args = QApplication::arguments();
    // Options are read in pairs; a lone trailing argument is ignored.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--jobs"))
            jobs = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--messages"))
            messages = args[i + 1].toInt();
    }
    fillStore(jobs);

    cProgramSettings settings;
    settings.Load();
    kit::DialogPrompts prompts;
    NoPeerLink peers;
    EntryPointEditorLauncher editor;
    NoRestore restore;

    QElapsedTimer clock;
    FirstPaint painted;
    painted.clock = &clock;
    // Started before the window is built, so first paint includes construction, showing and the
    // first layout.
    clock.start();
    frmStart window({prompts, peers, editor, restore, settings});
    // The table paints on its viewport, so the filter goes there, not on the view.
    auto *grid = window.findChild<QTableView *>(QStringLiteral("grdSummary"));
    grid->viewport()->installEventFilter(&painted);
    window.show();
    while (painted.at < 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::printf("jobs in the store:            %d\n", jobs);
    std::printf("start to first paint:         %.1f ms\n", ms(painted.at));

    measureRefresh(window);
    measureFlood(window, messages);
    return 0;
}
