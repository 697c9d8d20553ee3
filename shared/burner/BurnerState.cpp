/*
 * Maps each burner state code from 0 to 8 to its fixed display text. The progress text is that
 * state text followed by a suffix for the stage.
 */
#include "burner/BurnerState.h"

namespace quorin {

QString burnerStateText(int stateCode)
{
    switch (stateCode) {
    case 0:
        return QStringLiteral("Idle");
    case 1:
        return QStringLiteral("Writing to CD");
    case 2:
        return QStringLiteral("Erasing CD");
    case 3:
        return QStringLiteral("Background formatting CD");
    case 4:
        return QStringLiteral("Closing track on CD");
    case 5:
        return QStringLiteral("Preparing CD");
    case 6:
        return QStringLiteral("Being aborted by user");
    case 7:
        return QStringLiteral("Importing CD session");
    case 8:
        return QStringLiteral("Being aborted, burn error");
    // Any other code, negative ones included, gives this placeholder text.
    default:
        return QStringLiteral("?????");
    }
}

QString burnerProgressText(int stateCode, bool testMode)
{
    // For example, state 1 in test mode gives "Writing to CD (Testing Stage)".
    return burnerStateText(stateCode) +
           (testMode ? QStringLiteral(" (Testing Stage)") : QStringLiteral(" (Writing Stage)"));
}

} // namespace quorin
