#pragma once
// A clock for tests: pausing moves its time on at once.

#include "burner/BurnerClock.h"

namespace quorin {

class SteppingBurnerClock final : public BurnerClock
{
public:
    std::chrono::milliseconds now() const override { return m_now; }
    void pause(std::chrono::milliseconds duration) override
    {
        m_now += duration;
        ++m_pauses;
    }
    int pauses() const { return m_pauses; }

private:
    std::chrono::milliseconds m_now{0};
    int m_pauses = 0;
};

} // namespace quorin
