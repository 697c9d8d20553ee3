/*
 * Paints the application's icons at run time with QPainter rather than loading pictures. Small
 * shape helpers draw in coordinates scaled by the side length s, so one recipe serves any size.
 * For each grid column an index picks a recipe; gridIcon draws it at 16 px and caches it, while
 * commandIcon and bannerIcon draw a 24 px icon on every call. logo() puts a BackupIcons image
 * beside the bold product name.
 */
#include "shell/ShellIcons.h"

#include "icons/BackupIcons.h"

#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace quorin::ShellIcons {

namespace {

using Draw = std::function<void(QPainter &, double)>;

const QColor Green(0x2e, 0x9d, 0x3f), Red(0xd0, 0x34, 0x2c), Blue(0x2f, 0x6f, 0xc1),
    Grey(0x8a, 0x8f, 0x95);
const QColor Amber(0xe0, 0x8f, 0x12), Teal(0x24, 0x9a, 0x8f);

QIcon drawn(int size, const Draw &draw)
{
    // A new QPixmap's content is undefined, so it is cleared to transparent before painting; the
    // corners outside each shape then show the background.
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p, size);
    // The painter is ended before the pixmap is wrapped, so all drawing has finished.
    p.end();
    return QIcon(picture);
}

QColor hover(const QColor &colour)
{
    // Hover variants reuse the same shape in a 35% lighter colour.
    return colour.lighter(135);
}

void disc(QPainter &p, double s, const QColor &fill)
{
    // The outline is a darker shade of the fill, s/16 wide, which is 1 px at 16 px.
    p.setPen(QPen(fill.darker(140), s / 16));
    p.setBrush(fill);
    // A 6% inset keeps the pen inside the pixmap: at 16 px the circle spans about 0.96 to 15.04.
    p.drawEllipse(QRectF(s * 0.06, s * 0.06, s * 0.88, s * 0.88));
}

void clock(QPainter &p, double s, const QColor &fill)
{
    disc(p, s, fill);
    p.setPen(QPen(Qt::white, s / 9, Qt::SolidLine, Qt::RoundCap));
    const QPointF c(s / 2, s / 2);
    // One hand points up 0.28 s from the centre and the other right 0.22 s, both in white over the
    // disc.
    p.drawLine(c, c + QPointF(0, -s * 0.28));
    p.drawLine(c, c + QPointF(s * 0.22, 0));
}

void calendar(QPainter &p, double s, const QColor &fill)
{
    p.setPen(QPen(fill.darker(150), s / 16));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(s * 0.1, s * 0.16, s * 0.8, s * 0.74), s * 0.08, s * 0.08);
    p.setBrush(fill);
    // The filled band covers the top of the white page as the calendar's header.
    p.drawRect(QRectF(s * 0.1, s * 0.16, s * 0.8, s * 0.24));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(s * 0.42, s * 0.5, s * 0.2, s * 0.2));
}

void tick(QPainter &p, double s, const QColor &fill)
{
    disc(p, s, fill);
    p.setPen(QPen(Qt::white, s / 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF(
        {QPointF(s * 0.28, s * 0.52), QPointF(s * 0.44, s * 0.68), QPointF(s * 0.72, s * 0.34)}));
}

void cross(QPainter &p, double s, const QColor &fill)
{
    disc(p, s, fill);
    p.setPen(QPen(Qt::white, s / 8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(s * 0.32, s * 0.32), QPointF(s * 0.68, s * 0.68));
    p.drawLine(QPointF(s * 0.68, s * 0.32), QPointF(s * 0.32, s * 0.68));
}

void paused(QPainter &p, double s, const QColor &fill)
{
    disc(p, s, fill);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(s * 0.33, s * 0.3, s * 0.12, s * 0.4));
    p.drawRect(QRectF(s * 0.55, s * 0.3, s * 0.12, s * 0.4));
}

void play(QPainter &p, double s, const QColor &fill)
{
    disc(p, s, fill);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF(
        {QPointF(s * 0.38, s * 0.28), QPointF(s * 0.74, s * 0.5), QPointF(s * 0.38, s * 0.72)}));
}

// One frame of the running-job animation: a ring with a bright segment at step 0, 1 or 2.
void spinner(QPainter &p, double s, int step)
{
    p.setPen(QPen(Teal.lighter(160), s / 6));
    p.drawEllipse(QRectF(s * 0.18, s * 0.18, s * 0.64, s * 0.64));
    p.setPen(QPen(Teal, s / 6, Qt::SolidLine, Qt::RoundCap));
    // Qt angles are in sixteenths of a degree. Each step starts 120° further clockwise from 12
    // o'clock, and the negative span draws 110° clockwise. Example: step 1 starts at (90 − 120) ×
    // 16 = −480, which is −30°.
    p.drawArc(QRectF(s * 0.18, s * 0.18, s * 0.64, s * 0.64), (90 - 120 * step) * 16, -110 * 16);
}

