#pragma once
// Time and waiting, for every program of the suite.
//
// A Clock tells the local date and time (now), a steady time that never goes back (elapsed),
// and it waits. Every wait of the programs goes through one: the engine's destination-problem
// rounds and its pause after a refused command line, the burner's polls, the shadow copy's
// polls and pauses. Tests hand in a clock whose time moves only when something waits
// (testsupport/SteppingClock.h), so a wait of minutes takes no time in a test.
//
// The one rule of every wait: it lets events through at once, again each time it wakes
// (at least every WakeInterval), and once more right before it returns; and letting events
// through means running the calling thread's event queue until a pass finds nothing to do
// (letEventsThrough below). So when a wait returns, every message whose bytes had reached a
// socket by the time of that last pass has reached its handler, however many passes its way
// takes (a new connection is accepted, its bytes are read, the message is delivered by a
// queued call): no caller needs to know that number.

#include "core/LocalTime.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>

namespace quorin {

// Runs the calling thread's pending events until a pass finds nothing to do: at least
// MinimumPasses passes, at most MaximumPasses (something that posts work on every pass cannot
// hold the caller). Does nothing without an application object.
void letEventsThrough();

class Clock
{
public:
    static constexpr int MinimumPasses = 3;
    static constexpr int MaximumPasses = 64;
    // The longest a wait sleeps before it looks at its condition again.
    static constexpr std::chrono::milliseconds WakeInterval{10};

    virtual ~Clock() = default;

    // The local date and time.
    virtual QDateTime now() const = 0;
    // Time since some fixed start; never goes back.
    virtual std::chrono::milliseconds elapsed() const = 0;
    // now() as report lines begin with it ("hh:mm:ss").
    virtual QString timeOfDay() const;
    // now()'s local date and time as numbers (what now().date() and now().time() tell), for
    // code that stamps many things a second.
    virtual LocalTime::Fields nowFields() const;

    // Waits until `done` holds or `timeout` has passed, letting events through by the rule
    // above; `done` is asked after each pass of events. Returns its last answer (false when
    // there is none). A timeout of 0 only lets events through and asks once.
    virtual bool waitUntil(const std::function<bool()> &done,
                           std::chrono::milliseconds timeout) = 0;
    // Lets the duration pass, letting events through all the while.
    void sleep(std::chrono::milliseconds duration) { waitUntil({}, duration); }
};

// Real time. A scale other than 1 makes every wait take that share of its duration and
// elapsed() count real time divided by it, so limits measured on elapsed() keep their
// proportion to the waits (a test and diagnostic setting).
class SystemClock final : public Clock
{
public:
    explicit SystemClock(double scale = 1.0);
    // The scale read from an environment variable (a positive decimal number), else 1.0.
    static double scaleFromEnvironment(const char *variable);

    QDateTime now() const override { return QDateTime::currentDateTime(); }
    std::chrono::milliseconds elapsed() const override;
    // Made once for each second of real time: every local time costs a look at the time
    // zone, and a run may write a report line for each of many thousand files in a second.
    QString timeOfDay() const override;
    // Made once for each second of real time, as timeOfDay().
    LocalTime::Fields nowFields() const override;
    bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout) override;

private:
    double m_scale;
    qint64 m_startMs;
    mutable qint64 m_timeOfDaySecond = -1; // the second since the epoch that m_timeOfDay names
    mutable QString m_timeOfDay;
    mutable qint64 m_fieldsSecond = -1; // the second since the epoch that m_fields names
    mutable LocalTime::Fields m_fields;
};

} // namespace quorin
