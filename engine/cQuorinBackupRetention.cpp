#include "engine/cQuorinBackup.h"

#include "engine/ArchiveParts.h"

#include <QDir>

// Old versions of a job's folder sets: how many, or how many days, the job keeps.
namespace quorin::engine {

void cQuorinBackup::pDeleteOldVersions(const cBackupJob &job, const QDateTime &now,
                                       const QString &keepCatalog, const QString &keepArchive)
{
    const TimeStampMode mode = job.TimeStampMode();
    if (mode != TimeStampMode::KeepVersions && mode != TimeStampMode::KeepDays)
        return;
    cCatalog catalog;
    QStringList names;
    try {
        names = catalog.GetCatalogs(job.JobName());
    } catch (...) {
        return;
    }
    const QString matchText = job.ArchiveMatchText();
    const QString keepArchivePath = QDir::cleanPath(keepArchive);

    auto deleteSet = [&](const QString &name) {
        try {
            if (name == keepCatalog)
                return;
            QString kind;
            const QString location = catalog.GetLocation(name, kind);
            if (kind != QLatin1String("folder") || !location.contains(matchText))
                return;
            if (!keepArchive.isEmpty() && QDir::cleanPath(location) == keepArchivePath)
                return;
            catalog.Remove(name);
            ArchiveParts::remove(location);
        } catch (...) {
            // Passed over: the next set is tried.
        }
    };

    if (mode == TimeStampMode::KeepDays) {
        const QString format = cBackupJob::TimeStampFormat();
        const QString cutOff = now.addDays(-static_cast<int>(job.KeepDays())).toString(format);
        for (const QString &name : names) {
            const QString stamp = name.mid(job.JobName().size() + 1, format.size());
            if (stamp <= cutOff)
                deleteSet(name);
        }
        return;
    }
    // A folder set whose archive is gone (a failed or aborted run keeps its catalog but not
    // its archive) is no version: it is forgotten and does not take a place among the kept.
    QStringList versions;
    for (const QString &name : names) {
        try {
            QString kind;
            const QString location = catalog.GetLocation(name, kind);
            if (name != keepCatalog && kind == QLatin1String("folder") &&
                location.contains(matchText) && ArchiveParts::existing(location).isEmpty()) {
                catalog.Remove(name);
                continue;
            }
        } catch (...) {
        }
        versions << name;
    }
    names = versions;
    const qsizetype keep = job.KeepVersions();
    if (names.size() > keep) {
        for (qsizetype i = 0; i < names.size() - keep; ++i)
            deleteSet(names[i]);
    }
}

} // namespace quorin::engine
