#pragma once
// A bounded wait for the burner's running job. It polls at a fixed interval and hands every
// poll to the caller (progress messages). It ends when the job finishes, when the burner shows
// no change of state or bytes written for the stall limit, or when the whole limit is spent;
// a wait that runs out asks the burner to abort, gives it a short grace to stop, and reports
// TimedOut. A burner that never shows a particular state (such as "closing track") is fine:
// only the job's end counts.
//
// Throws: waitForJob passes on whatever the poll handler or the clock throws, leaving the
// burner's job running; nothing else throws.

#include "burner/BurnerStatus.h"

#include "core/Clock.h"

#include <chrono>
#include <functional>

namespace quorin {

class DiscBurner;

struct BurnerWaitLimits
{
    std::chrono::milliseconds pollInterval{100};
    std::chrono::milliseconds stallTimeout{std::chrono::minutes(10)};
    std::chrono::milliseconds totalTimeout{std::chrono::hours(6)};
    std::chrono::milliseconds abortGrace{std::chrono::seconds(30)};
};

enum class BurnerWaitResult : int { Succeeded = 0, Failed = 1, TimedOut = 2 };

class BurnerWait
{
public:
    using PollHandler = std::function<void(const BurnerStatus &)>;

    BurnerWait(DiscBurner &burner, Clock &clock, BurnerWaitLimits limits = {});

    // Waits for the running job; onPoll sees every status read, the last one included.
    BurnerWaitResult waitForJob(const PollHandler &onPoll = {});
    // The last status read by the wait.
    const BurnerStatus &lastStatus() const { return m_last; }

private:
    BurnerStatus poll(const PollHandler &onPoll);

    DiscBurner &m_burner;
    Clock &m_clock;
    BurnerWaitLimits m_limits;
    BurnerStatus m_last;
};

} // namespace quorin
