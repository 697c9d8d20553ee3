/*
 * Fails every transfer, setting code 52 for a CD/DVD destination and 51 for any other.
 */
#include "NoArchiveTransfer.h"

#include "cJobSchedule.h"

namespace quorin::engine {

bool NoArchiveTransfer::pTransferArchive(RunContext &, cJobSchedule &schedule, const QStringList &, int &failureCode)
{
    failureCode = schedule.Job().DestinationKind() == DestinationKind::CdDvd ? 52 : 51;
    return false;
}

} // namespace quorin::engine
