#pragma once
// Time as the burner waits see it, so tests can run timed waits in no time.

#include <chrono>

namespace quorin {

class BurnerClock
{
public:
    virtual ~BurnerClock() = default;
    // Time since some fixed start.
    virtual std::chrono::milliseconds now() const = 0;
    // Lets the given time pass, letting events through meanwhile.
    virtual void pause(std::chrono::milliseconds duration) = 0;
};

} // namespace quorin
