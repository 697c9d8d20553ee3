/*
 * Filters one window's events. Activation and deactivation update Active and are re-emitted as
 * signals, moves emit the frame rectangle, and resizes go through the sizing handler, whose larger
 * size is applied back to the window. The destructor detaches, so the filter is never left
 * installed after the helper is gone.
 */
#include "kit/cSizeMoveHelper.h"

#include <QEvent>
#include <QGuiApplication>

namespace quorin::kit {

cSizeMoveHelper::cSizeMoveHelper(QObject *parent) : QObject(parent)
{}

cSizeMoveHelper::~cSizeMoveHelper()
{
    Detach();
}

void cSizeMoveHelper::Attach(QWidget *window)
{
    Detach();
    m_window = window;
    if (!window)
        return;
    window->installEventFilter(this);
    // Reads the current activation state, because a window that is already active sends no new
    // WindowActivate.
    m_active = window->isActiveWindow();
}

void cSizeMoveHelper::Detach()
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = nullptr;
    m_active = false;
}

void cSizeMoveHelper::sizing()
{
    if (!m_sizing || !m_window || m_applying)
        return;
    const QRect frame = m_window->frameGeometry();
    int left = frame.left(), top = frame.top(), width = frame.width(), height = frame.height();
    m_sizing(left, top, width, height);
    if (width == frame.width() && height == frame.height())
        return;
    // The frame may not be smaller than the handler asks: grow the window by the difference.
    m_applying = true;
    // Only growth is applied: the frame difference is added to the client size. For example, a
    // frame 300 wide with the handler asking 320 gives width() + 20. Smaller sizes and changed
    // left or top values are ignored. m_applying blocks re-entry if this resize delivers its
    // Resize event during the call.
    m_window->resize(m_window->width() + std::max(0, width - frame.width()),
                     m_window->height() + std::max(0, height - frame.height()));
    m_applying = false;
}

bool cSizeMoveHelper::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::WindowActivate:
        m_active = true;
        // byMouse is true when any mouse button is held down at the moment of activation.
        emit Activate(QGuiApplication::mouseButtons() != Qt::NoButton);
        break;
    case QEvent::WindowDeactivate:
        m_active = false;
        emit Deactivate();
        break;
    case QEvent::Move: {
        const QRect frame = m_window->frameGeometry();
        emit Moving(frame.left(), frame.top(), frame.width(), frame.height());
        break;
    }
    case QEvent::Resize:
        sizing();
        break;
    default:
        break;
    }
    // Never consumes the event, so the window still handles it normally.
    return false;
}

} // namespace quorin::kit
