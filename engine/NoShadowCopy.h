#pragma once
// No shadow copy is made: the files are read from the volumes themselves.

#include "ShadowCopy.h"

namespace quorin::engine {

class NoShadowCopy : public ShadowCopy
{
public:
    bool pStartShadowCopy(RunContext &, frmTimer &, WindowsVersionCode, const QStringList &, QStringList &drives,
                          QStringList &devices) override
    {
        drives.clear();
        devices.clear();
        return false;
    }
};

} // namespace quorin::engine
