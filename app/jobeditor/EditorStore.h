#pragma once
// The job store as the job editor and the wizard use it: every read and write of both windows
// (the job loaded, the name check, the save) goes to the store at one path, the window
// services' databasePath (the data folder's when empty). Each call opens the store and lets it
// go. Throws JobStoreError when the store cannot be read or written; the saves also
// InvalidJobName and KeyFileMissing.

#include "jobeditor/JobValues.h"

#include "job/cJobSchedule.h"

#include <QString>

#include <optional>

namespace quorin::jobeditor {

class EditorStore
{
public:
    explicit EditorStore(QString databasePath = QString());

    std::optional<cJobSchedule> Load(const QString &jobName) const;
    bool Exists(const QString &jobName) const;
    // The wizard's save: a new job; refused (JobStoreError, nothing stored) when a job of
    // that name is stored already.
    void SaveNew(const JobValues &values) const;
    // The editor's save over the stored job of the draft's name; refused (JobStoreError) when
    // it is no longer stored.
    void SaveEdited(const JobValues &values) const;

private:
    QString path() const;

    QString m_databasePath;
};

} // namespace quorin::jobeditor
