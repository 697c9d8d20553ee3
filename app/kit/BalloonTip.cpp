/*
 * Draws a pointed balloon as a frameless tool-tip window. ShowAt fills the labels, watches the
 * target box through an event filter and calls place. place sizes the balloon, chooses the side,
 * moves it, and builds the path that paintEvent fills and the window mask cuts to. The filter, a
 * click on the balloon and a single-shot timer each hide it. release stops watching the previous
 * box before a new one is taken and on destruction. m_box is a QPointer, so a box destroyed
 * meanwhile reads as null.
 */
#include "kit/BalloonTip.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>

namespace quorin::kit {

namespace {

constexpr int PointerHeight = 12;
constexpr int PointerInset = 18; // from the balloon's left edge to the pointer
constexpr int Radius = 6;
constexpr int MaxTextWidth = 320;
constexpr int IconSize = 16;

QStyle::StandardPixmap pixmapOf(int icon)
{
    switch (icon) {
    case BalloonTip::Warning:
        return QStyle::SP_MessageBoxWarning;
    case BalloonTip::Error:
        return QStyle::SP_MessageBoxCritical;
    // Any other code, including NoIcon and Information, maps to the information pixmap; NoIcon
    // also hides the icon label.
    default:
        return QStyle::SP_MessageBoxInformation;
    }
}

} // namespace

BalloonTip::BalloonTip(QWidget *window)
    : QWidget(window, Qt::ToolTip | Qt::FramelessWindowHint), m_icon(new QLabel(this)),
      m_title(new QLabel(this)), m_text(new QLabel(this))
{
    setObjectName(QStringLiteral("balloonTip"));
    // The box keeps the focus. Taking it would send the box a FocusOut, which the filter answers
    // by hiding the balloon.
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setObjectName(QStringLiteral("balloonTitle"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setObjectName(QStringLiteral("balloonText"));
    m_text->setWordWrap(true);
    m_text->setMaximumWidth(MaxTextWidth);
    auto *layout = new QGridLayout(this);
    layout->setHorizontalSpacing(8);
    layout->addWidget(m_icon, 0, 0, Qt::AlignTop);
    layout->addWidget(m_title, 0, 1);
    layout->addWidget(m_text, 1, 1);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &QWidget::hide);
}

BalloonTip::~BalloonTip()
{
    release();
}

QString BalloonTip::Title() const
{
    return m_title->text();
}

QString BalloonTip::Text() const
{
    return m_text->text();
}

void BalloonTip::ShowAt(QWidget *box, const QString &title, const QString &text, int icon)
{
    // A box watched from an earlier ShowAt stops being watched before the new one is taken.
    release();
    m_box = box;
    m_title->setText(title);
    m_title->setVisible(!title.isEmpty());
    m_text->setText(text);
    m_icon->setVisible(icon != NoIcon);
    m_icon->setPixmap(style()->standardIcon(pixmapOf(icon)).pixmap(IconSize, IconSize));
    if (m_box)
        m_box->installEventFilter(this);
    place();
    show();
    raise();
    // Restarting the single-shot timer gives every showing the full ShownFor.
    m_timer.start(ShownFor);
}

// Below the box when it fits on the screen, else above; the pointer 18 pixels in from the
// balloon's left edge, on the box's lower (or upper) edge, a little in from its left end.
void BalloonTip::place()
{
    if (!m_box)
        return;
    const QRect boxRect(m_box->mapToGlobal(QPoint(0, 0)), m_box->size());
    const QRect screen =
        (m_box->screen() ? m_box->screen() : QWidget::screen())->availableGeometry();
    // The same margin goes on both top and bottom, leaving room for the pointer on whichever side
    // it ends up.
    const int margin = PointerHeight + Radius;
    auto *grid = static_cast<QGridLayout *>(layout());
    grid->setContentsMargins(10, margin, 10, margin);
    // adjustSize runs before height() is read, so the side is chosen with the balloon's real size.
    adjustSize();
    // For example, with the box's bottom at 700, a height of 80 and a screen bottom of 767, 780 >
    // 767, so the balloon goes above.
    m_pointsDown = boxRect.bottom() + height() <= screen.bottom();
    // The pointer sits 18 pixels in, or half the box's width when that is less; a box 20 pixels
    // wide gives 10.
    m_tip = QPoint(boxRect.left() + std::min(PointerInset, boxRect.width() / 2),
                   m_pointsDown ? boxRect.bottom() : boxRect.top());
    // Keeps the balloon within the screen. The max keeps the clamp's bounds in order when the
    // balloon is wider than the screen, which pins it at the left edge.
    int x = std::clamp(m_tip.x() - PointerInset, screen.left(),
                       std::max(screen.left(), screen.right() - width()));
    const int y = m_pointsDown ? m_tip.y() : m_tip.y() - height();
    move(x, y);

    // The shape: a rounded body and the pointer, on the side of the box.
    const int tipX = m_tip.x() - x;
    const QRect body = m_pointsDown ? QRect(0, PointerHeight, width(), height() - PointerHeight)
                                    : QRect(0, 0, width(), height() - PointerHeight);
    QPainterPath shape;
    // The 1-pixel inset keeps the 1-pixel border line inside the widget.
    shape.addRoundedRect(QRectF(body).adjusted(1, 1, -1, -1), Radius, Radius);
    QPolygonF pointer;
    // A right triangle: its upright edge runs along tipX and it reaches PointerHeight to the
    // right. It overlaps the body by 2 pixels so no seam shows between them.
    if (m_pointsDown)
        pointer << QPointF(tipX, 1) << QPointF(tipX, PointerHeight + 2)
                << QPointF(tipX + PointerHeight, PointerHeight + 2);
    else
        pointer << QPointF(tipX, height() - 1) << QPointF(tipX, height() - PointerHeight - 2)
                << QPointF(tipX + PointerHeight, height() - PointerHeight - 2);
    QPainterPath tip;
    tip.addPolygon(pointer);
    tip.closeSubpath();
    m_shape = shape.united(tip);
    // The window is cut to the shape, a little wider so that its edge is drawn whole.
    QPainterPathStroker edge;
    edge.setWidth(2);
    // The mask is the shape plus a 2-pixel stroke around it, so the antialiased edge pixels are
    // not cut off.
    setMask(QRegion(m_shape.united(edge.createStroke(m_shape)).toFillPolygon().toPolygon()));
}

void BalloonTip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(118, 118, 118), 1));
    painter.setBrush(QColor(255, 255, 225));
    painter.drawPath(m_shape);
}

void BalloonTip::mousePressEvent(QMouseEvent *)
{
    hide();
}

bool BalloonTip::eventFilter(QObject *watched, QEvent *event)
{
    // Only the watched box's events matter. The balloon hides but does not consume the event, so a
    // key press still reaches the box.
    if (watched == m_box) {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::FocusOut:
        case QEvent::Hide:
            hide();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void BalloonTip::release()
{
    // m_box may already be null here, when the box was destroyed or nothing was shown yet.
    if (m_box)
        m_box->removeEventFilter(this);
    m_box = nullptr;
}

} // namespace quorin::kit
