#pragma once
// The run's call to the transfer of a finished archive to an FTP server or a CD/DVD.

#include <QStringList>

#include <cstdint>

namespace quorin {
class cBackupJob;
class cJobSchedule;
} // namespace quorin

namespace quorin::engine {

class RunContext;

// Why a transfer failed, by its destination.
enum class TransferFailure : std::int32_t {
    None = 0,
    FtpServer = 51,
    CdDvd = 52,
};

class ArchiveTransfer
{
public:
    virtual ~ArchiveTransfer() = default;
    // Moves the archive's parts (exact paths, in order, the archive itself last) to the job's
    // FTP server or CD/DVD. True when every part was transferred; otherwise failure says where
    // it failed.
    virtual bool pTransferArchive(RunContext &run, cJobSchedule &schedule, const QStringList &parts,
                                  TransferFailure &failure) = 0;

    // An archive spanned over discs (a CD/DVD job that uses the available space) is written
    // into the local folder part by part, each part sized to the room on the disc in the
    // drive and burned before the next disc is asked for; pTransferArchive then takes the
    // last part. Without such a transfer none of this is used.
    virtual bool pSpansOverDiscs(const cBackupJob &job) const
    {
        (void)job;
        return false;
    }
    // The room for the next part on the disc in the drive, once it is ready (and erased
    // when the job asks); 0 when there is no disc to write to.
    virtual std::int64_t pDiscRoom(RunContext &run, const cBackupJob &job)
    {
        (void)run, (void)job;
        return 0;
    }
    // The archive module asks for disc diskNumber: the part finished before it is burned to
    // the disc in the drive, then the next disc is asked for. False when there is none;
    // burnFailed then tells a failed burn from a refused disc.
    virtual bool pNextDisc(RunContext &run, const cBackupJob &job, const QString &archivePath,
                           int diskNumber, bool &burnFailed)
    {
        (void)run, (void)job, (void)archivePath, (void)diskNumber;
        burnFailed = false;
        return false;
    }
};

} // namespace quorin::engine
