/*
 * Turns SIGTERM, SIGINT and SIGHUP into aborted() through a self-pipe. The handler writes a byte
 * to the write end named by g_writeFd. A socket notifier on the read end then runs readSignal() on
 * the object's thread, which drains the pipe and emits aborted().
 */
#include "engine/AbortSignals.h"

#include <QSocketNotifier>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace quorin::engine {

namespace {

// The pipe's write end for the handler; -1 while no object is installed.
volatile std::sig_atomic_t g_writeFd = -1;

extern "C" void onAbortSignal(int)
{
    // errno is restored so that the interrupted code never sees the value left by write().
    const int saved = errno;
    const int fd = g_writeFd;
    if (fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto written =
            ::write(fd, &byte, 1); // a full pipe already holds a request
    }
    errno = saved;
}

} // namespace

AbortSignals::AbortSignals(QObject *parent) : QObject(parent)
{
    // While another object holds g_writeFd, this one stays uninstalled and its destructor returns
    // at once. O_NONBLOCK keeps the handler from blocking and lets the read loop end.
    if (g_writeFd >= 0 || ::pipe2(m_fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_writeFd = m_fds[1];
    m_notifier = new QSocketNotifier(m_fds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &AbortSignals::readSignal);

    struct sigaction action
    {
    };
    action.sa_handler = onAbortSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    m_installed = ::sigaction(SIGTERM, &action, &m_previousTerm) == 0 &&
                  ::sigaction(SIGINT, &action, &m_previousInt) == 0 &&
                  ::sigaction(SIGHUP, &action, &m_previousHup) == 0;
}

AbortSignals::~AbortSignals()
{
    if (m_fds[0] < 0)
        return;
    ::sigaction(SIGTERM, &m_previousTerm, nullptr);
    ::sigaction(SIGINT, &m_previousInt, nullptr);
    ::sigaction(SIGHUP, &m_previousHup, nullptr);
    g_writeFd = -1;
    delete m_notifier;
    m_notifier = nullptr;
    ::close(m_fds[0]);
    ::close(m_fds[1]);
}

void AbortSignals::readSignal()
{
    char buffer[64];
    bool any = false;
    // Reads until the pipe is empty, so a burst of signals gives a single aborted().
    while (::read(m_fds[0], buffer, sizeof buffer) > 0)
        any = true;
    if (any)
        emit aborted();
}

} // namespace quorin::engine
