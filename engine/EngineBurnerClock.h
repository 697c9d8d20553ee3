#pragma once
// The burner waits on the run's clock: a pause is the run's sleep (so the main window's
// messages get through and tests run the waits at once), and "now" never lags behind either
// the time really spent or the time the waits have slept.

#include "burner/BurnerClock.h"

#include <QElapsedTimer>

namespace quorin::engine {

class EngineClock;

class EngineBurnerClock final : public BurnerClock
{
public:
    explicit EngineBurnerClock(EngineClock &clock);
    std::chrono::milliseconds now() const override;
    void pause(std::chrono::milliseconds duration) override;

private:
    EngineClock &m_clock;
    QElapsedTimer m_elapsed;
    std::chrono::milliseconds m_slept{0};
};

} // namespace quorin::engine
