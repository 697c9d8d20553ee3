#pragma once
// The archive writer's settings, each from its field of the job.

#include "zip/ZipWriter.h"

#include "core/SelectionEntry.h"
#include "job/cBackupJob.h"

#include <QList>

namespace quorin::engine {

// Required attributes by method; resetArchiveBit tells whether the run clears the bits.
void pApplyBackupMethod(const cBackupJob &job, zip::ZipWriterSettings &settings,
                        bool &resetArchiveBit);
void pApplyCompressionLevel(const cBackupJob &job, zip::ZipWriterSettings &settings);
// Only for a job whose Encrypted() is true.
void pApplyEncryption(const cBackupJob &job, zip::ZipWriterSettings &settings);
void pApplySplitSettings(const cBackupJob &job, zip::ZipWriterSettings &settings);
void pApplySelfRestore(zip::ZipWriterSettings &settings);
// The job's exclude entries as the writer's exclusions (replacing any it had).
void pApplyExcludeList(const cFileSelection &selection, zip::ZipWriterSettings &settings);
QList<cGlobalExclude> pBuildGlobalExcludes();

} // namespace quorin::engine
