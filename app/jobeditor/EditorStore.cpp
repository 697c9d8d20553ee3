/*
 * Each call opens a cJobStore at path() for that one operation and lets it go; an empty
 * databasePath falls back to the store's default path.
 */
#include "jobeditor/EditorStore.h"

#include "jobeditor/cBackupUI.h"

#include "job/cJobStore.h"

namespace quorin::jobeditor {

EditorStore::EditorStore(QString databasePath) : m_databasePath(std::move(databasePath))
{}

QString EditorStore::path() const
{
    return m_databasePath.isEmpty() ? cJobStore::DefaultDatabasePath() : m_databasePath;
}

std::optional<cJobSchedule> EditorStore::Load(const QString &jobName) const
{
    return cJobStore(path()).GetSchedule(jobName, true);
}

bool EditorStore::Exists(const QString &jobName) const
{
    return cJobStore(path()).JobExists(jobName);
}

void EditorStore::SaveNew(const JobValues &values) const
{
    cJobSchedule entry;
    cBackupUI::WriteValues(values, entry);
    cJobStore(path()).AddSchedule(entry);
}

void EditorStore::SaveEdited(const JobValues &values) const
{
    cJobStore store(path());
    const QString &name = values.name.JobName;
    // The stored schedule is re-read and the draft is written over it, so fields that WriteValues
    // does not set keep their stored values; a missing job throws before anything is written.
    auto stored = store.GetSchedule(name, true);
    if (!stored)
        throw JobStoreError(QStringLiteral("The backup job \"%1\" is no longer stored: it was "
                                           "deleted or renamed while it was open here.")
                                .arg(name)
                                .toStdString());
    cBackupUI::WriteValues(values, *stored);
    store.SaveSchedule(*stored, true);
}

} // namespace quorin::jobeditor
