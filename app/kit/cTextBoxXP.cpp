/*
 * Holds a box and its balloon settings, and copies the cue banner into whichever Qt edit class the
 * box is. It owns one balloon, made on the box's window when first shown, replaced when that
 * window changes, and deleted with the helper.
 */
#include "kit/cTextBoxXP.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace quorin::kit {

cTextBoxXP::~cTextBoxXP()
{
    // m_balloon is a QPointer, so a balloon the window has already deleted is null here and
    // nothing is deleted twice.
    delete m_balloon;
}

void cTextBoxXP::setCueBanner(const QString &text)
{
    m_cueBanner = text;
    // A box of any other kind keeps only the stored text.
    if (auto *line = qobject_cast<QLineEdit *>(m_box))
        line->setPlaceholderText(text);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(m_box))
        plain->setPlaceholderText(text);
    else if (auto *rich = qobject_cast<QTextEdit *>(m_box))
        rich->setPlaceholderText(text);
}

bool cTextBoxXP::ShowBalloonTip()
{
    if (!m_box || !m_box->isVisible())
        return false;
    // The balloon belongs to the box's window, so it goes with it.
    if (m_balloon && m_balloon->parentWidget() != m_box->window()) {
        delete m_balloon;
        m_balloon = nullptr;
    }
    if (!m_balloon)
        m_balloon = new BalloonTip(m_box->window());
    m_balloon->ShowAt(m_box, m_title, m_text, m_icon);
    return true;
}

void cTextBoxXP::HideBalloonTip()
{
    if (m_balloon)
        m_balloon->hide();
}

} // namespace quorin::kit
