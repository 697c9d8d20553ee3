/*
 * Waiting and local time for the suite's clocks. letEventsThrough drains the calling thread's
 * queue in passes. SystemClock::waitUntil repeats that, asks the caller's condition and sleeps in
 * the dispatcher, with its timeout multiplied by the scale. SystemClock keeps the time of day and
 * its fields for the current epoch second in mutable members.
 */
#include "core/Clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace quorin {

namespace {

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Sleeps until an event arrives or the time is up, whichever comes first.
void sleepForEvents(std::chrono::milliseconds duration)
{
    // Without an application object or a dispatcher on this thread nothing can deliver events, so
    // the wait is a plain sleep of the whole duration, with a negative duration counted as 0.
    QAbstractEventDispatcher *dispatcher =
        QCoreApplication::instance() ? QThread::currentThread()->eventDispatcher() : nullptr;
    if (!dispatcher) {
        QThread::msleep(static_cast<unsigned long>(std::max<qint64>(0, duration.count())));
        return;
    }
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    // The single-shot timer bounds the blocking processEvents call below: that call returns when
    // any event arrives or when this timer fires, and the timer is destroyed with the function.
    wake.start(duration);
    dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace

void letEventsThrough()
{
    if (!QCoreApplication::instance())
        return;
    QAbstractEventDispatcher *dispatcher = QThread::currentThread()->eventDispatcher();
    if (!dispatcher)
        return;
    for (int pass = 1; pass <= Clock::MaximumPasses; ++pass) {
        // Queued calls first (the Unix dispatcher does not count them as work done), then
        // whatever the sockets, timers and processes have for us.
        QCoreApplication::sendPostedEvents();
        const bool handled = dispatcher->processEvents(QEventLoop::AllEvents);
        // Stops at the first pass that handled nothing, but only once three passes are done: empty
        // passes 1 and 2 still lead to pass 3.
        if (!handled && pass >= Clock::MinimumPasses)
            return;
    }
}

QString Clock::timeOfDay() const
{
    return now().toString(QStringLiteral("hh:mm:ss"));
}

LocalTime::Fields Clock::nowFields() const
{
    const QDateTime moment = now();
    const QDate date = moment.date();
    const QTime time = moment.time();
    return LocalTime::Fields{date.year(),           date.month(),  date.day(),
                             time.hour(),           time.minute(), time.second(),
                             moment.offsetFromUtc()};
}

SystemClock::SystemClock(double scale) : m_scale(scale > 0 ? scale : 1.0), m_startMs(steadyMs())
{}

double SystemClock::scaleFromEnvironment(const char *variable)
{
    bool ok = false;
    const double scale = qEnvironmentVariable(variable).toDouble(&ok);
    return ok && scale > 0 ? scale : 1.0;
}

std::chrono::milliseconds SystemClock::elapsed() const
{
    // Real steady time divided by the scale: at scale 0.5, 500 ms of real time reads as 1000 ms.
    return std::chrono::milliseconds(
        static_cast<qint64>(static_cast<double>(steadyMs() - m_startMs) / m_scale));
}

QString SystemClock::timeOfDay() const
{
    // Within one second since the epoch the local time of day reads the same (zone offsets
    // and their changes fall on whole seconds).
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    if (before >= 0 && before / 1000 == m_timeOfDaySecond)
        return m_timeOfDay;
    const QString text = Clock::timeOfDay();
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    // The text is cached only when the epoch second did not roll over while it was made. Negative
    // times are never cached, since integer division would fold two seconds into second 0.
    if (before >= 0 && before / 1000 == after / 1000) {
        m_timeOfDaySecond = before / 1000;
        m_timeOfDay = text;
    }
    return text;
}

LocalTime::Fields SystemClock::nowFields() const
{
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    if (before >= 0 && before / 1000 == m_fieldsSecond)
        return m_fields;
    const LocalTime::Fields fields = Clock::nowFields();
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    if (before >= 0 && before / 1000 == after / 1000) {
        m_fieldsSecond = before / 1000;
        m_fields = fields;
    }
    return fields;
}

bool SystemClock::waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    // At scale 0.5 a 1000 ms timeout waits 500 ms of real time.
    const auto scaled = std::chrono::milliseconds(
        std::max<qint64>(0, static_cast<qint64>(static_cast<double>(timeout.count()) * m_scale)));
    const QDeadlineTimer deadline(scaled, Qt::PreciseTimer);
    for (;;) {
        letEventsThrough();
        // Events go through before each question, so a timeout of 0 still runs one round of events
        // and asks once.
        if (done && done())
            return true;
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return false;
        sleepForEvents(std::min(std::chrono::milliseconds(left), WakeInterval));
    }
}

} // namespace quorin
