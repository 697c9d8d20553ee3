#pragma once
// A tray for the tests: keeps what the real one would show and counts what it sends.

#include "scheduler/SysTrayIcon.h"

namespace quorin::test {

class FakeSysTray : public SysTrayIcon
{
    Q_OBJECT

public:
    using SysTrayIcon::SysTrayIcon;

    void ShowMenu() override { ++menuShown; }
    void ShowBalloonTip(const QString &message, const QString &, int, int) override
    {
        balloon = message;
    }
    void Unload() override { loaded = false; }

    // What the user does.
    void click(int button) { emit SysTrayMouseDown(button); }
    void doubleClick(int button) { emit SysTrayDoubleClick(button); }
    void choose(int index) { chooseMenuItem(index); }
    // The index of the item with this key, or -1.
    int indexOf(const QString &key) const;
    QString captionOf(const QString &key) const;

    int menuShown = 0;
    int toolTipsSent = 0;
    int iconsSent = 0;
    int menusSent = 0;
    bool loaded = true;
    QString balloon;

protected:
    void applyToolTip() override { ++toolTipsSent; }
    void applyIcon() override { ++iconsSent; }
    void applyMenu() override { ++menusSent; }
};

} // namespace quorin::test
