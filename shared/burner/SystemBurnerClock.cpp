/*
 * Measures time from construction with a QElapsedTimer. Pauses sleep in slices of at most 10 ms
 * and process pending events between slices whenever an application object exists.
 */
#include "burner/SystemBurnerClock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>

namespace quorin {

SystemBurnerClock::SystemBurnerClock()
{
    m_timer.start();
}

std::chrono::milliseconds SystemBurnerClock::now() const
{
    return std::chrono::milliseconds(m_timer.elapsed());
}

void SystemBurnerClock::pause(std::chrono::milliseconds duration)
{
    QDeadlineTimer deadline(duration);
    while (!deadline.hasExpired()) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        const qint64 left = deadline.remainingTime();
        // Clamping keeps each sleep short so events keep flowing, and turns a negative remaining
        // time into no sleep at all.
        QThread::msleep(static_cast<unsigned long>(std::clamp<qint64>(left, 0, 10)));
    }
}

} // namespace quorin
