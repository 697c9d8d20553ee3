#pragma once
// Lets events through until the condition holds, for at most the given time: the bounded wait
// of the tests that wait for another process, a socket or a timer. It waits as every wait of
// the programs does (core/Clock.h): the event queue runs until it is idle each time it wakes.

#include "core/Clock.h"

#include <chrono>
#include <functional>

namespace quorin::test {

inline bool waitFor(const std::function<bool()> &condition, int ms = 10000)
{
    return SystemClock().waitUntil(condition, std::chrono::milliseconds(ms));
}

} // namespace quorin::test
