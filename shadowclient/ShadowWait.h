#pragma once
// The waits of the shadow-copy start: the 100 ms polls for "ready" and the pause between
// tries. Each wait sleeps and then lets the program's pending events through, which is when
// the client's "ready" and the helper's end arrive. Tests replace it to run in milliseconds.

#include <chrono>

namespace quorin::shadow {

class ShadowWait
{
public:
    virtual ~ShadowWait() = default;
    // Sleeps for the duration, then lets pending events through.
    virtual void sleep(std::chrono::milliseconds duration) = 0;
};

// Real time, shortened or stretched by a factor (1.0 = as asked).
class SystemShadowWait : public ShadowWait
{
public:
    explicit SystemShadowWait(double factor = 1.0);
    void sleep(std::chrono::milliseconds duration) override;

private:
    double m_factor;
};

} // namespace quorin::shadow
