#include "engine/ArchivePlacement.h"

#include "engine/ArchiveParts.h"
#include "engine/ArchiveTransferDriver.h"
#include "engine/RunError.h"

#include "catalog/cCatalog.h"
#include "core/QuorinPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <csignal>

namespace quorin::engine {

ArchivePlacement::ArchivePlacement(PlacedArchive &archive, RunContext &run, Hooks hooks)
    : m_archive(archive), m_runContext(run), m_hooks(std::move(hooks))
{}

QStringList ArchivePlacement::placeNewSet()
{
    if (m_archive.spanned)
        return placeSpannedSet();
    // Exactly the parts this run wrote, flushed to the medium before they replace anything.
    const QString staging = m_archive.stagingName;
    const QStringList written = ArchiveParts::existing(staging);
    if (!ArchiveParts::sync(written))
        throw RunError(
            QStringLiteral("The new backup file %1 cannot be flushed to its medium.").arg(staging));
    // A folder set's catalog points at the set wherever it is whole: first under its staging
    // name, then under its own. From the moment it is saved the set is the catalog's.
    const bool catalogFollows = m_hooks.job().DestinationKind() == DestinationKind::Folder;
    if (catalogFollows)
        m_hooks.saveCatalog(staging);
    m_archive.stagingName.clear();
    const std::optional<QStringList> placed =
        ArchiveParts::replace(staging, m_archive.archiveFileName);
    if (!placed)
        throw RunError(
            QStringLiteral("The new backup file cannot be given its name %1; it is kept as %2.")
                .arg(m_archive.archiveFileName, staging));
    if (catalogFollows)
        cCatalog::Relocate(m_hooks.catalogName(), m_archive.archiveFileName);
    return *placed;
}

QStringList ArchivePlacement::placeSpannedSet()
{
    // The last medium holds the archive and the numbered parts written onto it by this run;
    // parts of the previous set of that name left there are deleted by exact name.
    m_archive.stagingName.clear();
    QStringList parts;
    for (const QString &part : ArchiveParts::existing(m_archive.archiveFileName)) {
        if (part == m_archive.archiveFileName || writtenByThisRun(part))
            parts << part;
        else
            QFile::remove(part);
    }
    ArchiveParts::sync(parts);
    return parts;
}

void ArchivePlacement::discardNewArchive()
{
    // A spanned archive's own writer removes what it wrote; the name it would take may
    // still be the previous archive's.
    if (!m_archive.stagingName.isEmpty() && !m_archive.spanned)
        ArchiveParts::remove(m_archive.stagingName);
    m_archive.stagingName.clear();
    if (m_archive.previousDeleted)
        m_runContext.reportLine(
            QStringLiteral("ERROR: The medium holds no backup: the previous backup file %1 "
                           "was deleted to make "
                           "room for the new one, which was not completed.")
                .arg(m_archive.archiveFileName));
}

void ArchivePlacement::prepareArchiveFolder()
{
    const QString folder = QFileInfo(m_archive.archiveFileName).absolutePath();
    const bool staged = m_hooks.job().DestinationKind() == DestinationKind::FtpServer ||
                        m_hooks.job().DestinationKind() == DestinationKind::CdDvd;
    QString why;
    // The staging folders the suite makes for itself are private; a temporary folder the user
    // named as their own is used as it is (the archive files themselves are private).
    const bool ours = folder == QuorinPaths::dataPath(QStringLiteral("staging")) ||
                      QFileInfo(folder).fileName().startsWith(QLatin1String("quorin-staging-")) ||
                      !QFileInfo::exists(folder);
    if (staged && ours && !QuorinPaths::ensurePrivateFolder(folder, &why))
        throw RunError(
            QStringLiteral(
                "The folder %1 for the backup file before its transfer cannot be used: %2")
                .arg(folder, why));
    if (m_archive.spanned) {
        // Media are exchanged while the archive is written, so each part takes its final name
        // when its medium is full; the previous archive stays until the new one needs its room.
        m_archive.stagingName = m_archive.archiveFileName;
    } else {
        m_archive.stagingName = ArchiveParts::stagingPath(m_archive.archiveFileName,
                                                          QCoreApplication::applicationPid());
        // Leftovers of an earlier run of this process id under the staging name.
        ArchiveParts::remove(m_archive.stagingName);
    }
}

void ArchivePlacement::finishInterruptedRuns(const QString &folder)
{
    // What runs of this job that were killed left in the folder: the archive writer's hidden
    // files, spare links and staging sets. A staging set that a catalog points at was known
    // good: it takes its archive's name now. Anything else of a dead process goes.
    const QString job = QRegularExpression::escape(m_runContext.jobName());
    static const QString pid = QStringLiteral("-(\\d+)");
    const QRegularExpression hidden(
        QStringLiteral("^\\.%1\\..*(\\.part\\d+%2\\.tmp|\\.link%2)$").arg(job, pid));
    const QRegularExpression staging(QStringLiteral("^(%1\\..*\\.new%2)\\.[^.]+$").arg(job, pid));
    QHash<QString, QStringList> stagedSets; // by the staging set's path without extension
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (const auto match = hidden.match(name); match.hasMatch()) {
            if (!processAlive(match.captured(match.lastCapturedIndex()).toLongLong()))
                QFile::remove(dir.filePath(name));
        } else if (const auto set = staging.match(name); set.hasMatch()) {
            if (!processAlive(set.captured(2).toLongLong()))
                stagedSets[dir.filePath(set.captured(1))] << dir.filePath(name);
        }
    }
    if (stagedSets.isEmpty())
        return;
    cCatalog catalogs;
    for (const QString &name : catalogs.GetCatalogs(m_runContext.jobName())) {
        try {
            QString kind;
            const QString location = catalogs.GetLocation(name, kind);
            const QString set =
                QDir(QFileInfo(location).path()).filePath(QFileInfo(location).completeBaseName());
            const auto staged = ArchiveParts::stagedArchive(location);
            if (kind != QLatin1String("folder") || !staged || !stagedSets.contains(set))
                continue;
            if (ArchiveParts::replace(location, staged->archivePath)) {
                cCatalog::Relocate(name, staged->archivePath);
                m_runContext.reportLine(
                    QStringLiteral(
                        "WARNING: The backup file %1 of an interrupted run has taken its name.")
                        .arg(staged->archivePath));
            }
            stagedSets.remove(set);
        } catch (...) {
            // A catalog that cannot be read is passed over.
        }
    }
    for (const QStringList &parts : std::as_const(stagedSets)) {
        for (const QString &part : parts)
            QFile::remove(part);
    }
}

