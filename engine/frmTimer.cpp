/*
 * Wraps the engine's one InterProc endpoint for sending and receiving. Outgoing texts go through
 * send, which sets text, target and option before sending, then tells the test hook. Incoming
 * messages are filtered by sender. A shadow client's "ready" sets ShadowCopyReady and records its
 * process id. The main window's words become the abort, retry and cancel signals.
 * resetShadowCopyReady clears both before a shadow copy waits again.
 */
#include "engine/frmTimer.h"

#include "ipc/IpcEndpoints.h"
#include "ipc/IpcMessage.h"

namespace quorin::engine {

frmTimer::frmTimer(QObject *parent) : QObject(parent), m_interProc1(IpcEndpoints::Engine)
{
    connect(&m_interProc1, &InterProc::MessageReceived, this,
            &frmTimer::interProc1_MessageReceived);
}

bool frmTimer::isListening() const
{
    return m_interProc1.listenResult() == InterProc::ListenResult::Listening;
}

QString frmTimer::notListeningReason() const
{
    switch (m_interProc1.listenResult()) {
    case InterProc::ListenResult::Listening:
        return {};
    case InterProc::ListenResult::NameTaken:
        return QStringLiteral("another backup is running (it holds the engine's message endpoint), "
                              "so this run could neither be stopped nor answer a question.");
    // Failed leaves the switch and shares the generic text below with any unlisted value.
    case InterProc::ListenResult::Failed:
        break;
    }
    return QStringLiteral("the engine's message endpoint cannot be opened, so this run could "
                          "neither be stopped nor answer a question.");
}

void frmTimer::send(const QString &target, const QString &text)
{
    m_interProc1.setMessageText(text);
    m_interProc1.setTargetName(target);
    m_interProc1.setSendOption(0);
    m_interProc1.Send();
    // m_sent is empty unless set, so the check keeps normal runs from calling it.
    if (m_sent)
        m_sent(target, text);
}

void frmTimer::SendToMainWindow(const QString &text)
{
    send(IpcEndpoints::MainWindow, text);
}

void frmTimer::NotifyShadowCopyClientBackupDone()
{
    send(IpcEndpoints::ShadowClient, IpcWords::BackupDone);
}

void frmTimer::resetShadowCopyReady()
{
    ShadowCopyReady = false;
    ShadowCopyReadyFrom.clear();
}

void frmTimer::interProc1_MessageReceived(const QString &sender, const QString &text,
                                          qint64 senderProcessId)
{
    // Senders not accepted for the engine endpoint are dropped before any text is read.
    if (!IpcEndpoints::accepts(IpcEndpoints::Engine, sender))
        return;
    if (sender == IpcEndpoints::ShadowClient) {
        if (text == IpcWords::Ready) {
            ShadowCopyReady = true;
            // Each "ready" appends, so one process that says it twice appears twice.
            ShadowCopyReadyFrom << senderProcessId;
        }
        return;
    }
    if (sender != IpcEndpoints::MainWindow)
        return;
    if (text == IpcWords::AbortBackup)
        emit AbortBackup();
    else if (text == IpcWords::ProbRetry)
        emit BackupRetry();
    else if (text == IpcWords::ProbCancel)
        emit BackupCancel();
}

} // namespace quorin::engine
