/*
 * Sends each validation message either to a balloon pointing at the box, for the XP and Server2003
 * version codes, or to a plain message box through UserPrompts.
 */
#include "kit/mPopUpBalloon.h"

#include <QWidget>

namespace quorin::kit {

PopUpBalloon::PopUpBalloon(WindowsVersionCode version, UserPrompts &prompts)
    : m_version(version), m_prompts(prompts)
{}

void PopUpBalloon::ShowValidationMessage(QWidget *box, const QString &title, const QString &text)
{
    const bool balloons =
        m_version == WindowsVersionCode::XP || m_version == WindowsVersionCode::Server2003;
    if (balloons) {
        m_helper.setTextBox(box);
        m_helper.setBalloonTipText(text);
        m_helper.setBalloonTipIcon(BalloonTip::Information);
        m_helper.setBalloonTipTitle(title);
        // A false return means there is no visible box, so the message falls through to the
        // message box.
        if (m_helper.ShowBalloonTip())
            return;
    }
    // The box's top-level window is the message's parent; with no box, the message has no parent.
    m_prompts.tell(box ? box->window() : nullptr, {title, text});
}

} // namespace quorin::kit
