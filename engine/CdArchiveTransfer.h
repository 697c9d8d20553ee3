#pragma once
// The CD/DVD steps of a transfer: the erase of a rewritable disc when the job asks for it,
// the readiness and room of the disc in the drive, and the burn of one part into the job's
// folder on the disc (a test burn first when the job asks), with the burner's progress passed
// on every poll. Every wait on the burner is bounded: a burner that stops moving or never
// finishes ends the burn as failed, it never holds the run.
//
// Each part is a session of its own. When an earlier part of the same run is on the disc in
// the drive, the new session imports it (whatever the job says about earlier sessions), so the
// disc shows every part the run put on it. After each burn the disc is read back: it must show
// every part of the run it received, and the new part byte for byte; otherwise the burn fails.

#include "engine/TransferDestination.h"

#include "burner/BurnerStatus.h"
#include "burner/DiscBurner.h"
#include "job/cBackupJob.h"

#include <chrono>

namespace quorin::engine {

struct CdTransferLimits
{
    std::chrono::milliseconds burnPoll{100};
    std::chrono::milliseconds erasePoll{200};
    // No change of state or bytes written for this long ends a burn or an erase as failed.
    std::chrono::milliseconds stallTimeout{std::chrono::minutes(10)};
    std::chrono::milliseconds totalTimeout{std::chrono::hours(6)};
    std::chrono::milliseconds abortGrace{std::chrono::seconds(30)};
    // Kept free on a disc for the session's own records when an archive is sized to a disc.
    qint64 sessionReserve = 4LL * 1024 * 1024;
};

class CdArchiveTransfer final : public TransferDestination
{
public:
    CdArchiveTransfer(DiscBurner &burner, const cBackupJob &job, CdTransferLimits limits = {});

    TransferFailure failureCode() const override { return TransferFailure::CdDvd; }
    QString driveText() const override { return m_job.CDBurnerDrive(); }
    // The erase, when the job asks and the disc can be erased. False only when the erase
    // did not start.
    bool prepare(RunContext &run) override;
    bool isReady(RunContext &run) override;
    QString notReadyReason() const override { return m_notReadyReason; }
    std::optional<qint64> room(RunContext &run) override;
    bool transferPart(RunContext &run, const QString &localPath) override;

    const CdTransferLimits &limits() const { return m_limits; }

private:
    bool selectDrive();
    // One burn of the part; true when the burner reported it finished without failure (and,
    // for a real burn, the disc reads back).
    bool burn(RunContext &run, const QString &localPath, bool testMode);
    // The disc in the drive is the one this run wrote its last session to.
    bool holdsThisRunsSession();
    // The reason the disc does not read back after the part was burned; empty when it does.
    QString readBack(const QString &localPath);
    static bool flag(const QString &text);

    QString m_notReadyReason;

    DiscBurner &m_burner;
    cBackupJob m_job;
    CdTransferLimits m_limits;
    QList<DiscFile> m_runParts;    // this run's parts on the disc in the drive
    QList<DiscFile> m_sessionSeen; // the job's folder on that disc, as read after the last burn
};

} // namespace quorin::engine
