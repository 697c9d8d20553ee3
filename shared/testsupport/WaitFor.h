#pragma once
// Lets events through until the condition holds, for at most the given time: the bounded wait
// of the tests that wait for another process, a socket or a timer.

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>

namespace quorin::test {

inline bool waitFor(const std::function<bool()> &condition, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace quorin::test
