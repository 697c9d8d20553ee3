#include "engine/SystemEngineClock.h"

#include "engine/EventQueue.h"

#include <QThread>

#include <algorithm>

namespace quorin::engine {

SystemEngineClock::SystemEngineClock(double factor) : m_factor(factor > 0 ? factor : 1.0) {}

double SystemEngineClock::factorFromEnvironment()
{
    bool ok = false;
    const double factor = qEnvironmentVariable("QUORIN_ENGINE_WAIT_SCALE").toDouble(&ok);
    return ok && factor > 0 ? factor : 1.0;
}

void SystemEngineClock::sleep(std::chrono::milliseconds duration)
{
    const qint64 scaled = static_cast<qint64>(static_cast<double>(duration.count()) * m_factor);
    QThread::msleep(static_cast<unsigned long>(std::max<qint64>(0, scaled)));
    letEventsThrough();
}

QString SystemEngineClock::timeOfDay() const
{
    // Within one second since the epoch the local time of day reads the same (zone offsets
    // and their changes fall on whole seconds).
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    if (before >= 0 && before / 1000 == m_timeOfDaySecond)
        return m_timeOfDay;
    const QString text = EngineClock::timeOfDay();
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    if (before >= 0 && before / 1000 == after / 1000) {
        m_timeOfDaySecond = before / 1000;
        m_timeOfDay = text;
    }
    return text;
}

} // namespace quorin::engine
