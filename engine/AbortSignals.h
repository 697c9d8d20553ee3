#pragma once
// SIGTERM, SIGINT and SIGHUP ask the engine to abort its run, as the main window's
// "abortbackup" does (the scheduler ends a running job with SIGTERM; a closed terminal or an
// ended session sends SIGHUP). The signal handler only writes one
// byte into a pipe; the byte is read on the engine's thread at its next pass of the event
// queue, where aborted() is emitted. One object at a time; the previous handlers return when
// it goes.

#include <QObject>

#include <csignal>
#include <memory>

class QSocketNotifier;

namespace quorin::engine {

class AbortSignals : public QObject
{
    Q_OBJECT

public:
    explicit AbortSignals(QObject *parent = nullptr);
    ~AbortSignals() override;
    AbortSignals(const AbortSignals &) = delete;
    AbortSignals &operator=(const AbortSignals &) = delete;

    // False when the pipe or the handlers could not be set up.
    bool isInstalled() const { return m_installed; }

signals:
    void aborted();

private:
    void readSignal();

    int m_fds[2] = {-1, -1};
    bool m_installed = false;
    struct sigaction m_previousTerm
    {
    };
    struct sigaction m_previousInt
    {
    };
    struct sigaction m_previousHup
    {
    };
    QSocketNotifier *m_notifier = nullptr; // child of this object
};

} // namespace quorin::engine
