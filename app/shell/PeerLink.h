#pragma once
// How the main window talks to the scheduler and the engine: texts through the message control,
// from the endpoint "Quorin Ferrovale". An interface, so tests record what would be sent.
//
// Nothing here throws: sending never reports a failure (the message control's rule); only
// SendToSchedulerStarting says when the scheduler cannot be reached at all.

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace quorin {

class InterProc;

class PeerLink
{
public:
    virtual ~PeerLink() = default;

    // "reload" and the like: lost when the scheduler is not running (it reads the store when it
    // starts).
    virtual void SendToScheduler(const QString &text) = 0;
    // "abortbackup", "probretry", "probcancel".
    virtual void SendToEngine(const QString &text) = 0;
    // A text the user waits for ("startondemand|job"): when the scheduler is not running it is
    // started first, and the text goes once it listens; when it cannot be started or reached
    // within a few seconds, `unreachable` runs instead and nothing is sent.
    virtual void SendToSchedulerStarting(const QString &text,
                                         std::function<void()> unreachable) = 0;
};

// Sends nothing: for tools that show the window without the other programs (the screenshots,
// the benchmark).
class NoPeerLink : public PeerLink
{
public:
    void SendToScheduler(const QString &) override {}
    void SendToEngine(const QString &) override {}
    void SendToSchedulerStarting(const QString &, std::function<void()>) override {}
};

// The scheduler program: started detached, with no arguments, when it is not running.
namespace SchedulerProcess {
// True when a live scheduler holds its endpoint.
bool IsRunning();
// Starts "QuorinSchedule" from the install folder; false when it could not be started.
bool Start();
} // namespace SchedulerProcess

class InterProcLink : public QObject, public PeerLink
{
    Q_OBJECT

public:
    // `schedulerWait`: how long a started scheduler has to come up.
    explicit InterProcLink(InterProc &endpoint, int schedulerWaitMs = 10000,
                           QObject *parent = nullptr);

    void SendToScheduler(const QString &text) override;
    void SendToEngine(const QString &text) override;
    void SendToSchedulerStarting(const QString &text, std::function<void()> unreachable) override;

private:
    void send(const QString &target, const QString &text);
    void poll();

    struct Waiting
    {
        QString text;
        std::function<void()> unreachable;
    };

    InterProc &m_endpoint;
    int m_schedulerWaitMs;
    int m_waitedMs = 0;
    QTimer m_poll;
    std::vector<Waiting> m_waiting;
};

} // namespace quorin
