#pragma once
// The burner's states as the engine shows them, with their exact codes and texts.

#include <QString>

namespace quorin {

enum class BurnerState : int {
    Idle = 0,
    Writing = 1,
    Erasing = 2,
    BackgroundFormatting = 3,
    ClosingTrack = 4,
    Preparing = 5,
    AbortingByUser = 6,
    ImportingSession = 7,
    AbortingBurnError = 8,
};

// "Idle", "Writing to CD", ... for a state code; "?????" for any code not listed.
QString burnerStateText(int stateCode);
inline QString burnerStateText(BurnerState state)
{
    return burnerStateText(static_cast<int>(state));
}

// The text of a progress report: the state text followed by " (Testing Stage)" for a
// simulated burn and " (Writing Stage)" for a real one.
QString burnerProgressText(int stateCode, bool testMode);

} // namespace quorin
