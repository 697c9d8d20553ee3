/*
 * Bridges the burner's waits to the run's clock: each pause is the run's sleep, and the time slept
 * is tallied for now().
 */
#include "engine/EngineBurnerClock.h"

#include "engine/EngineClock.h"

#include <algorithm>

namespace quorin::engine {

EngineBurnerClock::EngineBurnerClock(EngineClock &clock) : m_clock(clock) { m_elapsed.start(); }

std::chrono::milliseconds EngineBurnerClock::now() const
{
    // A sleep that returns at once, as in tests, still moves now forward by the time slept.
    return std::max(std::chrono::milliseconds(m_elapsed.elapsed()), m_slept);
}

void EngineBurnerClock::pause(std::chrono::milliseconds duration)
{
    m_clock.sleep(duration);
    m_slept += duration;
}

} // namespace quorin::engine
