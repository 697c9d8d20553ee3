#pragma once
// The run's call to the transfer of a finished archive to an FTP server or a CD/DVD.

#include <QStringList>

namespace quorin {
class cJobSchedule;
}

namespace quorin::engine {

class RunContext;

class ArchiveTransfer
{
public:
    virtual ~ArchiveTransfer() = default;
    // Moves the archive's parts (exact paths, in order, the archive itself last) to the job's
    // FTP server or CD/DVD. failureCode: 52 CD/DVD, 51 FTP when it fails. True when every part
    // was transferred.
    virtual bool pTransferArchive(RunContext &run, cJobSchedule &schedule, const QStringList &parts,
                                  int &failureCode) = 0;
};

} // namespace quorin::engine
