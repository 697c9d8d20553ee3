/*
 * Draws the suite's backup icons in code: lookOf maps each known name to colours, an arrow
 * rotation and a badge, paint draws that look with QPainter into a square, image gives one size on
 * a transparent ground, and icon collects seven sizes into a QIcon. Unknown names give no look, so
 * image returns a null image and icon an empty one.
 */
#include "icons/BackupIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <optional>

namespace quorin::BackupIcons {

namespace {

enum class Badge { None, On, Off, Wait };

struct Look
{
    QColor body;
    QColor bodyDark;
    double arrowTurn; // degrees, for the busy steps
    Badge badge;
};

// The three busy steps share one colour and differ only in arrowTurn, so stepping BACKUP2,
// BACKUP3, BACKUP4 turns the arrow from 240 to 120 to 0 degrees.
std::optional<Look> lookOf(const QString &name)
{
    const QColor blue(0x2f, 0x7d, 0xd1), blueDark(0x1b, 0x4f, 0x8f);
    const QColor grey(0x9a, 0x9f, 0xa6), greyDark(0x5d, 0x62, 0x69);
    const QColor busy(0x24, 0x9a, 0x8f), busyDark(0x12, 0x5f, 0x58);
    if (name == QLatin1String("BACKUP"))
        return Look{blue, blueDark, 0, Badge::On};
    if (name == QLatin1String("BACKUP1"))
        return Look{grey, greyDark, 0, Badge::Off};
    if (name == QLatin1String("BACKUP2"))
        return Look{busy, busyDark, 240, Badge::None};
    if (name == QLatin1String("BACKUP3"))
        return Look{busy, busyDark, 120, Badge::None};
    if (name == QLatin1String("BACKUP4"))
        return Look{busy, busyDark, 0, Badge::None};
    if (name == QLatin1String("BACKUP5"))
        return Look{blue, blueDark, 0, Badge::Wait};
    return std::nullopt;
}

// A round body with a circular arrow (the backup going round), and a small badge for the
// schedule's state in the lower right corner.
void paint(QPainter &p, const Look &look, int size)
{
    const double s = size;
    p.setRenderHint(QPainter::Antialiasing);

    // The body is inset by 4% on each side so the corners stay clear; at 48 pixels it spans 1.92
    // to 46.08.
    const QRectF body(s * 0.04, s * 0.04, s * 0.92, s * 0.92);
    QRadialGradient fill(body.center() - QPointF(s * 0.15, s * 0.2), s * 0.7);
    fill.setColorAt(0, look.body.lighter(130));
    fill.setColorAt(1, look.body);
    // Line widths scale with size but never drop below a floor: at 16 pixels s / 24 is 0.67, so
    // the pen is 1 wide.
    p.setPen(QPen(look.bodyDark, std::max(1.0, s / 24)));
    p.setBrush(fill);
    p.drawEllipse(body);

    // The arrow: three quarters of a circle and a head at its end.
    p.save();
    p.translate(body.center());
    // Rotating about the centre turns the whole arrow, head included.
    p.rotate(look.arrowTurn);
    const double r = s * 0.25;
    const double width = std::max(1.5, s / 9);
    p.setPen(QPen(Qt::white, width, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree: a start of 90 and a span of 270 degrees.
    p.drawArc(QRectF(-r, -r, 2 * r, 2 * r), 90 * 16, 270 * 16);
    // The arc ends at the top (90 degrees, going clockwise from 0 at the right back to 90).
    QPainterPath head;
    // A triangle at the top of the arc, 2.6 arrow widths tall, with its tip 1.6 widths right of
    // the vertical axis.
    head.moveTo(-width * 0.2, -r - width * 1.3);
    head.lineTo(width * 1.6, -r);
    head.lineTo(-width * 0.2, -r + width * 1.3);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(head);
    // Restoring drops the translation and rotation, so the badge is placed in unturned
    // coordinates.
    p.restore();

    if (look.badge == Badge::None)
        return;
    // The badge covers 0.55s to 0.98s on both axes, the lower right corner, overlapping the body.
    const QRectF badge(s * 0.55, s * 0.55, s * 0.43, s * 0.43);
    const QColor badgeColor = look.badge == Badge::On    ? QColor(0x3c, 0xb3, 0x4a)
                              : look.badge == Badge::Off ? QColor(0xd6, 0x33, 0x2f)
                                                         : QColor(0xf0, 0xa2, 0x1a);
    p.setPen(QPen(Qt::white, std::max(1.0, s / 20)));
    p.setBrush(badgeColor);
    p.drawEllipse(badge);
    const QPointF c = badge.center();
    // b is the badge radius; the tick, bar and clock hands are laid out in fractions of it.
    const double b = badge.width() / 2;
    p.setPen(QPen(Qt::white, std::max(1.0, s / 16), Qt::SolidLine, Qt::RoundCap));
    switch (look.badge) {
    case Badge::On: // a tick
        p.drawPolyline(QPolygonF({c + QPointF(-b * 0.5, 0), c + QPointF(-b * 0.1, b * 0.4),
                                  c + QPointF(b * 0.5, -b * 0.4)}));
        break;
    case Badge::Off: // a bar
        p.drawLine(c + QPointF(-b * 0.5, 0), c + QPointF(b * 0.5, 0));
        break;
    case Badge::Wait: // clock hands
        p.drawLine(c, c + QPointF(0, -b * 0.6));
        p.drawLine(c, c + QPointF(b * 0.45, 0));
        break;
    case Badge::None:
        break;
    }
}

} // namespace

QStringList names()
{
    return {QStringLiteral("BACKUP"),  QStringLiteral("BACKUP1"), QStringLiteral("BACKUP2"),
            QStringLiteral("BACKUP3"), QStringLiteral("BACKUP4"), QStringLiteral("BACKUP5")};
}

QImage image(const QString &name, int size)
{
    const auto look = lookOf(name);
    if (!look || size <= 0)
        return {};
    // Filled transparent so everything outside the round body keeps alpha 0.
    QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    paint(p, *look, size);
    p.end();
    return out;
}

QIcon icon(const QString &name)
{
    QIcon out;
    if (!lookOf(name))
        return out;
    // Each size is drawn anew by image rather than scaled, so thin lines keep their pixel floors.
    for (int size : {16, 22, 24, 32, 48, 64, 128})
        out.addPixmap(QPixmap::fromImage(image(name, size)));
    return out;
}

} // namespace quorin::BackupIcons
