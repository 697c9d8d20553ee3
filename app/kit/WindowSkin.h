#pragma once
// The look every window of Ferrovale shares: one application style sheet (the window colour
// RGB(244, 245, 235), the status panel's RGB(225, 228, 201), the title strip, the frames), and
// the window icon "BACKUP".
//
// Nothing here throws.

#include <QString>

class QApplication;
class QWidget;

namespace quorin::kit {

// The colours of the skin.
inline constexpr unsigned WindowColour = 0xF4F5EB;      // RGB(244, 245, 235)
inline constexpr unsigned StatusPanelColour = 0xE1E4C9; // RGB(225, 228, 201)

// The style sheet; object names of the main window's panel (picStatus, picCompanionTitle,
// shapeCompanion) pick their colours from it.
QString ApplicationStyleSheet();
// Puts the style sheet and the "BACKUP" window icon on the application: every window gets both.
void ApplySkin(QApplication &application);

// Gives the window the icon of the drawn icon `resourceName` ("BACKUP"); with alsoOwner also the
// window that owns it (its parent's top-level window) and so on up to the top.
void SetWindowIcons(QWidget &window, const QString &resourceName, bool alsoOwner);

} // namespace quorin::kit
