#pragma once
// The text-box helper behind validation balloons: it holds the box, the cue banner (the grey
// hint of an empty box) and the balloon's title, text and icon, and shows or hides the balloon
// at the box. One helper serves a window; each ShowBalloonTip replaces the last balloon.

#include "kit/BalloonTip.h"

#include <QPointer>
#include <QString>

class QWidget;

namespace quorin::kit {

class cTextBoxXP
{
public:
    cTextBoxXP() = default;
    cTextBoxXP(const cTextBoxXP &) = delete;
    cTextBoxXP &operator=(const cTextBoxXP &) = delete;
    ~cTextBoxXP();

    void setTextBox(QWidget *box) { m_box = box; }
    QWidget *TextBox() const { return m_box; }
    // Shown as the placeholder of a line or text edit.
    void setCueBanner(const QString &text);
    QString CueBanner() const { return m_cueBanner; }
    void setBalloonTipTitle(const QString &title) { m_title = title; }
    QString BalloonTipTitle() const { return m_title; }
    void setBalloonTipText(const QString &text) { m_text = text; }
    QString BalloonTipText() const { return m_text; }
    void setBalloonTipIcon(int icon) { m_icon = icon; }
    int BalloonTipIcon() const { return m_icon; }

    // Shows the balloon at the box; false when there is no box on screen to point at.
    bool ShowBalloonTip();
    void HideBalloonTip();
    // The balloon last shown (null before the first).
    BalloonTip *Balloon() const { return m_balloon; }

private:
    QPointer<QWidget> m_box;
    QString m_cueBanner;
    QString m_title;
    QString m_text;
    int m_icon = BalloonTip::NoIcon;
    QPointer<BalloonTip> m_balloon;
};

} // namespace quorin::kit
