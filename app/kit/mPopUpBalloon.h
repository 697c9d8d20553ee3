#pragma once
// Validation messages: on version codes 8 and 9 a balloon with the title, the text and the
// information icon pointing at the offending box; on every other code a message box with the
// same title and text and one OK button. A balloon that has nothing on screen to point at (no
// box, or a box that is not shown) becomes the message box, so a message is never lost.
// The caller moves the focus itself.

#include "kit/UserPrompts.h"
#include "kit/cTextBoxXP.h"

#include "core/ValueCodes.h"

class QWidget;

namespace quorin::kit {

class ValidationMessages
{
public:
    virtual ~ValidationMessages() = default;
    virtual void ShowValidationMessage(QWidget *box, const QString &title, const QString &text) = 0;
};

class PopUpBalloon : public ValidationMessages
{
public:
    // `version` is the program's version code; `prompts` show the message boxes.
    PopUpBalloon(WindowsVersionCode version, UserPrompts &prompts);

    void ShowValidationMessage(QWidget *box, const QString &title, const QString &text) override;
    // The window's balloon helper (gBalloonHelper).
    cTextBoxXP &BalloonHelper() { return m_helper; }

private:
    WindowsVersionCode m_version;
    UserPrompts &m_prompts;
    cTextBoxXP m_helper;
};

} // namespace quorin::kit
