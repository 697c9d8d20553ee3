#pragma once
// What the engine's tests read and drive inside the run object, its message endpoint and the
// shadow copy: the endpoint's events, the answer of the destination-problem wait, every text
// the endpoint sends, and where the last shadow copy read each volume.

#include "engine/HelperShadowCopy.h"
#include "engine/cQuorinBackup.h"
#include "engine/frmTimer.h"

#include <functional>
#include <utility>

namespace quorin::engine {

struct EngineTestAccess
{
    // The endpoint, to raise its events.
    static frmTimer &timer(cQuorinBackup &run) { return *run.m_oTimer; }
    static bool waitingForAnswer(const cQuorinBackup &run) { return run.m_bWaitingForAnswer; }
    static bool retryAnswer(const cQuorinBackup &run) { return run.m_bRetryAnswer; }
    // Called with every text the run's endpoint sends, after it went.
    static void onSent(cQuorinBackup &run,
                       std::function<void(const QString &target, const QString &text)> sent)
    {
        run.m_oTimer->m_sent = std::move(sent);
    }

    static int triesMade(const HelperShadowCopy &shadowCopy) { return shadowCopy.triesMade(); }
    static QStringList devices(const HelperShadowCopy &shadowCopy) { return shadowCopy.devices(); }
};

} // namespace quorin::engine
