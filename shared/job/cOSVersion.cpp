/*
 * Returns the desktop generation code from QUORIN_WINDOWS_VERSION when it holds a whole number,
 * otherwise XP.
 */
#include "job/cOSVersion.h"

#include <QtGlobal>

namespace quorin {

WindowsVersionCode cOSVersion::WindowsVersion() const
{
    bool ok = false;
    const int fromEnv = qEnvironmentVariableIntValue("QUORIN_WINDOWS_VERSION", &ok);
    if (ok)
        return static_cast<WindowsVersionCode>(fromEnv);
    return WindowsVersionCode::XP;
}

} // namespace quorin
