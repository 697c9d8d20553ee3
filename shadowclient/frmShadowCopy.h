#pragma once
// The shadow-copy client's endpoint "QuorinShadowClient". The snapshot helper keeps its
// snapshots for as long as the client runs. The client tells the engine "ready" once, as it
// starts, and ends on the engine's bare "backupdone"; every other sender or text is ignored.

#include "ipc/InterProc.h"

#include <QObject>
#include <QString>

namespace quorin::shadow {

class frmShadowCopy : public QObject
{
    Q_OBJECT

public:
    explicit frmShadowCopy(QObject *parent = nullptr);

    // Sends "ready" to "QuorinBackupServer" (once, however often it is called). Returns false,
    // sending nothing, when the endpoint could not be opened: such a client could never hear
    // "backupdone", so it must not claim that the snapshots are ready.
    bool Form_Load();

    bool isLoaded() const { return m_loaded; }

signals:
    // The engine said the backup is done: the program ends.
    void Unloaded();

private:
    void interProc1_MessageReceived(const QString &sender, const QString &text);

    InterProc m_interProc1;
    bool m_readySent = false;
    bool m_loaded = true;
};

} // namespace quorin::shadow
