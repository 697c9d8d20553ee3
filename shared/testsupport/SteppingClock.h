#pragma once
// A clock for tests. Its time moves only when something waits, by what the wait asked for
// (less when the wait's condition came true first), so waits of minutes take no time. Every
// wait still lets events through by the rule of every wait (core/Clock.h), and may spend a
// share of its duration in real time with the event queue running, for tests whose other
// side is a real process that needs real time to answer. It remembers every wait.

#include "core/Clock.h"

#include <QDateTime>

#include <chrono>
#include <functional>
#include <vector>

namespace quorin::test {

class SteppingClock : public Clock
{
public:
    // realShare: the part of each wait spent in real time (0: none, 0.1: a tenth).
    explicit SteppingClock(QDateTime start = QDateTime::currentDateTime(), double realShare = 0.0);

    QDateTime now() const override;
    std::chrono::milliseconds elapsed() const override { return m_elapsed; }
    bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout) override;

    // Moves the time on (or sets it) without counting a wait.
    void advance(std::chrono::milliseconds duration) { m_elapsed += duration; }
    void setNow(const QDateTime &time);

    // The waits made: how many, how many asked for exactly this duration, the time they took.
    int waits() const { return static_cast<int>(m_asked.size()); }
    int countOf(std::chrono::milliseconds duration) const;
    std::chrono::milliseconds waited() const { return m_waited; }
    void forgetWaits();

    // Called as every wait begins, with its number (from 1) and duration: the place where a
    // test makes things happen "meanwhile".
    std::function<void(int wait, std::chrono::milliseconds duration)> onWait;

private:
    QDateTime m_start;
    double m_realShare;
    std::chrono::milliseconds m_elapsed{0};
    std::chrono::milliseconds m_waited{0};
    std::vector<std::chrono::milliseconds> m_asked;
};

} // namespace quorin::test