bool ArchivePlacement::processAlive(qint64 processId)
{
    return processId > 0 && (::kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM);
}

std::function<std::int64_t(const QString &)>
ArchivePlacement::mediumRoom(std::function<std::int64_t(const QString &)> measure)
{
    if (!measure)
        measure = [](const QString &folder) {
            return static_cast<std::int64_t>(QStorageInfo(folder).bytesAvailable());
        };
    return [this, measure](const QString &folder) {
        std::int64_t room = measure(folder);
        const QStringList previous = previousPartsHere();
        if (!previous.isEmpty() && room < bytesStillToWrite()) {
            deleteOldArchiveParts(previous);
            room = measure(folder);
        }
        return room;
    };
}

QStringList ArchivePlacement::previousPartsHere() const
{
    QStringList previous;
    for (const QString &part : ArchiveParts::existing(m_archive.archiveFileName)) {
        if (!writtenByThisRun(part))
            previous << part;
    }
    return previous;
}

bool ArchivePlacement::writtenByThisRun(const QString &part) const
{
    const std::optional<FileStamp> now = FileStamp::of(part);
    return now && std::any_of(m_archive.spannedParts.begin(), m_archive.spannedParts.end(),
                              [&](const auto &written) {
                                  return written.first == part &&
                                         written.second.device == now->device &&
                                         written.second.inode == now->inode;
                              });
}

std::int64_t ArchivePlacement::bytesStillToWrite()
{
    if (m_archive.plannedBytes < 0) {
        // Every file is planned once the writer asks for room: their sizes, and room for
        // headers, encryption and the self-restoring stub, bound what the archive takes.
        m_archive.plannedBytes = 1 << 20;
        for (const std::int64_t size : m_hooks.plannedFileBytes())
            m_archive.plannedBytes += size + size / 64 + 1024;
        if (m_hooks.job().SelfRestore() == 1)
            m_archive.plannedBytes +=
                QFileInfo(QuorinPaths::installPath(QStringLiteral("qorsfx32.bin"))).size();
    }
    std::int64_t written = 0;
    for (const auto &[path, stamp] : m_archive.spannedParts)
        written += stamp.size;
    return std::max<std::int64_t>(0, m_archive.plannedBytes - written);
}

void ArchivePlacement::deleteOldArchiveParts(const QStringList &parts)
{
    // Exactly the parts of the previous archive of this name on the medium in the drive.
    for (const QString &part : parts)
        QFile::remove(part);
    m_archive.previousDeleted = true;
    m_runContext.reportLine(
        QStringLiteral(
            "WARNING: The previous backup file %1 was deleted to make room for the new one.")
            .arg(m_archive.archiveFileName));
}

void ArchivePlacement::noteSpannedPart(int diskNumber)
{
    // The writer has just given the full part its final name on the medium that goes now.
    const QString part =
        ArchiveTransferDriver::numberedPart(m_archive.archiveFileName, diskNumber - 1);
    if (const std::optional<FileStamp> stamp = FileStamp::of(part);
        stamp && !writtenByThisRun(part))
        m_archive.spannedParts.emplace_back(part, *stamp);
    // A previous set of this name cannot stay whole beside a set spread over several media.
    const QStringList previous = previousPartsHere();
    if (m_hooks.job().DestinationKind() == DestinationKind::RemovableDisk && !previous.isEmpty())
        deleteOldArchiveParts(previous);
}

} // namespace quorin::engine
