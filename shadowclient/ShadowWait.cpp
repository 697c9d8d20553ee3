/*
 * Real-time waits for the shadow-copy start. Each sleep is scaled by the factor, and then posted
 * and pending events are delivered, so anything that arrived during the pause is handled before
 * the caller looks again.
 */
#include "shadowclient/ShadowWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

namespace quorin::shadow {

// A zero or negative factor falls back to 1.0, so a bad factor can never turn the waits off.
SystemShadowWait::SystemShadowWait(double factor)
    : m_factor(factor > 0 ? factor : 1.0)
{
}

void SystemShadowWait::sleep(std::chrono::milliseconds duration)
{
    const auto scaled = std::chrono::milliseconds(static_cast<long long>(duration.count() * m_factor));
    QThread::msleep(static_cast<unsigned long>(std::max<long long>(scaled.count(), 0)));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace quorin::shadow
