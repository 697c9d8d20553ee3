#pragma once
// Old versions of a job's folder sets: how many, or how many days, the job keeps.

#include "job/cBackupJob.h"

#include <QDateTime>
#include <QString>

namespace quorin::engine {

// Old-version retention of the job's folder sets (TimeStampMode 2 and 3); never deletes
// the catalog keepCatalog nor the archive keepArchive. Every failure is passed over.
void pDeleteOldVersions(const cBackupJob &job, const QDateTime &now, const QString &keepCatalog,
                        const QString &keepArchive);

} // namespace quorin::engine
