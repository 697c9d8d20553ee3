#pragma once
// The two questions of the restore run that are no plain message box: whether to replace an
// existing file (frmOverwrite, with "Apply to All Files") and the archive's password
// (frmPassword). Like kit::UserPrompts they are window-modal and never block: the answer comes
// later through the callback, and dropping the handle closes the question unanswered. The real
// ones show the dialogs (DialogRestoreDialogs); tests answer with a script.

#include "restore/runner/OverwritePolicy.h"

#include "kit/UserPrompts.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace quorin::restore {

// Whose password is asked for, and whether the one given before was wrong.
struct PasswordRequest
{
    QString jobName;
    QString archivePath;
    bool previousWasWrong = false;
};

class RestoreDialogs
{
public:
    using Handle = kit::UserPrompts::QuestionHandle;
    virtual ~RestoreDialogs() = default;

    // "File Exists" with the question `caption`; the answer Yes, No or Closed, and Apply to All.
    virtual Handle askOverwrite(QWidget *parent, const QString &caption,
                                std::function<void(OverwriteAnswer)> answered) = 0;
    // "Enter Password" naming the job and the archive (and saying when the password given
    // before was wrong); the password exactly as typed (never empty), nothing when cancelled.
    virtual Handle askPassword(QWidget *parent, const PasswordRequest &request,
                               std::function<void(std::optional<QString>)> entered) = 0;
};

} // namespace quorin::restore
