#pragma once
// Real time for the engine's waits. The factor shortens or stretches every wait (1.0 = as
// written); the engine reads it from QUORIN_ENGINE_WAIT_SCALE, a test and diagnostic setting.

#include "EngineClock.h"

namespace quorin::engine {

class SystemEngineClock : public EngineClock
{
public:
    explicit SystemEngineClock(double factor = 1.0);
    // The factor from QUORIN_ENGINE_WAIT_SCALE (a positive decimal number), else 1.0.
    static double factorFromEnvironment();

    void sleep(std::chrono::milliseconds duration) override;

private:
    double m_factor;
};

} // namespace quorin::engine
