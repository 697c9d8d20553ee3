#pragma once
// The steady clock; pausing keeps the Qt event loop of the calling thread turning.

#include "burner/BurnerClock.h"

#include <QElapsedTimer>

namespace quorin {

class SystemBurnerClock final : public BurnerClock
{
public:
    SystemBurnerClock();
    std::chrono::milliseconds now() const override;
    void pause(std::chrono::milliseconds duration) override;

private:
    QElapsedTimer m_timer;
};

} // namespace quorin
