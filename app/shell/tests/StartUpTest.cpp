// Start-up's command line and the notification-area zoom where it cannot be shown.

#include "shell/mFerrovale.h"
#include "shell/mImplode.h"

#include "kit/AppValues.h"

#include <gtest/gtest.h>

#include <QWidget>

using namespace quorin;

namespace {

TEST(StartUp, OnlyExactlySlashIIsAStartFromTheTray)
{
    const struct
    {
        QStringList arguments;
        bool fromTray;
    } cases[] = {
        {{QStringLiteral("/I")}, true},
        {{QStringLiteral("/i")}, true},
        {{QStringLiteral(" /I")}, false},
        {{QStringLiteral("/I ")}, false},
        {{QStringLiteral("/I"), QStringLiteral("x")}, false},
        {{}, false},
        {{QStringLiteral("/WAIT")}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(mFerrovale::StartedFromTray(c.arguments), c.fromTray)
            << c.arguments.join('|').toStdString();
}

TEST(StartUp, TheTrayZoomIsSkippedWhereItCannotShowAndWithoutSlashI)
{
    const kit::AppValues saved = kit::Values();
    QWidget window;
    window.setGeometry(100, 100, 375, 535);
    for (bool fromTray : {false, true}) {
        kit::AppValues values = saved;
        values.startedFromTray = fromTray;
        kit::SetValues(values);
        int done = 0;
        mImplode::AnimateTray(window, true, [&] { ++done; });
        // Offscreen shows no zoom: done at once, whether started from the tray or not.
        EXPECT_EQ(done, 1) << fromTray;
    }
    kit::SetValues(saved);
    EXPECT_FALSE(mImplode::CanAnimate());
    // The zoom's far end: a zero-width strip at the bottom right, where the notification area is.
    const QRect tray = mImplode::TrayNotifyRect(QRect(0, 0, 1280, 1024));
    EXPECT_EQ(tray.width(), 0);
    EXPECT_EQ(tray.bottom(), 1023);
    EXPECT_GT(tray.left(), 1100);
}

} // namespace
