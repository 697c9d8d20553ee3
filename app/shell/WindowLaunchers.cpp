/*
 * Forwards each launcher call unchanged to the entry points of the job editor and restore modules.
 * The shell depends only on the launcher interfaces, so its tests can put fakes in their place.
 */
#include "shell/WindowLaunchers.h"

#include "jobeditor/JobEditorEntry.h"
#include "restore/wizard/RestoreEntry.h"

namespace quorin {

void EntryPointEditorLauncher::OpenJobEditor(QWidget *parent, const QString &jobName, Closed closed)
{
    jobeditor::OpenJobEditor(parent, jobName, std::move(closed));
}

void EntryPointEditorLauncher::OpenNewBackupWizard(QWidget *parent, Closed closed)
{
    jobeditor::OpenNewBackupWizard(parent, std::move(closed));
}

std::shared_ptr<kit::RestoreControl>
EntryPointRestoreLauncher::OpenRestoreWizard(QWidget *parent, const QString &jobName,
                                             kit::RestoreStatusPanel &panel,
                                             std::function<void()> finished)
{
    // The control and the panel reference pass straight between the caller and the restore module;
    // the launcher keeps no state of its own.
    return restore::OpenRestoreWizard(parent, jobName, panel, std::move(finished));
}

} // namespace quorin
