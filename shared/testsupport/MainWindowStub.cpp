/*
 * Acts as the MainWindow endpoint in tests. It records each message the Engine endpoint sends and
 * answers destprob with ProbRetry or ProbCancel, as destProbAnswer says. It can also send texts to
 * the engine through the same InterProc object. Messages arrive only through the event loop, so
 * waitFor polls the recorded list while processing events.
 */
#include "testsupport/MainWindowStub.h"

#include "ipc/IpcEndpoints.h"
#include "ipc/IpcMessage.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace quorin::test {

MainWindowStub::MainWindowStub() : m_endpoint(IpcEndpoints::MainWindow)
{
    connect(&m_endpoint, &InterProc::MessageReceived, this, &MainWindowStub::received);
}

// Compares only the word IpcMessage::splitAll finds in each text, scanning the whole list on every
// call.
QStringList MainWindowStub::messagesWith(const QString &word) const
{
    QStringList found;
    for (const QString &text : m_messages)
        if (IpcMessage::splitAll(text).word() == word)
            found << text;
    return found;
}

void MainWindowStub::sendToEngine(const QString &text)
{
    m_endpoint.setMessageText(text);
    m_endpoint.setTargetName(IpcEndpoints::Engine);
    m_endpoint.setSendOption(0);
    m_endpoint.Send();
}

bool MainWindowStub::waitFor(const QString &word, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    // Runs events in slices of up to 20 ms with a 2 ms sleep between them; the check after expiry
    // catches a message handled in the last slice.
    while (!deadline.hasExpired()) {
        if (!messagesWith(word).isEmpty())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return !messagesWith(word).isEmpty();
}

void MainWindowStub::received(const QString &sender, const QString &text)
{
    // Messages from any endpoint other than the engine are ignored and not recorded.
    if (sender != IpcEndpoints::Engine)
        return;
    m_messages << text;
    if (IpcMessage::splitAll(text).word() == IpcWords::DestProb) {
        if (destProbAnswer == DestProbAnswer::Retry) {
            if (beforeRetry)
                beforeRetry(text);
            sendToEngine(IpcWords::ProbRetry);
        } else if (destProbAnswer == DestProbAnswer::Cancel) {
            sendToEngine(IpcWords::ProbCancel);
        }
    }
    if (onMessage)
        onMessage(text);
}

} // namespace quorin::test
