#include "engine/OldVersions.h"

#include "engine/ArchiveParts.h"

#include "catalog/cCatalog.h"

#include <QDir>
#include <QFileInfo>

namespace quorin::engine {

namespace {

// Whether a catalog's archive is one of the job's time-stamped archives in its folder: the
// archive's name carries the catalog's stamp and method. The name before them is the job's, or
// the name the job had when the set was made (a renamed job keeps its catalogs, and its
// archives keep their names).
bool isJobArchive(const cBackupJob &job, const QString &catalogName, const QString &location)
{
    const QFileInfo archive(location);
    if (QDir::cleanPath(archive.absolutePath()) != QDir::cleanPath(job.ArchiveFolder()))
        return false;
    const QString catalogSuffix = QLatin1Char('.') + cCatalog::Extension;
    if (!catalogName.startsWith(job.JobName() + QLatin1Char('.')) ||
        !catalogName.endsWith(catalogSuffix))
        return false;
    // ".<stamp>.<method>." followed by the archive's extension.
    const QString setPart = catalogName.mid(
        job.JobName().size(), catalogName.size() - job.JobName().size() - catalogSuffix.size());
    const QString fileName = archive.fileName();
    const qsizetype at = fileName.lastIndexOf(setPart + QLatin1Char('.'));
    return at > 0 && fileName.indexOf(QLatin1Char('.'), at + setPart.size() + 1) < 0;
}

} // namespace

void pDeleteOldVersions(const cBackupJob &job, const QDateTime &now, const QString &keepCatalog,
                        const QString &keepArchive)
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
    const QString keepArchivePath = QDir::cleanPath(keepArchive);

    auto deleteSet = [&](const QString &name) {
        try {
            if (name == keepCatalog)
                return;
            QString kind;
            const QString location = catalog.GetLocation(name, kind);
            if (kind != QLatin1String("folder") || !isJobArchive(job, name, location))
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
    // A folder set whose archive is gone (deleted by hand, or the catalog of a failed run
    // that earlier versions kept) is no version: it is forgotten and takes no place among the
    // kept.
    QStringList versions;
    for (const QString &name : names) {
        try {
            QString kind;
            const QString location = catalog.GetLocation(name, kind);
            if (name != keepCatalog && kind == QLatin1String("folder") &&
                isJobArchive(job, name, location) && ArchiveParts::existing(location).isEmpty()) {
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
