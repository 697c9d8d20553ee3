#pragma once
// Real time for the engine's waits. The factor shortens or stretches every wait (1.0 = as
// written); the engine reads it from QUORIN_ENGINE_WAIT_SCALE, a test and diagnostic setting.

#include "engine/EngineClock.h"

namespace quorin::engine {

class SystemEngineClock : public EngineClock
{
public:
    explicit SystemEngineClock(double factor = 1.0);
    // The factor from QUORIN_ENGINE_WAIT_SCALE (a positive decimal number), else 1.0.
    static double factorFromEnvironment();

    void sleep(std::chrono::milliseconds duration) override;
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    // Made once for each second of real time: every local time costs a look at the time zone,
    // and a run may write a report line for each of many thousand files in a second.
    QString timeOfDay() const override;

private:
    double m_factor;
    mutable qint64 m_timeOfDaySecond = -1; // the second since the epoch that m_timeOfDay names
    mutable QString m_timeOfDay;
};

} // namespace quorin::engine
