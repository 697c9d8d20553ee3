#pragma once
// The transfer of a finished archive to the job's FTP server or CD/DVD, part by part:
// erase first when the job asks, then for each part the readiness prompt, the room prompt
// and the transfer itself. The local parts are deleted only after every part arrived; after
// a failure they all stay where they are, and the report names them.
//
// The parts are exactly the ones the run hands over (the archive module's parts of this run,
// in order), never whatever else shares their name's beginning.
//
// A CD/DVD job that uses the available space spans its archive over discs: the archive
// module writes it into the local folder, asking pDiscRoom for the room of the disc in the
// drive before each part and pNextDisc when a part is full; each full part is burned there
// and then, and the last one by pTransferArchive after the archive has been verified.

#include "engine/ArchiveTransfer.h"
#include "engine/CdArchiveTransfer.h"

#include "burner/DiscBurner.h"
#include "ftp/FtpClient.h"

#include <functional>
#include <memory>

namespace quorin::engine {

class ArchiveTransferDriver final : public ArchiveTransfer
{
public:
    struct Parts
    {
        // Default: libcurl.
        std::function<std::unique_ptr<FtpClient>()> ftpClient;
        // Default: libburn, libisofs and libisoburn (optical drives and "stdio:" image files).
        std::function<std::unique_ptr<DiscBurner>()> discBurner;
        CdTransferLimits cdLimits;
    };

    explicit ArchiveTransferDriver(Parts parts = {});
    ~ArchiveTransferDriver() override;

    bool pTransferArchive(RunContext &run, cJobSchedule &schedule, const QStringList &parts,
                          TransferFailure &failure) override;

    bool pSpansOverDiscs(const cBackupJob &job) const override;
    std::int64_t pDiscRoom(RunContext &run, const cBackupJob &job) override;
    bool pNextDisc(RunContext &run, const cBackupJob &job, const QString &archivePath,
                   int diskNumber, bool &burnFailed) override;

    // The numbered part n (from 1) of an archive: "<base>.z01", "<base>.z02", ...
    static QString numberedPart(const QString &archivePath, int number);

private:
    std::unique_ptr<TransferDestination> makeDestination(const cBackupJob &job);
    CdArchiveTransfer &discTransfer(const cBackupJob &job);
    // The prompts before a part; false when the user cancelled or did not answer.
    static bool waitUntilReady(RunContext &run, TransferDestination &destination);
    static bool waitForRoom(RunContext &run, TransferDestination &destination, int partNumber,
                            qint64 size);
    static void reportKeptParts(RunContext &run, const QStringList &parts);

    Parts m_parts;
    std::unique_ptr<DiscBurner> m_burner;
    std::unique_ptr<CdArchiveTransfer> m_disc;

    // A spanned archive.
    QStringList m_burnedParts;
    bool m_discPrepared = false;
    bool m_spanFailed = false;
    bool m_discRefused = false;
};

} // namespace quorin::engine
