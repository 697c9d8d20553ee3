#pragma once
// The desktop generation code the programs branch on: 8 on Linux (balloons, command bar,
// snapshots). QUORIN_WINDOWS_VERSION overrides it so tests can walk the other branches.
//
// Nothing here throws.

#include "core/ValueCodes.h"

namespace quorin {

class cOSVersion
{
public:
    WindowsVersionCode WindowsVersion() const;
};

} // namespace quorin
