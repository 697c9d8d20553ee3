#pragma once
// The windows the main window's commands open but do not own: the job editor, the new-backup
// wizard and the restore wizard. Interfaces of the shell's own, so its tests use fakes; the real
// ones call the entry points of jobeditor/ and restore/.
//
// Nothing here throws.

#include "kit/RestoreStatus.h"

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace quorin {

class JobEditorLauncher
{
public:
    // saved: the job was really saved.
    using Closed = std::function<void(bool saved)>;
    virtual ~JobEditorLauncher() = default;
    // Window-modal, returning at once; `closed` runs once when the window closes.
    virtual void OpenJobEditor(QWidget *parent, const QString &jobName, Closed closed) = 0;
    virtual void OpenNewBackupWizard(QWidget *parent, Closed closed) = 0;
};

class RestoreLauncher
{
public:
    virtual ~RestoreLauncher() = default;
    // The restore wizard for the job (may be empty); see restore/RestoreEntry.h for the contract:
    // the run writes `panel`, the control reaches it, `finished` runs once at the very end.
    virtual std::shared_ptr<kit::RestoreControl>
    OpenRestoreWizard(QWidget *parent, const QString &jobName, kit::RestoreStatusPanel &panel,
                      std::function<void()> finished) = 0;
};

class EntryPointEditorLauncher : public JobEditorLauncher
{
public:
    void OpenJobEditor(QWidget *parent, const QString &jobName, Closed closed) override;
    void OpenNewBackupWizard(QWidget *parent, Closed closed) override;
};

class EntryPointRestoreLauncher : public RestoreLauncher
{
public:
    std::shared_ptr<kit::RestoreControl> OpenRestoreWizard(QWidget *parent, const QString &jobName,
                                                           kit::RestoreStatusPanel &panel,
                                                           std::function<void()> finished) override;
};

} // namespace quorin
