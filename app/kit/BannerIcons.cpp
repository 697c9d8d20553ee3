/*
 * Supplies the seven step banner icons by key. A table maps each key to an icon file under the
 * install folder and to a painting function that draws a 64 × 64 picture in its place.
 * FillBannerImageList sets up an image list and, for each key in BannerIconKeys' order, tries the
 * file first and adds the drawn icon when that fails. A key missing from the table yields an empty
 * path and a null icon.
 */
#include "kit/BannerIcons.h"

#include "kit/ImageLists.h"

#include "core/QuorinPaths.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>
#include <map>

namespace quorin::kit {

namespace {

constexpr int Size = 64; // drawn at 64 x 64; the icon scales it down

// The default pen colour set by drawn, also used directly by the padlock and the clock hands.
const QColor Ink(60, 64, 72);

// Each painter relies on drawn's setup: a transparent 64 × 64 canvas and a 2-pixel Ink pen with
// round caps and joins.
void drawName(QPainter &p)
{
    // A luggage tag with two lines of writing.
    QPainterPath tag;
    tag.moveTo(14, 10);
    tag.lineTo(50, 10);
    tag.lineTo(58, 32);
    tag.lineTo(50, 54);
    tag.lineTo(14, 54);
    tag.closeSubpath();
    p.setBrush(QColor(250, 214, 120));
    p.drawPath(tag);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(47, 32), 4, 4);
    p.drawLine(20, 26, 38, 26);
    p.drawLine(20, 38, 34, 38);
}

void drawFolder(QPainter &p, QColor colour)
{
    QPainterPath folder;
    folder.moveTo(6, 16);
    folder.lineTo(24, 16);
    folder.lineTo(29, 22);
    folder.lineTo(58, 22);
    folder.lineTo(58, 52);
    folder.lineTo(6, 52);
    folder.closeSubpath();
    p.setBrush(colour);
    p.drawPath(folder);
    // The line across the folder marks the edge of its front.
    p.drawLine(6, 28, 58, 28);
}

void drawSource(QPainter &p)
{
    drawFolder(p, QColor(246, 196, 82));
    p.setBrush(QColor(76, 160, 90));
    // A green badge with a white tick in front of the folder.
    p.drawEllipse(QPointF(44, 42), 9, 9);
    p.setPen(QPen(Qt::white, 3));
    p.drawLine(QPointF(39, 42), QPointF(43, 46));
    p.drawLine(QPointF(43, 46), QPointF(49, 38));
}

void drawDestination(QPainter &p)
{
    // A disk drive with its light on.
    p.setBrush(QColor(176, 184, 196));
    p.drawRoundedRect(QRectF(6, 20, 52, 26), 5, 5);
    p.setBrush(QColor(120, 128, 140));
    p.drawRect(QRectF(12, 30, 28, 6));
    p.setBrush(QColor(80, 200, 100));
    p.drawEllipse(QPointF(50, 33), 3, 3);
}

void drawMethod(QPainter &p)
{
    // Two arrows chasing each other round a circle.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(52, 120, 200), 6, Qt::SolidLine, Qt::FlatCap));
    // Qt angles are in sixteenths of a degree. The arcs run 30°–170° and 210°–350°, leaving two
    // 40° gaps.
    p.drawArc(QRectF(12, 12, 40, 40), 30 * 16, 140 * 16);
    p.drawArc(QRectF(12, 12, 40, 40), 210 * 16, 140 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(52, 120, 200));
    // The two arrowheads sit by those gaps, one on each side.
    p.drawPolygon(QPolygonF({QPointF(6, 24), QPointF(20, 24), QPointF(13, 34)}));
    p.drawPolygon(QPolygonF({QPointF(44, 40), QPointF(58, 40), QPointF(51, 30)}));
}

void drawEncryption(QPainter &p)
{
    // A padlock.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Ink, 6));
    // The shackle is the upper half of an ellipse; its legs run down to y 30, under the body's top
    // edge at 28.
    p.drawArc(QRectF(20, 8, 24, 28), 0, 180 * 16);
    p.drawLine(20, 22, 20, 30);
    p.drawLine(44, 22, 44, 30);
    p.setPen(QPen(Ink, 2));
    p.setBrush(QColor(232, 176, 48));
    p.drawRoundedRect(QRectF(12, 28, 40, 28), 4, 4);
    p.setBrush(Ink);
    p.drawEllipse(QPointF(32, 40), 4, 4);
    p.drawRect(QRectF(30.5, 40, 3, 9));
}

void drawSchedule(QPainter &p)
{
    // A clock at ten past two.
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(52, 120, 200), 5));
    p.drawEllipse(QPointF(32, 32), 24, 24);
    p.setPen(QPen(Ink, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(32, 32), QPointF(32, 16));
    p.drawLine(QPointF(32, 32), QPointF(44, 38));
}

