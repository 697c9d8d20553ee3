/*
 * Wraps the client's InterProc endpoint. The constructor opens it under the client's name and
 * routes incoming messages to the handler. Form_Load sends "ready" to the engine, and the handler
 * emits Unloaded once on "backupdone" from an accepted sender.
 */
#include "shadowclient/frmShadowCopy.h"

#include "ipc/IpcEndpoints.h"
#include "ipc/IpcMessage.h"

namespace quorin::shadow {

frmShadowCopy::frmShadowCopy(QObject *parent)
    : QObject(parent), m_interProc1(IpcEndpoints::ShadowClient)
{
    connect(&m_interProc1, &InterProc::MessageReceived, this,
            &frmShadowCopy::interProc1_MessageReceived);
}

bool frmShadowCopy::Form_Load()
{
    if (m_interProc1.listenResult() != InterProc::ListenResult::Listening)
        return false;
    // m_readySent makes sure repeated calls send nothing more.
    if (!m_readySent) {
        m_readySent = true;
        m_interProc1.setMessageText(IpcWords::Ready);
        m_interProc1.setTargetName(IpcEndpoints::Engine);
        m_interProc1.setSendOption(0);
        m_interProc1.Send();
    }
    return true;
}

void frmShadowCopy::interProc1_MessageReceived(const QString &sender, const QString &text)
{
    if (!m_loaded || !IpcEndpoints::accepts(IpcEndpoints::ShadowClient, sender))
        return;
    if (IpcMessage::wholeWord(text, IpcWords::ShadowClientWords) != IpcWords::BackupDone)
        return;
    // m_loaded is cleared first, so a second "backupdone" emits nothing.
    m_loaded = false;
    emit Unloaded();
}

} // namespace quorin::shadow
