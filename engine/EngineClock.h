#pragma once
// The engine's waits and its idea of "now". Every wait of a run (the 1-second rounds of the
// destination-problem wait, the 5-second pause after a refused command line) goes through
// one of these, so tests replace it and run the waits in milliseconds.

#include <QDateTime>

#include <chrono>

namespace quorin::engine {

class EngineClock
{
public:
    virtual ~EngineClock() = default;
    // Sleeps, then lets the program's pending events through.
    virtual void sleep(std::chrono::milliseconds duration) = 0;
    virtual QDateTime now() const { return QDateTime::currentDateTime(); }
    // now() as the report's line prefix shows it ("hh:mm:ss").
    virtual QString timeOfDay() const { return now().toString(QStringLiteral("hh:mm:ss")); }
};

} // namespace quorin::engine
