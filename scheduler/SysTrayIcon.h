#pragma once
// The notification-area icon as the scheduler sees it: one icon with a tooltip, a popup menu
// built at run time, and the icon's mouse events. This class keeps the icon's state and the
// rules every implementation shares; frmSysTray shows it through the desktop's tray, and the
// tests use a fake that records what would be shown.
//
// Menu rules:
//  - AddMenuItem returns the new item's index (0, 1, 2, ...); a caption "-" is a separator.
//  - RemoveMenuItem(i) takes item i out and moves the later items one place down; an index
//    outside the menu changes nothing.
//  - DefaultMenuIndex: an index outside the menu gives 0. It follows its item when an item
//    before it is removed, and falls back to 0 when its own item is removed, so it always
//    names an item of the menu (or 0 for an empty menu).

#include <QObject>
#include <QString>

#include <vector>

namespace quorin {

// The icons the scheduler shows.
enum class TrayIcon {
    Own,      // the program's own icon, shown until the first look is set
    Enabled,  // "BACKUP"
    Disabled, // "BACKUP1"
    Waiting,  // "BACKUP5"
    Busy1,    // "BACKUP4"
    Busy2,    // "BACKUP3"
    Busy3,    // "BACKUP2"
};

class SysTrayIcon : public QObject
{
    Q_OBJECT

public:
    // The tip holds at most this many characters.
    static constexpr int ToolTipLimit = 127;
    // The tip the icon starts with: the program's description.
    static inline const QString InitialToolTip = QStringLiteral("Quorin Ferrovale Scheduler");

    struct MenuItem
    {
        QString caption;
        QString key;
        bool enabled = true;
        bool operator==(const MenuItem &) const = default;
    };

    explicit SysTrayIcon(QObject *parent = nullptr);
    ~SysTrayIcon() override;

    QString ToolTip() const { return m_toolTip; }
    // Cut to ToolTipLimit characters; the same text again changes nothing.
    void setToolTip(const QString &text);

    TrayIcon IconHandle() const { return m_icon; }
    // The icon already shown again sends nothing to the tray.
    void setIconHandle(TrayIcon icon);

    int AddMenuItem(const QString &caption, const QString &key, bool isDefault);
    void EnableMenuItem(int index, bool enabled);
    void RemoveMenuItem(int index);
    void SetMenuCaption(int index, const QString &caption);
    const std::vector<MenuItem> &MenuItems() const { return m_menu; }

    int DefaultMenuIndex() const { return m_defaultMenuIndex; }
    void setDefaultMenuIndex(int index);

    static TrayIcon GetSmallIconWait() { return TrayIcon::Waiting; }
    static TrayIcon GetSmallIconEnabled() { return TrayIcon::Enabled; }
    static TrayIcon GetSmallIconDisabled() { return TrayIcon::Disabled; }
    static TrayIcon GetSmallIconStep1() { return TrayIcon::Busy1; }
    static TrayIcon GetSmallIconStep2() { return TrayIcon::Busy2; }
    static TrayIcon GetSmallIconStep3() { return TrayIcon::Busy3; }

    // Pops the menu up, with the default item marked.
    virtual void ShowMenu() = 0;
    // A short message from the icon; the icon flags are 0 none, 1 information, 2 warning,
    // 3 error.
    virtual void ShowBalloonTip(const QString &message, const QString &title, int iconFlags,
                                int timeOutMs) = 0;
    // Takes the icon out of the notification area.
    virtual void Unload() = 0;

signals:
    // Buttons: 1 left, 2 right. A left click is reported once, a right click as the menu's
    // request.
    void SysTrayMouseDown(int button);
    void SysTrayDoubleClick(int button);
    void MenuClick(int index, const QString &key);
    void BalloonClicked();

protected:
    // Called after the state they name has changed.
    virtual void applyToolTip() = 0;
    virtual void applyIcon() = 0;
    virtual void applyMenu() = 0;
    // For implementations: the user chose menu item `index`.
    void chooseMenuItem(int index);

private:
    bool inMenu(int index) const { return index >= 0 && index < int(m_menu.size()); }

    QString m_toolTip = InitialToolTip;
    TrayIcon m_icon = TrayIcon::Own;
    std::vector<MenuItem> m_menu;
    int m_defaultMenuIndex = 0;
};

} // namespace quorin
