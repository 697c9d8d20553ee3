#pragma once
// Until a destination's transfer exists: the archive stays in the local folder and the run
// fails with the destination's failure code, so no run claims a transfer it did not make.

#include "ArchiveTransfer.h"

namespace quorin::engine {

class NoArchiveTransfer : public ArchiveTransfer
{
public:
    bool pTransferArchive(RunContext &run, cJobSchedule &schedule, const QStringList &parts,
                          int &failureCode) override;
};

} // namespace quorin::engine
