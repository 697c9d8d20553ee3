/*
 * Keeps the tray icon's tooltip, icon choice and menu, and calls the implementation's matching
 * apply hook only when a setter changes the stored state. Menu edits keep the default index on the
 * same item, or move it to 0.
 */
#include "scheduler/SysTrayIcon.h"

namespace quorin {

SysTrayIcon::SysTrayIcon(QObject *parent) : QObject(parent)
{}

SysTrayIcon::~SysTrayIcon() = default;

void SysTrayIcon::setToolTip(const QString &text)
{
    // Comparing after the cut means a longer text whose first 127 characters equal the current tip
    // changes nothing.
    const QString cut = text.left(ToolTipLimit);
    if (cut == m_toolTip)
        return;
    m_toolTip = cut;
    applyToolTip();
}

void SysTrayIcon::setIconHandle(TrayIcon icon)
{
    if (icon == m_icon)
        return;
    m_icon = icon;
    applyIcon();
}

int SysTrayIcon::AddMenuItem(const QString &caption, const QString &key, bool isDefault)
{
    m_menu.push_back(MenuItem{caption, key, true});
    // Indexes follow insertion order, so the first item added is 0.
    const int index = int(m_menu.size()) - 1;
    if (isDefault)
        m_defaultMenuIndex = index;
    applyMenu();
    return index;
}

void SysTrayIcon::EnableMenuItem(int index, bool enabled)
{
    if (!inMenu(index) || m_menu[size_t(index)].enabled == enabled)
        return;
    m_menu[size_t(index)].enabled = enabled;
    applyMenu();
}

void SysTrayIcon::RemoveMenuItem(int index)
{
    if (!inMenu(index))
        return;
    m_menu.erase(m_menu.begin() + index);
    // Example: with default 3, removing item 1 makes it 2; removing item 3 itself makes it 0.
    if (m_defaultMenuIndex == index)
        m_defaultMenuIndex = 0;
    else if (m_defaultMenuIndex > index)
        --m_defaultMenuIndex;
    applyMenu();
}

void SysTrayIcon::SetMenuCaption(int index, const QString &caption)
{
    if (!inMenu(index) || m_menu[size_t(index)].caption == caption)
        return;
    m_menu[size_t(index)].caption = caption;
    applyMenu();
}

void SysTrayIcon::setDefaultMenuIndex(int index)
{
    // An out-of-range index counts as 0, so asking for -1 while the default is already 0 changes
    // nothing.
    const int taken = inMenu(index) ? index : 0;
    if (taken == m_defaultMenuIndex)
        return;
    m_defaultMenuIndex = taken;
    applyMenu();
}

void SysTrayIcon::chooseMenuItem(int index)
{
    // An index outside the menu emits nothing.
    if (inMenu(index))
        emit MenuClick(index, m_menu[size_t(index)].key);
}

} // namespace quorin
