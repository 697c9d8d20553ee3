#pragma once
// Enter always does what a window's default button shows: no button of the window takes it for
// having the focus (a button that keeps the focus after Next is disabled, such as "Advanced...",
// would otherwise take it). Space still presses the button that has the focus.

#include <QPushButton>
#include <QWidget>

namespace quorin::kit {

inline void enterGoesToTheDefaultButton(QWidget &window)
{
    for (QPushButton *button : window.findChildren<QPushButton *>())
        if (button->window() == &window)
            button->setAutoDefault(false);
}

} // namespace quorin::kit
