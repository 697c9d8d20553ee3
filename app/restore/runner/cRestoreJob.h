#pragma once
// One restore order: the chosen files of one backup set of a job and where they go. The run
// makes one per chosen set; the runner (cQuorinRestore) reads it.

#include "job/cFileSelection.h"

#include <QString>

namespace quorin::restore {

struct cRestoreJob
{
    // The job whose set is restored; named in every event of the runner.
    QString BackupSetName;
    // The set's catalog, as cCatalog::GetCatalogs lists it.
    QString CatalogFilename;
    // The files to restore from this set, one include entry per file in the archive-entry form
    // ("home/ann/a.txt", ArchiveEntryName).
    cFileSelection Selection;
    // Every file back to its original absolute path.
    bool OriginalLocation = true;
    // Without OriginalLocation: every file straight into AlternateFolder, without its folders;
    // else below AlternateFolder with its whole original path ("<AlternateFolder>/home/ann/a.txt").
    bool SingleFolder = false;
    QString AlternateFolder;
};

} // namespace quorin::restore
