#include "engine/EventQueue.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace quorin::engine {

void letEventsThrough()
{
    if (!QCoreApplication::instance())
        return;
    // Two passes: a socket read queues the message it decoded, the second pass delivers it.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace quorin::engine