void drawReport(QPainter &p)
{
    // A sheet with lines of text.
    QPainterPath sheet;
    sheet.moveTo(14, 6);
    sheet.lineTo(40, 6);
    sheet.lineTo(52, 18);
    sheet.lineTo(52, 58);
    sheet.lineTo(14, 58);
    sheet.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(sheet);
    p.drawLine(40, 6, 40, 18);
    p.drawLine(40, 18, 52, 18);
    p.setPen(QPen(QColor(52, 120, 200), 3));
    for (int y = 28; y <= 48; y += 7)
        p.drawLine(20, y, y == 48 ? 36 : 46, y);
}

// The file name under the install folder's icon/ and the painter used when that file cannot be
// added.
struct Banner
{
    const char *file;
    std::function<void(QPainter &)> draw;
};

// The map is ordered by key, not by display order; BannerIconKeys gives the order in which icons
// are added.
const std::map<QString, Banner> &banners()
{
    static const std::map<QString, Banner> table = {
        {QStringLiteral("NAME"), {"name.ico", drawName}},
        {QStringLiteral("SOURCE"), {"source.ico", drawSource}},
        {QStringLiteral("DEST"), {"dest.ico", drawDestination}},
        {QStringLiteral("METHOD"), {"method.ico", drawMethod}},
        {QStringLiteral("ENCRYPTION"), {"encrypt.ico", drawEncryption}},
        {QStringLiteral("SCHEDULE"), {"schedule.ico", drawSchedule}},
        {QStringLiteral("REPORT"), {"report.ico", drawReport}},
    };
    return table;
}

QIcon drawn(const std::function<void(QPainter &)> &draw)
{
    QPixmap pixmap(Size, Size);
    // The pixmap is cleared to transparent, so only what the painter draws shows in the icon.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    draw(painter);
    // Painting is ended before the pixmap is handed to QIcon.
    painter.end();
    return QIcon(pixmap);
}

} // namespace

QStringList BannerIconKeys()
{
    return {QStringLiteral("NAME"),   QStringLiteral("SOURCE"),     QStringLiteral("DEST"),
            QStringLiteral("METHOD"), QStringLiteral("ENCRYPTION"), QStringLiteral("SCHEDULE"),
            QStringLiteral("REPORT")};
}

QString BannerIconFile(const QString &key)
{
    const auto banner = banners().find(key);
    if (banner == banners().end())
        return QString();
    return QuorinPaths::installPath(QStringLiteral("icon/") + QLatin1String(banner->second.file));
}

QIcon DrawnBannerIcon(const QString &key)
{
    const auto banner = banners().find(key);
    return banner == banners().end() ? QIcon() : drawn(banner->second.draw);
}

void FillBannerImageList(cVBALImageList &list, int size)
{
    // Size, colour depth and Create are all set before any icon is added.
    list.setIconSizeX(size);
    list.setIconSizeY(size);
    list.setColourDepth(32);
    list.Create();
    // The drawn icon is added only when AddFromFile reports failure for a key's file.
    for (const QString &key : BannerIconKeys())
        if (!list.AddFromFile(BannerIconFile(key), key))
            list.AddIcon(DrawnBannerIcon(key), key);
}

} // namespace quorin::kit
