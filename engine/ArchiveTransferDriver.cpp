/*
 * Sends a finished archive's parts to an FTP server or a CD/DVD through a TransferDestination.
 * pTransferArchive picks the destination and prepares it. It then waits for readiness and room and
 * transfers each part, deleting the local parts only once all have arrived. For an archive spanned
 * over discs, the archive module calls pDiscRoom and pNextDisc while it writes. Each full part is
 * burned at once and remembered in m_burnedParts so that pTransferArchive skips it. After
 * m_spanFailed or m_discRefused is set, later calls give up at once. The burner and the disc
 * transfer are created on first use and kept.
 */
#include "engine/ArchiveTransferDriver.h"

#include "engine/FtpArchiveTransfer.h"
#include "engine/RunContext.h"

#include "ftp/CurlFtpClient.h"
#include "ipc/IpcMessage.h"
#include "burner/LibburnDiscBurner.h"
#include "job/cJobSchedule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quorin::engine {

ArchiveTransferDriver::ArchiveTransferDriver(Parts parts) : m_parts(std::move(parts))
{
    // Fills in the defaults so that later calls never meet an empty function.
    if (!m_parts.ftpClient)
        m_parts.ftpClient = [] {
            return std::make_unique<CurlFtpClient>();
        };
    if (!m_parts.discBurner)
        m_parts.discBurner = [] {
            return std::make_unique<LibburnDiscBurner>();
        };
}

ArchiveTransferDriver::~ArchiveTransferDriver()
{
    // The disc transfer refers to the burner: it goes first.
    m_disc.reset();
    m_burner.reset();
}

// For example, "/b/job.zip" with 3 gives "/b/job.z03". With dot > 0, a name such as ".zip" keeps
// its whole name as the base.
QString ArchiveTransferDriver::numberedPart(const QString &archivePath, int number)
{
    const QFileInfo info(archivePath);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    return info.dir().filePath(base + QStringLiteral(".z") +
                               QString::number(number).rightJustified(2, QLatin1Char('0')));
}

// One disc transfer is made per driver and bound to the job of the first call; later job arguments
// do not replace it.
CdArchiveTransfer &ArchiveTransferDriver::discTransfer(const cBackupJob &job)
{
    if (!m_burner)
        m_burner = m_parts.discBurner();
    if (!m_disc)
        m_disc = std::make_unique<CdArchiveTransfer>(*m_burner, job, m_parts.cdLimits);
    return *m_disc;
}

std::unique_ptr<TransferDestination> ArchiveTransferDriver::makeDestination(const cBackupJob &job)
{
    // Any other kind gives null, which pTransferArchive reports as an FtpServer failure.
    if (job.DestinationKind() == DestinationKind::FtpServer)
        return std::make_unique<FtpArchiveTransfer>(m_parts.ftpClient(), job);
    return nullptr;
}

bool ArchiveTransferDriver::waitUntilReady(RunContext &run, TransferDestination &destination)
{
    // Prompts again after each answer until the destination is ready or the user declines.
    while (!destination.isReady(run)) {
        // The reason goes after "True": why it is not ready, so the user knows whether Retry
        // can help (compose keeps it free of the separator).
        if (!run.askDestination({destination.driveText(), QStringLiteral("0"), QStringLiteral("-1"),
                                 IpcWords::DestProbNotReady, destination.notReadyReason()})) {
            // The run ends here: the report says why the destination was not ready.
            if (const QString reason = destination.notReadyReason(); !reason.isEmpty())
                run.reportLine(QStringLiteral("ERROR: ") + reason);
            return false;
        }
    }
    return true;
}

bool ArchiveTransferDriver::waitForRoom(RunContext &run, TransferDestination &destination,
                                        int partNumber, qint64 size)
{
    for (;;) {
        // With no room figure (nullopt) the part goes ahead. The comparison is strict, so a part
        // of 700 bytes with exactly 700 free prompts again.
        const std::optional<qint64> room = destination.room(run);
        if (!room || size < *room)
            return true;
        if (!run.askDestination(
                {destination.driveText(), QString::number(partNumber), QString::number(size)}))
            return false;
    }
}

void ArchiveTransferDriver::reportKeptParts(RunContext &run, const QStringList &parts)
{
    for (const QString &part : parts) {
        if (QFileInfo::exists(part))
            run.reportLine(QStringLiteral("Backup file ") + part +
                           QStringLiteral(" is kept in the local folder."));
    }
}

