/*
 * Builds the shared style sheet from the skin colours and puts it, together with the BACKUP icon,
 * on the application. SetWindowIcons gives a single window, and optionally the chain of windows
 * that own it, an icon of its own.
 */
#include "kit/WindowSkin.h"

#include "icons/BackupIcons.h"

#include <QApplication>
#include <QColor>
#include <QWidget>

namespace quorin::kit {

namespace {

QString css(unsigned rgb)
{
    // fromRgb reads the value as 0xRRGGBB and ignores alpha; name() gives "#rrggbb", so
    // WindowColour 0xF4F5EB becomes "#f4f5eb".
    return QColor::fromRgb(rgb).name();
}

} // namespace

QString ApplicationStyleSheet()
{
    const QString window = css(WindowColour);
    const QString panel = css(StatusPanelColour);
    const QString shadow = QStringLiteral("#a7ab93");
    // %1 is the window colour, %2 the status panel colour and %3 the shadow line colour. A single
    // arg call fills all three in one pass.
    return QStringLiteral(
               "QMainWindow, QDialog { background: %1; }\n"
               "QMenuBar { background: %1; border-bottom: 1px solid %3; }\n"
               "QToolBar { background: %1; border: none; spacing: 0px; padding: 0px; }\n"
               "QToolBar::separator { width: 5px; }\n"
               "QToolBar QToolButton { padding: 1px 1px; margin: 0px; font-size: 8pt; }\n"
               "QFrame#shapeCompanion { border: 1px solid %3; background: %1; }\n"
               "QWidget#picCompanionTitle { background: %1; }\n"
               "QLabel#lblStatusTitle { font-weight: bold; }\n"
               "QFrame#lineCompanionTitle { color: %3; }\n"
               "QFrame#picStatus { background: %2; border: none; }\n"
               "QFrame#picStatus QLabel { background: transparent; }\n"
               "QWidget#picStatistics { background: transparent; }\n")
        .arg(window, panel, shadow);
}

void ApplySkin(QApplication &application)
{
    application.setStyleSheet(ApplicationStyleSheet());
    application.setWindowIcon(BackupIcons::icon(QStringLiteral("BACKUP")));
}

void SetWindowIcons(QWidget &window, const QString &resourceName, bool alsoOwner)
{
    const QIcon icon = BackupIcons::icon(resourceName);
    if (alsoOwner) {
        // Walks every ancestor and sets the icon on each one's top-level window. Ancestors that
        // share a top-level window set the same icon on it again, which changes nothing.
        for (QWidget *owner = window.parentWidget(); owner; owner = owner->parentWidget())
            owner->window()->setWindowIcon(icon);
    }
    window.setWindowIcon(icon);
}

} // namespace quorin::kit
