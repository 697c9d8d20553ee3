#pragma once
// The persistent store of every job's schedule entry, by job name.
//
// One SQLite database in the data folder ("jobs.db"), opened in WAL mode with a busy timeout,
// so the main window, the scheduler and any number of engine processes can use it at once.
// Make a new cJobStore for each operation (or a few in a row) and let it go.
//
// - Job names are keys exactly as written (case-sensitive, like Linux file names). Every
//   operation that takes a new name refuses an unsafe one (JobNameRules) with InvalidJobName.
// - "Job-list order" (GetSchedules): by name ignoring case, then by name as written.
// - SaveSchedule(entry, true) is the editor's and the wizard's save: it stores the schedule and
//   the whole job, creating the entry when it is new. It never changes Disabled, the last-run
//   record, BackupDate or BackupTime of an existing entry: their only writers are the enable and
//   disable operations and the engine.
// - SaveSchedule(entry, false) is the engine's save at the end of a run: it stores only the
//   last-run record and BackupDate/BackupTime, so an edit saved while the job ran survives. For
//   a job that was deleted (or renamed) meanwhile it stores nothing.
// - The archive and FTP passwords are stored protected (SecretBox); entries come back with them
//   in clear. A password the key cannot read comes back empty and flagged (cBackupJob::
//   PasswordUnreadable): such a job is still listed and opened, never left out. A new key file
//   is made only while no protected password is stored; otherwise a missing key file is a
//   KeyFileMissing error of the save, and nothing is written.
// - Stored values are range-checked when read: a value out of range leaves the field at its
//   initial value and is named in cJobSchedule::StoredValueProblems; the read never fails for it.
//
// Throws (every call): JobStoreError when the database cannot be opened, read or written; the
// calls below name their further errors. GetSchedule and GetSchedules never throw for what a
// job holds (an unreadable password, a value out of range).

#include "job/JobStoreError.h"
#include "job/SqlStatement.h"
#include "job/cJobSchedule.h"

#include <QString>

#include <optional>
#include <vector>

namespace quorin {

class cJobStore
{
public:
    // Schema version kept in the database's user_version. 2: DateRunAtOnce is a calendar date
    // ("yyyy-MM-dd") instead of a moment in milliseconds. 3: the last-run record keeps the
    // reason of a failed run ("last_run_reason").
    static constexpr int SchemaVersion = 3;

    // The data folder's "jobs.db".
    cJobStore();
    // Another database file with the same schema.
    explicit cJobStore(const QString &databasePath);
    cJobStore(const cJobStore &) = delete;
    cJobStore &operator=(const cJobStore &) = delete;

    static QString DefaultDatabasePath();

    bool JobExists(const QString &jobName) const;
    // Copies the job alone (its whole entry with Disabled, but without the last-run record)
    // under a new name; its catalogs and reports stay with the source. Throws JobStoreError when
    // the source is unknown or the new name is taken, InvalidJobName when the new name is unsafe.
    void CopyJob(const QString &sourceName, const QString &newName);

    // A file of a job's history (a catalog, a report) and the name it takes with the job's new
    // name.
    struct FileMove
    {
        QString from;
        QString to;
    };
    // Renames a job and carries the given files of its history with it, all or nothing: when
    // any step fails, the entry keeps its name and every file is back where it was. Files that
    // vanished since they were listed are passed over. Callers use JobHistory::RenameJob
    // (catalog/JobHistory.h), which passes the job's catalogs and reports. Throws JobStoreError
    // when the job is unknown, the new name is taken or a file of that name is in the way, or
    // a file cannot be renamed; InvalidJobName when the new name is unsafe.
    void RenameJob(const QString &oldName, const QString &newName,
                   const std::vector<FileMove> &history);

    // Deleting an unknown name does nothing.
    void DeleteJob(const QString &jobName);
    // Throw JobStoreError for an unknown name.
    void DisableJobSchedule(const QString &jobName);
    void EnableJobSchedule(const QString &jobName);
    // fromEditor: true for the editor and the wizard, false for the engine (see above).
    // Throws InvalidJobName when the entry's job name is unsafe; KeyFileMissing when a
    // password is to be stored and the key file is gone while other protected passwords are
    // stored (nothing is written).
    void SaveSchedule(const cJobSchedule &entry, bool fromEditor);
    // The wizard's save of a new job: SaveSchedule(entry, true) that refuses a name already
    // stored (JobStoreError; nothing is written), within the same transaction.
    void AddSchedule(const cJobSchedule &entry);
    // std::nullopt for an unknown name. The flag is accepted for the callers' sake and ignored.
    std::optional<cJobSchedule> GetSchedule(const QString &jobName, bool withJob = true) const;
    // Every entry, in job-list order.
    std::vector<cJobSchedule> GetSchedules() const;

    // Gives up every stored password that this user's key cannot read (all of them when the
    // key file is missing): their jobs stay flagged until the passwords are typed again, and a
    // new key file can be made. For the window to offer when a save failed with
    // KeyFileMissing and the user has no copy of the key file. Returns how many passwords
    // were given up.
    int ForgetUnreadablePasswords();

private:
    // cProgramSettings keeps its table in the same database.
    friend class cProgramSettings;
    sqlite3 *handle() const { return m_db.get(); }

    void migrate();
    // The editor's and the wizard's save; `onlyNew` refuses a name already stored.
    void saveFromEditor(const cJobSchedule &entry, bool onlyNew);
    // Inside a write transaction: the source exists and the new name is free.
    void checkSourceAndNewName(const QString &sourceName, const QString &newName,
                               const char *operation) const;
    // Every entry, or the one named; in no particular order.
    std::vector<cJobSchedule> load(const QString *onlyName) const;

    SqlDatabase m_db;
};

} // namespace quorin