void document(QPainter &p, double s, const QColor &accent)
{
    p.setPen(QPen(Grey.darker(130), s / 20));
    p.setBrush(Qt::white);
    QPainterPath page;
    page.moveTo(s * 0.2, s * 0.08);
    page.lineTo(s * 0.62, s * 0.08);
    page.lineTo(s * 0.8, s * 0.26);
    page.lineTo(s * 0.8, s * 0.92);
    page.lineTo(s * 0.2, s * 0.92);
    page.closeSubpath();
    p.drawPath(page);
    p.setPen(QPen(accent, s / 14));
    // Three accent lines across the page at 42%, 56% and 70% of the height.
    for (double y : {0.42, 0.56, 0.7})
        p.drawLine(QPointF(s * 0.3, s * y), QPointF(s * 0.7, s * y));
}

void badge(QPainter &p, double s, const QColor &fill,
           const std::function<void(QPainter &, QPointF, double)> &mark)
{
    // The badge fills the lower right quarter, from 0.5 s to 0.98 s, over whatever was drawn
    // before.
    const QRectF area(s * 0.5, s * 0.5, s * 0.48, s * 0.48);
    p.setPen(QPen(Qt::white, s / 20));
    p.setBrush(fill);
    p.drawEllipse(area);
    p.setPen(QPen(Qt::white, s / 12, Qt::SolidLine, Qt::RoundCap));
    // The mark gets the badge's centre and radius, so it is drawn without knowing s.
    mark(p, area.center(), area.width() / 2);
}

void gear(QPainter &p, double s)
{
    // save/restore undoes the translate and the pen and brush changes for later drawing.
    p.save();
    p.translate(s / 2, s / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(Grey.darker(120));
    // Eight teeth 45° apart: each is drawn pointing up from the centre, then the painter turns.
    for (int i = 0; i < 8; ++i) {
        p.drawRoundedRect(QRectF(-s * 0.07, -s * 0.44, s * 0.14, s * 0.2), s * 0.03, s * 0.03);
        p.rotate(45);
    }
    p.drawEllipse(QPointF(0, 0), s * 0.3, s * 0.3);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(0, 0), s * 0.12, s * 0.12);
    p.restore();
}

// Any other index returns an empty Draw, which gridIcon turns into a null icon.
Draw scheduledIcon(int index)
{
    switch (index) {
    case 0:
        return [](QPainter &p, double s) {
            clock(p, s, Blue);
        };
    case 1:
        return [](QPainter &p, double s) {
            clock(p, s, hover(Blue));
        };
    case 2:
        return [](QPainter &p, double s) {
            calendar(p, s, Blue);
        };
    case 3:
        return [](QPainter &p, double s) {
            calendar(p, s, hover(Blue));
        };
    case 14:
        return [](QPainter &p, double s) {
            paused(p, s, Grey);
        };
    case 15:
        return [](QPainter &p, double s) {
            paused(p, s, hover(Grey));
        };
    default:
        return {};
    }
}

Draw successfulIcon(int index)
{
    switch (index) {
    case 0:
        return [](QPainter &p, double s) {
            tick(p, s, Green);
        };
    case 5:
        return [](QPainter &p, double s) {
            tick(p, s, hover(Green));
        };
    case 8:
        return [](QPainter &p, double s) {
            cross(p, s, Red);
        };
    case 7:
        return [](QPainter &p, double s) {
            cross(p, s, hover(Red));
        };
    case 11:
    case 12:
    case 13:
        // Frames 11 to 13, the values RunMonitor sends as animation frames, map to spinner steps 0
        // to 2.
        return [index](QPainter &p, double s) {
            spinner(p, s, index - 11);
        };
    default:
        return {};
    }
}

Draw headerIcon(int index)
{
    switch (index) {
    case 9:
        return [](QPainter &p, double s) {
            clock(p, s, Grey);
        };
    case 10:
        return [](QPainter &p, double s) {
            tick(p, s, Grey);
        };
    default:
        return {};
    }
}

} // namespace

