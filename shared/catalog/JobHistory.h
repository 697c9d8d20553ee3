#pragma once
// A job's history: the catalogs of its backup sets and its run reports, both kept under the
// job's name ("<JobName>.<stamp>...") in the data folder.

#include <QString>

namespace quorin::JobHistory {

// Renames a job in the job store and carries its catalogs and reports over to the new name,
// all or nothing: when a step fails, the job keeps its old name and every file is back where
// it was. The catalogs keep pointing at the archives where they are (archives are not
// renamed), so the report menus, the restore wizard and retention find the sets under the new
// name. Throws JobStoreError when the job is unknown, the new name is taken or one of the new
// file names is in the way, or a file cannot be renamed; InvalidJobName when the new name is
// unsafe (nothing is changed in every case).
void RenameJob(const QString &oldName, const QString &newName);

} // namespace quorin::JobHistory
