/*
 * Shows the SysTrayIcon state through a QSystemTrayIcon and a QMenu that it owns. The base class's
 * apply hooks push the tooltip, icon and menu to them. Tray activations become the base class's
 * mouse signals, and chosen actions reach chooseMenuItem with their index. The menu is rebuilt
 * from MenuItems on each change instead of being edited in place.
 */
#include "scheduler/frmSysTray.h"

#include "icons/BackupIcons.h"

#include <QAction>
#include <QCursor>

namespace quorin {

frmSysTray::frmSysTray(QObject *parent)
    : SysTrayIcon(parent), m_menu(std::make_unique<QMenu>()),
      m_icon(std::make_unique<QSystemTrayIcon>())
{
    m_menu->setTitle(QStringLiteral("&Popup"));
    m_icon->setIcon(iconOf(TrayIcon::Own));
    m_icon->setToolTip(ToolTip());
    // The tray shows this menu itself on a right click (an exported menu on StatusNotifier
    // hosts, a popup on XEmbed trays).
    m_icon->setContextMenu(m_menu.get());
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, &frmSysTray::activated);
    connect(m_icon.get(), &QSystemTrayIcon::messageClicked, this, &SysTrayIcon::BalloonClicked);
    m_icon->show();
}

frmSysTray::~frmSysTray()
{
    m_icon->hide();
}

QIcon frmSysTray::iconOf(TrayIcon icon)
{
    switch (icon) {
    case TrayIcon::Own:
    case TrayIcon::Enabled:
        // Own and Enabled share one picture; the empty icon after the switch is reached only for a
        // value outside the enum.
        return BackupIcons::icon(QStringLiteral("BACKUP"));
    case TrayIcon::Disabled:
        return BackupIcons::icon(QStringLiteral("BACKUP1"));
    case TrayIcon::Waiting:
        return BackupIcons::icon(QStringLiteral("BACKUP5"));
    case TrayIcon::Busy1:
        return BackupIcons::icon(QStringLiteral("BACKUP4"));
    case TrayIcon::Busy2:
        return BackupIcons::icon(QStringLiteral("BACKUP3"));
    case TrayIcon::Busy3:
        return BackupIcons::icon(QStringLiteral("BACKUP2"));
    }
    return {};
}

void frmSysTray::activated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        // A plain click is reported as button 1.
        emit SysTrayMouseDown(1);
        break;
    case QSystemTrayIcon::Context:
        // The tray has already opened the menu; ShowMenu must not open a second one.
        m_menuShownByTray = true;
        emit SysTrayMouseDown(2);
        // The flag covers only the handlers that run during the emit; a later ShowMenu relies on
        // isVisible instead.
        m_menuShownByTray = false;
        break;
    case QSystemTrayIcon::DoubleClick:
        emit SysTrayDoubleClick(1);
        break;
    default:
        break;
    }
}

void frmSysTray::ShowMenu()
{
    // Either guard prevents a second popup: the flag during a tray right click, isVisible while
    // the menu is already open.
    if (m_menuShownByTray || m_menu->isVisible())
        return;
    m_menu->popup(QCursor::pos());
}

void frmSysTray::ShowBalloonTip(const QString &message, const QString &title, int iconFlags,
                                int timeOutMs)
{
    const auto icon = iconFlags == 1   ? QSystemTrayIcon::Information
                      : iconFlags == 2 ? QSystemTrayIcon::Warning
                      : iconFlags == 3 ? QSystemTrayIcon::Critical
                                       : QSystemTrayIcon::NoIcon;
    // Title and message are cut to 63 and 255 characters; flags other than 1 to 3 give no icon.
    m_icon->showMessage(title.left(63), message.left(255), icon, timeOutMs);
}

void frmSysTray::Unload()
{
    m_icon->hide();
}

void frmSysTray::applyToolTip()
{
    m_icon->setToolTip(ToolTip());
}

void frmSysTray::applyIcon()
{
    m_icon->setIcon(iconOf(IconHandle()));
}

void frmSysTray::applyMenu()
{
    // Clearing deletes the actions the menu owns, and their triggered connections go with them.
    m_menu->clear();
    const auto &items = MenuItems();
    for (int i = 0; i < int(items.size()); ++i) {
        const MenuItem &item = items[size_t(i)];
        QAction *action = nullptr;
        if (item.caption == QLatin1String("-")) {
            action = m_menu->addSeparator();
        } else {
            action = m_menu->addAction(item.caption);
            // Each lambda captures its index by value; every change to the menu rebuilds it, so
            // the index stays in step with MenuItems.
            connect(action, &QAction::triggered, this, [this, i] { chooseMenuItem(i); });
        }
        // Separators also take the item's enabled flag.
        action->setEnabled(item.enabled);
        // A default index that falls on a separator marks no action.
        if (i == DefaultMenuIndex() && !action->isSeparator())
            m_menu->setDefaultAction(action);
    }
}

} // namespace quorin
