/*
 * Sends texts through an InterProc endpoint by setting its message, target and option, then
 * calling Send. A text for the scheduler goes at once when the scheduler runs and nothing is
 * queued. Otherwise it is queued, the scheduler is started, and a 200 ms timer polls until it
 * answers or the wait runs out. Then every queued text is sent, or each one's unreachable callback
 * runs.
 */
#include "shell/PeerLink.h"

#include "core/QuorinPaths.h"
#include "ipc/InterProc.h"
#include "ipc/IpcEndpoints.h"

#include <QProcess>

namespace quorin {

namespace SchedulerProcess {

bool IsRunning()
{
    return InterProc::isRunning(IpcEndpoints::Scheduler, std::chrono::milliseconds(300));
}

bool Start()
{
    return QProcess::startDetached(QuorinPaths::installPath(QStringLiteral("QuorinSchedule")), {});
}

} // namespace SchedulerProcess

namespace {
constexpr int PollMs = 200;
} // namespace

InterProcLink::InterProcLink(InterProc &endpoint, int schedulerWaitMs, QObject *parent)
    : QObject(parent), m_endpoint(endpoint), m_schedulerWaitMs(schedulerWaitMs)
{
    m_poll.setInterval(PollMs);
    connect(&m_poll, &QTimer::timeout, this, &InterProcLink::poll);
}

void InterProcLink::send(const QString &target, const QString &text)
{
    m_endpoint.setMessageText(text);
    m_endpoint.setTargetName(target);
    m_endpoint.setSendOption(0);
    m_endpoint.Send();
}

void InterProcLink::SendToScheduler(const QString &text)
{
    send(IpcEndpoints::Scheduler, text);
}

void InterProcLink::SendToEngine(const QString &text)
{
    send(IpcEndpoints::Engine, text);
}

void InterProcLink::SendToSchedulerStarting(const QString &text, std::function<void()> unreachable)
{
    // A non-empty queue puts the new text behind the earlier ones even if the scheduler now runs,
    // so the order holds.
    if (m_waiting.empty() && SchedulerProcess::IsRunning()) {
        SendToScheduler(text);
        return;
    }
    m_waiting.push_back({text, std::move(unreachable)});
    // A poll already under way will flush this text with the rest; starting again would reset the
    // wait.
    if (m_poll.isActive())
        return;
    if (!SchedulerProcess::Start()) {
        // With the default 10000 ms wait, this poll brings m_waitedMs to 10200, so it settles the
        // queue at once.
        m_waitedMs = m_schedulerWaitMs; // nothing to wait for
        poll();
        return;
    }
    m_waitedMs = 0;
    m_poll.start();
}

void InterProcLink::poll()
{
    const bool running = SchedulerProcess::IsRunning();
    m_waitedMs += PollMs;
    // With the default 10000 ms, a scheduler that never appears is given up at the 50th tick, when
    // m_waitedMs reaches 10000.
    if (!running && m_waitedMs < m_schedulerWaitMs)
        return;
    m_poll.stop();
    // Texts go in the order they were asked for; each caller hears of its own failure.
    std::vector<Waiting> waiting;
    // Moving the queue out first means a callback that queues a new text does not alter the vector
    // being looped over.
    waiting.swap(m_waiting);
    for (Waiting &w : waiting) {
        if (running)
            SendToScheduler(w.text);
        else if (w.unreachable)
            w.unreachable();
    }
}

} // namespace quorin
