/*
 * Runs one bounded wait over DiscBurner::status(). Each poll is stored as the last status and
 * passed to the caller. The loop tracks when the state or bytes written last changed, and stops on
 * the job's end, a stall or the total limit.
 */
#include "burner/BurnerWait.h"

#include "burner/DiscBurner.h"

namespace quorin {

BurnerWait::BurnerWait(DiscBurner &burner, Clock &clock, BurnerWaitLimits limits)
    : m_burner(burner), m_clock(clock), m_limits(limits)
{}

BurnerStatus BurnerWait::poll(const PollHandler &onPoll)
{
    // Stored before the handler runs, so lastStatus() always matches what the handler last saw.
    m_last = m_burner.status();
    if (onPoll)
        onPoll(m_last);
    return m_last;
}

BurnerWaitResult BurnerWait::waitForJob(const PollHandler &onPoll)
{
    const auto start = m_clock.elapsed();
    auto lastChange = start;
    BurnerStatus status = poll(onPoll);
    // When no job was started there is nothing to wait for.
    if (status.job == BurnerJob::None)
        return BurnerWaitResult::Failed;
    int seenState = status.state;
    qint64 seenBytes = status.bytesWritten;

    while (!status.finished) {
        const auto now = m_clock.elapsed();
        // For example, with a 10-minute stall limit, bytes stuck for 10 minutes force an abort
        // even though hours of total time remain.
        if (now - lastChange >= m_limits.stallTimeout || now - start >= m_limits.totalTimeout) {
            m_burner.abort();
            const auto abortStart = m_clock.elapsed();
            // Polls until the aborted job finishes or the grace runs out; either way the result is
            // TimedOut.
            while (!status.finished && m_clock.elapsed() - abortStart < m_limits.abortGrace) {
                m_clock.sleep(m_limits.pollInterval);
                status = poll(onPoll);
            }
            return BurnerWaitResult::TimedOut;
        }
        m_clock.sleep(m_limits.pollInterval);
        status = poll(onPoll);
        if (status.state != seenState || status.bytesWritten != seenBytes) {
            seenState = status.state;
            seenBytes = status.bytesWritten;
            lastChange = m_clock.elapsed();
        }
    }
    return status.failed ? BurnerWaitResult::Failed : BurnerWaitResult::Succeeded;
}

} // namespace quorin
