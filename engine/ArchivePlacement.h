#pragma once
// Where a run writes its archive and how the archive takes its place: the staging name, the
// leftovers of killed runs, the new set replacing the previous one, the previous archive on a
// removable medium giving room, and the new archive going when it is not kept.
//
// The run's archive (PlacedArchive) belongs to the run; the placement reads and changes it.
// What else it needs of the run (the job, the catalog, the files planned for the archive) it
// asks through Hooks, and it writes its warnings to the run's report.

#include "engine/RunContext.h"
#include "engine/cArchiveState.h"

#include "job/cBackupJob.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace quorin::engine {

// The run's archive as its placement sees it.
struct PlacedArchive
{
    QString archiveFileName; // the final name
    QString stagingName;     // where it is written until it is known good
    bool spanned = false;    // spanned over media: written under its final name
    // A spanned archive: the parts that took their final names on media already exchanged,
    // what the archive will take (-1 until it is known), and whether the previous archive
    // had to make room.
    std::vector<std::pair<QString, FileStamp>> spannedParts;
    std::int64_t plannedBytes = -1;
    bool previousDeleted = false;
};

class ArchivePlacement
{
public:
    struct Hooks
    {
        // The job of the run, stamped with the run's moment.
        std::function<const cBackupJob &()> job;
        // The name of the run's catalog.
        std::function<QString()> catalogName;
        // Saves the run's catalog with the archive's location.
        std::function<void(const QString &location)> saveCatalog;
        // The sizes of the files planned for the archive (0 for one whose size is unknown).
        std::function<QList<std::int64_t>()> plannedFileBytes;
    };

    ArchivePlacement(PlacedArchive &archive, RunContext &run, Hooks hooks);

    // Makes the staging folder of a staged destination and takes the staging name (the final
    // name for a spanned archive).
    void prepareArchiveFolder();
    // What runs of this job that were killed left in the folder: finished or removed.
    void finishInterruptedRuns(const QString &folder);
    // The new set under its final names, flushed first; its parts. Throws RunError.
    QStringList placeNewSet();
    // The new archive goes (not kept); the report says when the medium now holds no backup.
    void discardNewArchive();

    // Room on a removable medium: the previous archive there goes only when the new one
    // needs its room. `measure` empty: the file system's free space.
    std::function<std::int64_t(const QString &)>
    mediumRoom(std::function<std::int64_t(const QString &)> measure);
    // The writer has just given the full part of diskNumber - 1 its final name.
    void noteSpannedPart(int diskNumber);

private:
    QStringList placeSpannedSet();
    QStringList previousPartsHere() const;
    bool writtenByThisRun(const QString &part) const;
    std::int64_t bytesStillToWrite();
    void deleteOldArchiveParts(const QStringList &parts);
    static bool processAlive(qint64 processId);

    PlacedArchive &m_archive;
    RunContext &m_runContext;
    Hooks m_hooks;
};

} // namespace quorin::engine
