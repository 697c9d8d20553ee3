#pragma once
// The run's call to the shadow copy: the files are read through a snapshot of their volumes
// while other programs keep them open.

#include "core/ValueCodes.h"

#include <QString>
#include <QStringList>

namespace quorin::engine {

class RunContext;
class frmTimer;

class ShadowCopy
{
public:
    virtual ~ShadowCopy() = default;
    // Makes a shadow copy of the volumes of the include entries; true when the helper reported
    // ready. Fills drives (mount points) and devices (where each volume's copy is read).
    virtual bool pStartShadowCopy(RunContext &run, frmTimer &endpoint, WindowsVersionCode version,
                                  const QStringList &includeEntries, QStringList &drives,
                                  QStringList &devices) = 0;
    // Called once "backupdone" has gone to the client: the helper may release the copies.
    virtual void pShadowCopyDone() {}
    // What the helper reported on the way (one text each), for the run's report.
    virtual QStringList pShadowCopyWarnings() const { return {}; }
};

} // namespace quorin::engine