QIcon gridIcon(GridColumn column, int index)
{
    // Drawn once: the list asks for its icons on every paint.
    static QHash<int, QIcon> cache;
    // Keys stay distinct while index is below 100. Example: a column whose value is 1 with index
    // 12 gives key 112.
    const int key = int(column) * 100 + index;
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    const Draw draw = column == GridColumn::Scheduled    ? scheduledIcon(index)
                      : column == GridColumn::Successful ? successfulIcon(index)
                                                         : headerIcon(index);
    // A null icon is cached as well, so an index with no recipe is not looked up again.
    const QIcon icon = draw ? drawn(16, draw) : QIcon();
    cache.insert(key, icon);
    return icon;
}

QIcon commandIcon(int index)
{
    // A plus whose arms reach half the badge radius from the centre.
    const auto plus = [](QPainter &p, QPointF c, double r) {
        p.drawLine(c - QPointF(r * 0.5, 0), c + QPointF(r * 0.5, 0));
        p.drawLine(c - QPointF(0, r * 0.5), c + QPointF(0, r * 0.5));
    };
    switch (index) {
    case 0:
        // Capturing plus by reference holds because drawn() calls the lambda before returning.
        return drawn(24, [&](QPainter &p, double s) {
            document(p, s, Blue);
            badge(p, s, Green, plus);
        });
    case 1:
        return drawn(24, [](QPainter &p, double s) {
            document(p, s, Grey);
            badge(p, s, Amber, [](QPainter &q, QPointF c, double r) {
                // Three quarters of a ring, starting at the top, inside the badge.
                q.drawArc(QRectF(c.x() - r * 0.5, c.y() - r * 0.5, r, r), 90 * 16, 270 * 16);
            });
        });
    case 2:
        return drawn(24, [](QPainter &p, double s) { play(p, s, Green); });
    case 3:
        return drawn(24, [](QPainter &p, double s) {
            document(p, s, Blue);
            p.setPen(QPen(Amber.darker(130), s / 8, Qt::SolidLine, Qt::RoundCap));
            // A thick diagonal stroke from the page's lower middle toward the right edge.
            p.drawLine(QPointF(s * 0.5, s * 0.86), QPointF(s * 0.92, s * 0.44));
        });
    case 4:
        return drawn(24, [](QPainter &p, double s) { cross(p, s, Red); });
    case 5:
        return drawn(24, [](QPainter &p, double s) { paused(p, s, Grey); });
    case 6:
        return drawn(24, [](QPainter &p, double s) { tick(p, s, Green); });
    case 7:
        return drawn(24, [](QPainter &p, double s) { gear(p, s); });
    default:
        return {};
    }
}

QIcon bannerIcon(const QString &key)
{
    if (key == QLatin1String("STATUS"))
        return drawn(24, [](QPainter &p, double s) {
            disc(p, s, Blue);
            p.setPen(QPen(Qt::white, s / 8, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(s / 2, s * 0.44), QPointF(s / 2, s * 0.72));
            p.drawPoint(QPointF(s / 2, s * 0.28));
        });
    if (key == QLatin1String("PROGRESS"))
        return drawn(24, [](QPainter &p, double s) {
            disc(p, s, Teal);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            // Bar i starts at x 0.26 + 0.17i, its top at 0.58 − 0.12i and its height is 0.16 +
            // 0.12i, so every bottom sits at 0.74 s and the bars rise left to right.
            for (int i = 0; i < 3; ++i)
                p.drawRect(QRectF(s * (0.26 + 0.17 * i), s * (0.58 - 0.12 * i), s * 0.12,
                                  s * (0.16 + 0.12 * i)));
        });
    return {};
}

QPixmap logo(int height)
{
    const QImage mark = BackupIcons::image(QStringLiteral("BACKUP"), height);
    QFont font(QStringLiteral("Sans Serif"));
    // Example: height 32 gives 32 × 11 / 20 = 17 px; small heights are held at 8 px.
    font.setPixelSize(std::max(8, height * 11 / 20));
    font.setBold(true);
    const QString name = QStringLiteral("Quorin");
    const int textWidth = QFontMetrics(font).horizontalAdvance(name);
    // The width is one height-wide square for the mark, a 6 px gap and the text's advance.
    QPixmap picture(height + 6 + textWidth, height);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawImage(0, 0, mark);
    p.setFont(font);
    p.setPen(Blue.darker(130));
    // The text starts after the square and gap and is centred vertically in the full height.
    p.drawText(QRect(height + 6, 0, textWidth, height), Qt::AlignVCenter | Qt::AlignLeft, name);
    p.end();
    return picture;
}

} // namespace quorin::ShellIcons
