/*
 * Test clock whose time is m_start plus m_elapsed; only waitUntil and advance move m_elapsed, and
 * setNow restarts it from zero. Each waitUntil records its timeout, runs onWait and lets events
 * through. It may then spend realShare of the timeout in real time, checking the condition after
 * each SystemClock wait of at most WakeInterval.
 */
#include "testsupport/SteppingClock.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <algorithm>

namespace quorin::test {

// A realShare outside 0..1 is clamped: 1.5 becomes 1.
SteppingClock::SteppingClock(QDateTime start, double realShare)
    : m_start(std::move(start)), m_realShare(std::clamp(realShare, 0.0, 1.0))
{}

QDateTime SteppingClock::now() const
{
    return m_start.addMSecs(m_elapsed.count());
}

void SteppingClock::setNow(const QDateTime &time)
{
    m_start = time;
    m_elapsed = std::chrono::milliseconds(0);
}

int SteppingClock::countOf(std::chrono::milliseconds duration) const
{
    return static_cast<int>(std::count(m_asked.begin(), m_asked.end(), duration));
}

void SteppingClock::forgetWaits()
{
    m_asked.clear();
    m_waited = std::chrono::milliseconds(0);
}

bool SteppingClock::waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    m_asked.push_back(timeout);
    if (onWait)
        onWait(static_cast<int>(m_asked.size()), timeout);
    auto pass = [&](std::chrono::milliseconds spent) {
        m_elapsed += spent;
        m_waited += spent;
    };
    letEventsThrough();
    if (done && done())
        return true;

    // The real share of the wait, with the event queue running; the clock's time moves by
    // the whole duration, or by the part that passed when the condition came true first.
    const qint64 realMs = static_cast<qint64>(static_cast<double>(timeout.count()) * m_realShare);
    QElapsedTimer real;
    real.start();
    const QDeadlineTimer deadline(realMs, Qt::PreciseTimer);
    while (deadline.remainingTime() > 0) {
        SystemClock().waitUntil(
            {}, std::min(std::chrono::milliseconds(deadline.remainingTime()), WakeInterval));
        if (done && done()) {
            // Scales real time back to clock time: with realShare 0.1, 30 ms real counts as 300
            // ms, capped at the timeout. With share 0 this is never reached, because realMs is 0
            // and the loop does not run.
            const auto part = std::chrono::milliseconds(
                static_cast<qint64>(static_cast<double>(real.elapsed()) / m_realShare));
            pass(std::min(part, timeout));
            return true;
        }
    }
    // The whole timeout passes on the clock; events get one more turn before the final check.
    pass(timeout);
    letEventsThrough();
    return done && done();
}

} // namespace quorin::test
