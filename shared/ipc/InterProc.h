#pragma once
// The message control: one named endpoint per program through which short texts travel
// between the programs of the suite.
//
// Each endpoint is a local socket named after the endpoint inside the data folder's "run/"
// (mode 0700). A message carries the sender's endpoint name and the text, each with its
// length in front, so the text arrives exactly as it was sent. A receiver
//  - accepts connections only from processes of the same user, and tells with each message
//    the process id of its sender (the process that opened the connection);
//  - reads every complete message on each readyRead and hands each one on through a queued
//    call, so messages keep arriving while a modal dialog or a polling wait runs;
//  - does not filter senders: that is the protocol's job (IpcEndpoints::accepts).
// A sender keeps one connection per target, so messages to one target keep their order.
// Sending never reports a failure and never blocks for long; a message to an endpoint that
// is not running is lost. Send pushes the message into the receiver's socket before it
// returns (within a short bounded wait), so a program may end right after sending.
//
// Use: set MessageText, TargetName and SendOption, then call Send.
//
// Nothing here throws: an endpoint that cannot listen says so through anotherCopyRuns() and
// the listen result, and sending never reports a failure.

#include <QObject>
#include <QString>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include <sys/types.h>

class QLocalServer;
class QLocalSocket;

namespace quorin {

class InterProc : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString MessageText READ MessageText WRITE setMessageText)
    Q_PROPERTY(QString TargetName READ TargetName WRITE setTargetName)
    Q_PROPERTY(int SendOption READ SendOption WRITE setSendOption)

public:
    enum class ListenResult {
        Listening, // this object receives the messages sent to its endpoint name
        NameTaken, // a live process already holds the name: another copy runs
        Failed,    // the endpoint could not be set up (bad name, folder or socket error)
    };

    // Opens the endpoint at once; listenResult() says how that went. Sending works whatever
    // the result.
    explicit InterProc(const QString &endpointName, QObject *parent = nullptr);
    ~InterProc() override;
    InterProc(const InterProc &) = delete;
    InterProc &operator=(const InterProc &) = delete;

    const QString &endpointName() const { return m_endpointName; }
    ListenResult listenResult() const { return m_listenResult; }
    bool anotherCopyRuns() const { return m_listenResult == ListenResult::NameTaken; }

    QString MessageText() const { return m_messageText; }
    void setMessageText(const QString &text) { m_messageText = text; }
    QString TargetName() const { return m_targetName; }
    void setTargetName(const QString &name) { m_targetName = name; }
    // Kept for the callers' sake; 0 is the only option and means a plain send.
    int SendOption() const { return m_sendOption; }
    void setSendOption(int option) { m_sendOption = option; }

    // Sends MessageText to TargetName. No result; a failure is never reported.
    void Send();

    // The longest Send waits to connect and to push a message into the socket.
    void setSendWait(std::chrono::milliseconds wait) { m_sendWait = wait; }

    // True when a live process holds the endpoint: used by programs at start-up to end at
    // once when another copy runs. A socket file left behind by a crashed process is not live.
    static bool isRunning(const QString &endpointName,
                          std::chrono::milliseconds wait = std::chrono::milliseconds(1000));

    // Where the endpoint's socket lives (the "run/" folder is created, mode 0700), or an
    // empty text for a name that cannot be a file name.
    static QString socketPath(const QString &endpointName);

    // The connection check: only a peer of our own user may talk to us.
    static bool acceptsPeerUid(uid_t peerUid, uid_t ownUid);
    // The user and process ids of the process at the other end of a connected local socket.
    struct Peer
    {
        uid_t uid = 0;
        pid_t pid = 0;
    };
    static std::optional<Peer> peerOf(qintptr socketDescriptor);
    static std::optional<uid_t> peerUid(qintptr socketDescriptor);

signals:
    // sender: the endpoint name the message carries; senderProcessId: the process that sent it.
    void MessageReceived(const QString &sender, const QString &text, qint64 senderProcessId);

private:
    ListenResult listen();
    void acceptConnections();
    void readMessages(QLocalSocket *connection, qint64 senderProcessId);
    QLocalSocket *connectionTo(const QString &target);
    void waitUntilWritten(QLocalSocket *socket) const;

    QString m_endpointName;
    QString m_messageText;
    QString m_targetName;
    int m_sendOption = 0;
    std::chrono::milliseconds m_sendWait{1000};
    ListenResult m_listenResult = ListenResult::Failed;
    QLocalServer *m_server = nullptr; // child of this object
    std::map<QString, std::unique_ptr<QLocalSocket>> m_outgoing;
    std::set<QString> m_slowTargets; // receivers that did not keep up at the last send
};

} // namespace quorin
