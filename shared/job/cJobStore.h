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
//   in clear.

#include "job/cJobSchedule.h"

#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;

namespace quorin {

// Every failure of the store (database, unknown source job, name taken).
class JobStoreError : public std::runtime_error
{
public:
    explicit JobStoreError(const std::string &what) : std::runtime_error(what) {}
};

// A job name that JobNameRules refuses; what() says why.
class InvalidJobName : public JobStoreError
{
public:
    explicit InvalidJobName(const std::string &what) : JobStoreError(what) {}
};

class cJobStore
{
public:
    // Schema version kept in the database's user_version.
    static constexpr int SchemaVersion = 1;

    // The data folder's "jobs.db".
    cJobStore();
    // Another database file with the same schema.
    explicit cJobStore(const QString &databasePath);
    ~cJobStore();
    cJobStore(const cJobStore &) = delete;
    cJobStore &operator=(const cJobStore &) = delete;

    static QString DefaultDatabasePath();

    bool JobExists(const QString &jobName) const;
    // Copies the whole entry (Disabled and last-run record included) under a new name.
    // Throws JobStoreError when the source is unknown or the new name is taken,
    // InvalidJobName when the new name is unsafe.
    void CopyJob(const QString &sourceName, const QString &newName);
    // Deleting an unknown name does nothing.
    void DeleteJob(const QString &jobName);
    // Throw JobStoreError for an unknown name.
    void DisableJobSchedule(const QString &jobName);
    void EnableJobSchedule(const QString &jobName);
    // fromEditor: true for the editor and the wizard, false for the engine (see above).
    // Throws InvalidJobName when the entry's job name is unsafe.
    void SaveSchedule(const cJobSchedule &entry, bool fromEditor);
    // std::nullopt for an unknown name. The flag is accepted for the callers' sake and ignored.
    std::optional<cJobSchedule> GetSchedule(const QString &jobName, bool withJob = true) const;
    // Every entry, in job-list order.
    std::vector<cJobSchedule> GetSchedules() const;

private:
    // cProgramSettings keeps its table in the same database.
    friend class cProgramSettings;
    sqlite3 *handle() const { return m_db; }

    void open(const QString &databasePath);
    void migrate();
    // Every entry, or the one named; in no particular order.
    std::vector<cJobSchedule> load(const QString *onlyName) const;

    sqlite3 *m_db = nullptr;
};

} // namespace quorin