bool ArchiveTransferDriver::pTransferArchive(RunContext &run, cJobSchedule &schedule,
                                             const QStringList &parts, TransferFailure &failure)
{
    const cBackupJob &job = schedule.Job();
    const bool isDisc = job.DestinationKind() == DestinationKind::CdDvd;
    const bool spanned = pSpansOverDiscs(job);
    failure = TransferFailure::None;

    std::unique_ptr<TransferDestination> own;
    TransferDestination *destination = nullptr;
    if (isDisc) {
        destination = &discTransfer(job);
    } else {
        own = makeDestination(job);
        destination = own.get();
    }
    if (!destination) {
        failure = TransferFailure::FtpServer;
        reportKeptParts(run, parts);
        return false;
    }

    // The discs of a spanned archive were erased as they came in.
    if (!spanned && !destination->prepare(run)) {
        failure = destination->failureCode();
        reportKeptParts(run, parts);
        return false;
    }

    // An empty part list counts as a failure.
    bool ok = !parts.isEmpty();
    for (qsizetype i = 0; ok && i < parts.size(); ++i) {
        const QString &part = parts[i];
        // Parts burned by pNextDisc are already on earlier discs.
        if (spanned && m_burnedParts.contains(part))
            continue;
        const QFileInfo info(part);
        // Because of short-circuiting, a missing file fails before any prompt. Parts are numbered
        // from 1 in the prompts.
        ok = info.isFile() && waitUntilReady(run, *destination) &&
             waitForRoom(run, *destination, static_cast<int>(i + 1), info.size()) &&
             destination->transferPart(run, part);
    }

    if (!ok) {
        failure = destination->failureCode();
        reportKeptParts(run, parts);
        return false;
    }
    // Every part arrived: only now do the local copies go.
    for (const QString &part : parts)
        QFile::remove(part);
    return true;
}

// ------------------------------------------------------------------ spanned over discs

bool ArchiveTransferDriver::pSpansOverDiscs(const cBackupJob &job) const
{
    // Spanning needs both a CD/DVD destination and splitting by the available space.
    return job.DestinationKind() == DestinationKind::CdDvd &&
           job.SplitCode() == SplitCode::AvailableSpace;
}

std::int64_t ArchiveTransferDriver::pDiscRoom(RunContext &run, const cBackupJob &job)
{
    // Returns 0, which the archive module reads as no disc to write to.
    if (m_spanFailed || m_discRefused)
        return 0;
    CdArchiveTransfer &disc = discTransfer(job);
    // Prepares at most once per disc; pNextDisc clears the flag for each new one.
    if (!m_discPrepared) {
        if (!disc.prepare(run)) {
            m_spanFailed = true;
            return 0;
        }
        m_discPrepared = true;
    }
    if (!waitUntilReady(run, disc)) {
        m_discRefused = true;
        return 0;
    }
    // The session reserve is held back and the result clamped at 0. For example, 1000 free with a
    // reserve of 64 gives 936, and 50 free gives 0.
    const qint64 room = disc.room(run).value_or(0) - disc.limits().sessionReserve;
    return std::max<qint64>(0, room);
}

bool ArchiveTransferDriver::pNextDisc(RunContext &run, const cBackupJob &job,
                                      const QString &archivePath, int diskNumber, bool &burnFailed)
{
    burnFailed = m_spanFailed;
    if (m_spanFailed || m_discRefused)
        return false;
    CdArchiveTransfer &disc = discTransfer(job);
    // The part finished before disc n is part n - 1. For example, disc 3 leads to "<base>.z02",
    // and disc 1 burns nothing.
    const int finished = diskNumber - 1;
    const QString part = numberedPart(archivePath, finished);
    // The same disc number is asked for again when the disc inserted had too little room.
    if (finished >= 1 && !m_burnedParts.contains(part) && QFileInfo(part).isFile()) {
        const bool burned = waitUntilReady(run, disc) &&
                            waitForRoom(run, disc, finished, QFileInfo(part).size()) &&
                            disc.transferPart(run, part);
        if (!burned) {
            m_spanFailed = true;
            burnFailed = true;
            run.reportLine(QStringLiteral("ERROR: Cannot write to CD/DVD."));
            return false;
        }
        m_burnedParts << part;
    }
    // A declined disc returns false with burnFailed still false, which tells it apart from a
    // failed burn.
    if (!run.askDestination({disc.driveText(), QString::number(diskNumber), QStringLiteral("0")}))
        return false;
    // A new disc: erased when the job asks, before its room is measured.
    m_discPrepared = false;
    return true;
}

} // namespace quorin::engine
