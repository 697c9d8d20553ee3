// The notification-area icon: its menu and tip rules, and the real tray's menu on the offscreen
// platform (no tray host there).

#include "scheduler/tests/FakeSysTray.h"
#include "scheduler/tests/TestJobs.h"

#include "scheduler/frmSysTray.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSignalSpy>

using namespace quorin;
using namespace quorin::test;

namespace {

// Collects the item keys in menu order, so a whole menu can be compared with one expected list.
QStringList keysOf(const SysTrayIcon &tray)
{
    QStringList keys;
    for (const auto &item : tray.MenuItems())
        keys << item.key;
    return keys;
}

// Adds "Item 0" to "Item 4" with keys "k0" to "k4", and checks that each AddMenuItem call returns
// the index the item lands at; only the item at defaultIndex is marked as the default.
void addFive(SysTrayIcon &tray, int defaultIndex)
{
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(tray.AddMenuItem(QStringLiteral("Item %1").arg(i), QStringLiteral("k%1").arg(i),
                                   i == defaultIndex),
                  i);
}

// Each case starts from five items and removes the given indexes in turn. For example, with k3 the
// default at index 3, removing index 1 moves k3 to index 2 and the default moves with it. Removing
// the default item itself sends the default back to index 0.
TEST(SysTrayMenu, RemovingItemsKeepsOrderAndAValidDefault)
{
    const struct
    {
        const char *name;
        int defaultIndex;
        std::vector<int> removals;
        QStringList keys;
        QString defaultKey;
    } cases[] = {
        {"middle item", 0, {2}, {"k0", "k1", "k3", "k4"}, "k0"},
        {"before the default: it follows its item", 3, {1}, {"k0", "k2", "k3", "k4"}, "k3"},
        {"the default itself: back to the first", 3, {3}, {"k0", "k1", "k2", "k4"}, "k0"},
        {"after the default", 1, {4, 3}, {"k0", "k1", "k2"}, "k1"},
        {"the last item while it is the default", 4, {4}, {"k0", "k1", "k2", "k3"}, "k0"},
        {"the first item", 2, {0}, {"k1", "k2", "k3", "k4"}, "k2"},
        {"outside the menu changes nothing", 2, {-1, 5, 99}, {"k0", "k1", "k2", "k3", "k4"}, "k2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh tray for each case, so no removal or default carries over between cases.
        FakeSysTray tray;
        addFive(tray, c.defaultIndex);
        for (int index : c.removals)
            tray.RemoveMenuItem(index);
        EXPECT_EQ(keysOf(tray), c.keys);
        // The default must stay a valid index into the shortened menu before it is used to look up
        // its key.
        ASSERT_GE(tray.DefaultMenuIndex(), 0);
        ASSERT_LT(tray.DefaultMenuIndex(), int(tray.MenuItems().size()));
        EXPECT_EQ(tray.MenuItems()[size_t(tray.DefaultMenuIndex())].key, c.defaultKey);
        // A chosen item reports its own key at its new place.
        QSignalSpy clicks(&tray, &SysTrayIcon::MenuClick);
        // Item 1 after the removals is a different item in most cases, so the key in the click's
        // second argument shows that the click names the item now at that place.
        tray.choose(1);
        ASSERT_EQ(clicks.size(), 1);
        EXPECT_EQ(clicks[0][1].toString(), c.keys.value(1));
    }

    FakeSysTray tray;
    addFive(tray, 0);
    const struct
    {
        int asked;
        int taken;
    } defaults[] = {{3, 3}, {7, 0}, {-1, 0}, {4, 4}, {5, 0}};
    for (const auto &d : defaults) {
        tray.setDefaultMenuIndex(d.asked);
        EXPECT_EQ(tray.DefaultMenuIndex(), d.taken) << d.asked;
    }
}

// The tip is cut to 127 characters. A 130-character tip cut to the same 127 characters as the
// earlier one is not sent again, so toolTipsSent stays at 1.
TEST(SysTrayMenu, TipIsCutAndRepeatsSendNothing)
{
    FakeSysTray tray;
    EXPECT_EQ(tray.ToolTip(), QStringLiteral("Quorin Ferrovale Scheduler"));
    tray.setToolTip(QString(200, QLatin1Char('a')));
    EXPECT_EQ(tray.ToolTip().size(), 127);
    tray.setToolTip(QString(130, QLatin1Char('a'))); // the same tip once cut
    EXPECT_EQ(tray.toolTipsSent, 1);

    // Setting the same icon twice sends it once, and only a different icon counts as a second
    // send.
    tray.setIconHandle(TrayIcon::Enabled);
    tray.setIconHandle(TrayIcon::Enabled);
    EXPECT_EQ(tray.iconsSent, 1);
    tray.setIconHandle(TrayIcon::Busy1);
    EXPECT_EQ(tray.iconsSent, 2);
}

// The real tray on a platform without a tray host: the program goes on, and the menu the tray
// would show is built with its separators and its bold default item.
TEST(RealTray, BuildsItsMenuWithoutATrayHost)
{
    frmSysTray tray;
    // There is no tray host on the offscreen platform, yet building the menu and setting the tip
    // and icon must still work.
    EXPECT_FALSE(frmSysTray::trayAvailable());
    tray.AddMenuItem(QStringLiteral("&Open Quorin Ferrovale"), QStringLiteral("open"), true);
    tray.AddMenuItem(QStringLiteral("-"), QString(), false);
    tray.AddMenuItem(QStringLiteral("Stop Schedule"), QStringLiteral("disable"), false);
    tray.AddMenuItem(QStringLiteral("-"), QString(), false);
    tray.AddMenuItem(QStringLiteral("E&xit"), QStringLiteral("exit"), false);
    // Removing index 1 drops the first separator, which leaves Open, Stop Schedule, a separator
    // and Exit. Index 1 is then Stop Schedule, which gets disabled.
    tray.RemoveMenuItem(1);
    tray.EnableMenuItem(1, false);
    tray.setToolTip(QStringLiteral("Backup is running"));
    tray.setIconHandle(TrayIcon::Busy2);

    const QList<QAction *> actions = tray.menu()->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("&Open Quorin Ferrovale"));
    EXPECT_EQ(tray.menu()->defaultAction(), actions[0]);
    EXPECT_FALSE(actions[1]->isEnabled());
    EXPECT_TRUE(actions[2]->isSeparator());

    QSignalSpy clicks(&tray, &SysTrayIcon::MenuClick);
    actions[3]->trigger();
    ASSERT_EQ(clicks.size(), 1);
    // The click reports the item's index after the removal (3, not 4) together with its key.
    EXPECT_EQ(clicks[0][0].toInt(), 3);
    EXPECT_EQ(clicks[0][1].toString(), QStringLiteral("exit"));
}

} // namespace
