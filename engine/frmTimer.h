#pragma once
// The engine's message endpoint "QuorinBackupServer". It sends every engine message and
// receives every message addressed to the engine, for the whole run:
//  - from "Quorin Ferrovale": "abortbackup", "probretry", "probcancel";
//  - from "QuorinShadowClient": "ready".
// Texts are compared whole; any other sender or text is ignored.

#include "ipc/InterProc.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace quorin::engine {

class frmTimer : public QObject
{
    Q_OBJECT

public:
    explicit frmTimer(QObject *parent = nullptr);

    // Set false when the endpoint opens and by the run before it starts the shadow copy;
    // set true by "ready".
    bool ShadowCopyReady = false;
    // The processes that said "ready" since ShadowCopyReady was last set false (the shadow
    // copy accepts only its own client's word).
    QList<qint64> ShadowCopyReadyFrom;
    void resetShadowCopyReady();

    // Sends a text to the main window.
    void SendToMainWindow(const QString &text);
    // Tells the shadow-copy client that the archive is written ("backupdone").
    void NotifyShadowCopyClientBackupDone();

    // Whether the endpoint name could be taken (another engine may hold it).
    bool isListening() const;

signals:
    void AbortBackup();
    void BackupRetry();
    void BackupCancel();

private:
    void interProc1_MessageReceived(const QString &sender, const QString &text,
                                    qint64 senderProcessId);
    void send(const QString &target, const QString &text);

    InterProc m_interProc1;
    // Told every text sent (only the tests set it).
    std::function<void(const QString &target, const QString &text)> m_sent;

    friend struct EngineTestAccess;
};

} // namespace quorin::engine
