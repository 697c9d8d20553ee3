/*
 * Plays the zoom with a short-lived QRubberBand whose geometry is animated between a thin strip at
 * the bottom right of the screen and the window's frame. The band and its animation own each
 * other, and the band deletes itself after the animation's finished signal, which then calls
 * `done`. The zoom happens only when the stored start-up values say "/I" was given and the
 * platform name is known to allow placing windows.
 */
#include "shell/mImplode.h"

#include "kit/AppValues.h"

#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QRubberBand>
#include <QScreen>
#include <QWidget>

namespace quorin::mImplode {

namespace {
// TrayHeight is the height in pixels of the strip the zoom starts from or ends in. ZoomMs is the
// animation's length in milliseconds.
constexpr int TrayHeight = 28;
constexpr int ZoomMs = 250;
} // namespace

bool CanAnimate()
{
    const QString platform = QGuiApplication::platformName();
    // Only these three platform names pass. Any other, such as offscreen or wayland, gets no zoom.
    return platform == QLatin1String("xcb") || platform == QLatin1String("windows") ||
           platform == QLatin1String("cocoa");
}

QRect TrayNotifyRect(const QRect &screen)
{
    // The notification area sits at the right end of the panel at the bottom of the screen.
    const int middle = screen.right() - 60;
    // On a 1920 by 1080 screen at 0,0, right() is 1919, so x is 1859 and y is 1079 - 28 + 1 =
    // 1052. The zero-width strip's last row is then the screen's row 1079.
    return {middle, screen.bottom() - TrayHeight + 1, 0, TrayHeight};
}

void AnimateTray(QWidget &window, bool opening, std::function<void()> done)
{
    // Without a zoom, `done` runs at once before AnimateTray returns, so a caller's quit happens
    // right away.
    if (!kit::Values().startedFromTray || !CanAnimate()) {
        if (done)
            done();
        return;
    }
    const QScreen *screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    // A window with no screen falls back to the primary screen, and with no screen at all a 1024
    // by 768 area is assumed.
    const QRect tray = TrayNotifyRect(screen ? screen->geometry() : QRect(0, 0, 1024, 768));
    const QRect frame = window.frameGeometry();
    // The band has no parent, so it is a top-level window free to move over the whole screen.
    // WindowTransparentForInput lets clicks pass through it.
    auto *band = new QRubberBand(QRubberBand::Rectangle);
    band->setWindowFlag(Qt::WindowTransparentForInput);
    // The animation is the band's child and goes with it when deleteLater deletes the band.
    auto *zoom = new QPropertyAnimation(band, "geometry", band);
    zoom->setDuration(ZoomMs);
    zoom->setStartValue(opening ? tray : frame);
    zoom->setEndValue(opening ? frame : tray);
    QObject::connect(zoom, &QPropertyAnimation::finished, band, [band, done = std::move(done)] {
        band->hide();
        band->deleteLater();
        if (done)
            done();
    });
    // The band is put at its starting place before it is shown, so it never flashes at a default
    // position.
    band->setGeometry(zoom->startValue().toRect());
    band->show();
    zoom->start();
}

} // namespace quorin::mImplode
