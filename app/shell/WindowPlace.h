#pragma once
// The main window's place, kept in "position.config" in the data folder:
//
//   [Configuration]
//   Width= 5625
//   Height= 8025
//   X= 1200
//   Y= 900
//
// Values are in twips (pixels x 15), written with a blank in front of a number that is not
// negative. They are read as 32-bit numbers, so a window on a second screen or larger than 2184
// pixels reads back as it was saved. A missing file, section or key reads as 0; a value that is
// empty or not a number stops the reading at that key (the values before it are used, the rest
// keep their defaults). Width and height 0 (or below) take the default size 375 x 535 pixels, a
// larger one than the screen the screen's size; X and Y 0 centre the window on the screen.
//
// Nothing here throws: a file that cannot be read gives the defaults, one that cannot be written
// is given up.

#include <QList>
#include <QRect>
#include <QString>

namespace quorin::WindowPlace {

inline constexpr int TwipsPerPixel = 15;
inline constexpr int DefaultWidthTwips = 5625;
inline constexpr int DefaultHeightTwips = 8025;

// "position.config" in the data folder.
QString PositionFile();

// pGetPosition: the place in pixels read from the file, for a screen of that size (pixels).
// With reset the stored values are not used.
QRect Read(const QString &file, const QSize &screen, bool reset = false);
// pSavePosition: writes the place (pixels) to the file. False when it cannot be written.
bool Write(const QString &file, const QRect &place);

// A place none of whose title strip lies on a present screen (its screen was removed) is moved to
// the middle of the first screen, and made no larger than it; any other place is kept.
QRect OntoAScreen(const QRect &place, const QList<QRect> &screens);

} // namespace quorin::WindowPlace
