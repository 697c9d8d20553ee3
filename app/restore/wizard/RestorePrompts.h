#pragma once
// The overwrite and password dialogs of the restore run.
//  - frmOverwrite "File Exists": the question, "Apply to All Files", Yes and No. Response 6 for
//    Yes, 7 for No, 2 when it was closed otherwise (then ApplyToAll is false).
//  - frmPassword "Enter Password": the job and the archive it is asked for ("The password of the
//    backup file Docs.zip of the job Docs:", or "The password was wrong. ..." after a wrong one),
//    the password masked with "*". OK takes the text exactly as
//    typed (blanks included); an empty box is refused with "Please enter a password." and the
//    focus goes back to it. Cancel or the close box leave it cancelled. The password is only
//    handed on, never shown or written anywhere.
//  - DialogRestoreDialogs opens them window-modal for the run (RestoreDialogs).
//
// Nothing here throws.

#include "restore/wizard/RestoreDialogs.h"

#include "kit/UserPrompts.h"

#include <QDialog>

#include <memory>

namespace Ui {
class frmOverwrite;
class frmPassword;
} // namespace Ui

namespace quorin::restore {

class frmOverwrite : public QDialog
{
    Q_OBJECT

public:
    explicit frmOverwrite(QWidget *parent = nullptr);
    ~frmOverwrite() override;

    void setTheCaption(const QString &caption);
    int Response() const { return m_response; }
    bool ApplyToAll() const { return m_applyToAll; }

private:
    void answer(int response);

    std::unique_ptr<Ui::frmOverwrite> ui;
    int m_response = OverwriteAnswer::Closed;
    bool m_applyToAll = false;
};

class frmPassword : public QDialog
{
    Q_OBJECT

public:
    frmPassword(kit::UserPrompts &prompts, QWidget *parent = nullptr);
    ~frmPassword() override;

    QString Password() const { return m_password; }
    bool Cancelled() const { return m_cancelled; }
    // Names the job and the archive above the box, and says when the password was wrong.
    void setRequest(const PasswordRequest &request);
    QString Subject() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void cmdOK_Click();

    std::unique_ptr<Ui::frmPassword> ui;
    kit::UserPrompts &m_prompts;
    QString m_password;
    bool m_cancelled = true;
};

class DialogRestoreDialogs : public RestoreDialogs
{
public:
    explicit DialogRestoreDialogs(kit::UserPrompts &prompts) : m_prompts(prompts) {}

    Handle askOverwrite(QWidget *parent, const QString &caption,
                        std::function<void(OverwriteAnswer)> answered) override;
    Handle askPassword(QWidget *parent, const PasswordRequest &request,
                       std::function<void(std::optional<QString>)> entered) override;

private:
    kit::UserPrompts &m_prompts;
};

} // namespace quorin::restore
