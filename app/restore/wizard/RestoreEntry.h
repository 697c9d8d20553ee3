#pragma once
// How the main window opens the restore wizard.
//
// OpenRestoreWizard opens the wizard window-modal over `parent` for the job `jobName` (empty: no
// job chosen yet) and returns at once (no nested event loop). When the user presses Restore the
// wizard hides and runs the restore inside the program, writing the main window's status panel
// through `panel` (restoreStarted ... restoreEnded, kit/RestoreStatus.h). The returned control is
// how Stop and the closing of the main window reach that run (AbortRestore); it stays valid until
// `finished` has been called, and AbortRestore before a run started or after it ended does nothing.
// `finished` is called once, never from inside OpenRestoreWizard: when the wizard was closed
// without a restore, or when the run has ended (after restoreEnded).

#include "restore/wizard/RestoreDialogs.h"

#include "kit/RestoreStatus.h"
#include "kit/UserPrompts.h"
#include "kit/mPopUpBalloon.h"

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace quorin::restore {

using RestoreFinished = std::function<void()>;

// The questions of one wizard and its run (the real ones by default; tests give scripted ones).
struct RestoreServices
{
    std::unique_ptr<kit::UserPrompts> prompts;
    std::unique_ptr<kit::ValidationMessages> validation;
    std::unique_ptr<RestoreDialogs> dialogs;
};
RestoreServices DialogServices();

std::shared_ptr<kit::RestoreControl> OpenRestoreWizard(QWidget *parent, const QString &jobName,
                                                       kit::RestoreStatusPanel &panel,
                                                       RestoreFinished finished,
                                                       RestoreServices services = DialogServices());

} // namespace quorin::restore
