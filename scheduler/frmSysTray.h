#pragma once
// The scheduler's icon in the desktop's notification area (QSystemTrayIcon), with its popup
// menu. Without a tray host (a headless session, or before the panel has started) nothing is
// shown, and everything else goes on working; the icon appears once a tray host is there.

#include "scheduler/SysTrayIcon.h"

#include <QMenu>
#include <QSystemTrayIcon>

#include <memory>

namespace quorin {

class frmSysTray : public SysTrayIcon
{
    Q_OBJECT

public:
    // Adds the icon, with the program's own icon and InitialToolTip.
    explicit frmSysTray(QObject *parent = nullptr);
    ~frmSysTray() override;

    void ShowMenu() override;
    void ShowBalloonTip(const QString &message, const QString &title, int iconFlags,
                        int timeOutMs) override;
    void Unload() override;

    // The menu as built for the tray.
    QMenu *menu() const { return m_menu.get(); }
    static bool trayAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }
    static QIcon iconOf(TrayIcon icon);

protected:
    void applyToolTip() override;
    void applyIcon() override;
    void applyMenu() override;

private:
    void activated(QSystemTrayIcon::ActivationReason reason);

    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    bool m_menuShownByTray = false;
};

} // namespace quorin
