#pragma once
// The notification-area zoom: when the program was started from the scheduler's icon ("/I"),
// a frame grows from the notification area to the main window as it opens and shrinks back into
// it as it closes. On platforms that cannot show such a frame (offscreen, minimal, Wayland, where a
// program may not place windows) the zoom is skipped and `done` runs at once.
//
// Nothing here throws.

#include <QRect>

#include <functional>

class QWidget;

namespace quorin::mImplode {

// Whether this platform can show the zoom.
bool CanAnimate();
// The notification area's middle: a zero-width strip at the bottom right of the screen.
QRect TrayNotifyRect(const QRect &screen);
// AnimateTray: does nothing but call `done` unless the program was started from the tray and the
// platform can animate; else runs the zoom (about 250 ms) and calls `done` when it has ended.
void AnimateTray(QWidget &window, bool opening, std::function<void()> done = {});

} // namespace quorin::mImplode
