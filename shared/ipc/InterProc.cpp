#include "ipc/InterProc.h"

#include "core/QuorinPaths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QtEndian>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorin {

namespace {

// A message on the wire: sender length and text length (32-bit, big-endian), then the
// sender's endpoint name and the text, both UTF-8.
constexpr qint64 HeaderSize = 8;
constexpr quint32 MaxSenderBytes = 256;
constexpr quint32 MaxTextBytes = 16 * 1024 * 1024;
// When a receiver stops reading, at most this much waits for it before the connection is
// dropped (and with it the waiting messages, as for an endpoint that is not running).
constexpr qint64 MaxPendingBytes = 8 * 1024 * 1024;

QByteArray encodeMessage(const QString &sender, const QString &text)
{
    const QByteArray senderBytes = sender.toUtf8();
    const QByteArray textBytes = text.toUtf8();
    if (senderBytes.size() > qsizetype(MaxSenderBytes) ||
        textBytes.size() > qsizetype(MaxTextBytes))
        return {};
    QByteArray out(HeaderSize, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(senderBytes.size()), out.data());
    qToBigEndian<quint32>(quint32(textBytes.size()), out.data() + 4);
    out += senderBytes;
    out += textBytes;
    return out;
}

bool isUsableName(const QString &name)
{
    return !name.isEmpty() && name.size() <= 64 && name != QLatin1String(".") &&
           name != QLatin1String("..") && !name.contains(QLatin1Char('/')) &&
           !name.contains(QChar(0));
}

// The peer has closed its end (we never expect data on a sending connection, so anything
// readable means end of stream or a broken peer).
bool peerHungUp(const QLocalSocket &socket)
{
    pollfd p{};
    p.fd = int(socket.socketDescriptor());
    p.events = POLLIN;
    if (p.fd < 0)
        return true;
    if (::poll(&p, 1, 0) < 0)
        return false;
    return (p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

} // namespace

InterProc::InterProc(const QString &endpointName, QObject *parent)
    : QObject(parent), m_endpointName(endpointName)
{
    m_listenResult = listen();
}

InterProc::~InterProc()
{
    // Whatever is still waiting to go out gets one last bounded chance, so a program may
    // end right after its last send.
    for (auto &[target, socket] : m_outgoing) {
        if (socket->bytesToWrite() > 0)
            waitUntilWritten(socket.get());
    }
    m_outgoing.clear();
    if (m_server) {
        for (QLocalSocket *connection : m_server->findChildren<QLocalSocket *>())
            disconnect(connection, nullptr, this, nullptr);
        delete m_server;
        m_server = nullptr;
    }
}

QString InterProc::socketPath(const QString &endpointName)
{
    if (!isUsableName(endpointName))
        return {};
    const QString run = QuorinPaths::dataSubFolder(QStringLiteral("run"));
    // The folder keeps other users away from the endpoints; make sure it stays private.
    QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QDir(run).filePath(endpointName);
}

bool InterProc::acceptsPeerUid(uid_t peerUid, uid_t ownUid)
{
    return peerUid == ownUid;
}

std::optional<InterProc::Peer> InterProc::peerOf(qintptr socketDescriptor)
{
    if (socketDescriptor < 0)
        return std::nullopt;
    ucred cred{};
    socklen_t length = sizeof cred;
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 ||
        length != sizeof cred)
        return std::nullopt;
    return Peer{cred.uid, cred.pid};
}

std::optional<uid_t> InterProc::peerUid(qintptr socketDescriptor)
{
    const std::optional<Peer> peer = peerOf(socketDescriptor);
    return peer ? std::optional<uid_t>(peer->uid) : std::nullopt;
}

bool InterProc::isRunning(const QString &endpointName, std::chrono::milliseconds wait)
{
    const QString path = socketPath(endpointName);
    if (path.isEmpty() || !QFile::exists(path))
        return false;
    QLocalSocket probe;
    probe.connectToServer(path);
    const bool live =
        probe.state() == QLocalSocket::ConnectedState || probe.waitForConnected(int(wait.count()));
    probe.abort();
    return live;
}

InterProc::ListenResult InterProc::listen()
{
    const QString path = socketPath(m_endpointName);
    if (path.isEmpty())
        return ListenResult::Failed;

    // Two programs starting at the same moment must not both decide that the socket file is
    // stale and take the name: the check, the removal and the listen happen under a lock.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.tryLock(2000);

    auto server = std::make_unique<QLocalServer>();
    // No access options: with them the socket is made elsewhere and renamed into place,
    // which would silently take the name from a live endpoint.
    server->setSocketOptions(QLocalServer::NoOptions);
    if (!server->listen(path)) {
        if (server->serverError() != QAbstractSocket::AddressInUseError)
            return ListenResult::Failed;
        if (isRunning(m_endpointName))
            return ListenResult::NameTaken;
        // Left behind by a process that ended without closing its endpoint.
        QLocalServer::removeServer(path);
        if (!server->listen(path))
            return ListenResult::Failed;
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);

    m_server = server.release();
    m_server->setParent(this);
    connect(m_server, &QLocalServer::newConnection, this, &InterProc::acceptConnections);
    return ListenResult::Listening;
}

void InterProc::acceptConnections()
{
    while (QLocalSocket *connection = m_server->nextPendingConnection()) {
        const std::optional<Peer> peer = peerOf(connection->socketDescriptor());
        if (!peer || !acceptsPeerUid(peer->uid, ::geteuid())) {
            connection->abort();
            connection->deleteLater();
            continue;
        }
        const qint64 pid = peer->pid;
        connect(connection, &QLocalSocket::readyRead, this,
                [this, connection, pid] { readMessages(connection, pid); });
        connect(connection, &QLocalSocket::disconnected, this, [this, connection, pid] {
            readMessages(connection, pid);
            connection->deleteLater();
        });
        readMessages(connection, pid);
    }
}

void InterProc::readMessages(QLocalSocket *connection, qint64 senderProcessId)
{
    while (connection->bytesAvailable() >= HeaderSize) {
        const QByteArray header = connection->peek(HeaderSize);
        if (header.size() < HeaderSize)
            return;
        const quint32 senderBytes = qFromBigEndian<quint32>(header.constData());
        const quint32 textBytes = qFromBigEndian<quint32>(header.constData() + 4);
        if (senderBytes > MaxSenderBytes || textBytes > MaxTextBytes) {
            // Not one of ours: stop listening to this connection.
            connection->abort();
            return;
        }
        if (connection->bytesAvailable() < HeaderSize + senderBytes + textBytes)
            return;
        connection->skip(HeaderSize);
        const QString sender = QString::fromUtf8(connection->read(senderBytes));
        const QString text = QString::fromUtf8(connection->read(textBytes));
        // Queued, so that a handler that opens a dialog or waits in an event loop does not
        // hold up the messages behind it.
        QMetaObject::invokeMethod(
            this,
            [this, sender, text, senderProcessId] {
                emit MessageReceived(sender, text, senderProcessId);
            },
            Qt::QueuedConnection);
    }
}

QLocalSocket *InterProc::connectionTo(const QString &target)
{
    if (auto it = m_outgoing.find(target); it != m_outgoing.end()) {
        QLocalSocket *socket = it->second.get();
        if (socket->state() == QLocalSocket::ConnectedState && !peerHungUp(*socket))
            return socket;
        // The receiver ended (perhaps to start again): open a fresh connection.
        m_outgoing.erase(it);
    }
    const QString path = socketPath(target);
    if (path.isEmpty() || !QFile::exists(path))
        return nullptr;
    auto socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(path);
    if (socket->state() != QLocalSocket::ConnectedState &&
        !socket->waitForConnected(int(m_sendWait.count())))
        return nullptr;
    return m_outgoing.emplace(target, std::move(socket)).first->second.get();
}

void InterProc::waitUntilWritten(QLocalSocket *socket) const
{
    const QDeadlineTimer deadline(m_sendWait);
    while (socket->bytesToWrite() > 0 && socket->state() == QLocalSocket::ConnectedState &&
           !deadline.hasExpired()) {
        socket->waitForBytesWritten(int(deadline.remainingTime()));
    }
}

void InterProc::Send()
{
    const QString target = m_targetName;
    const QByteArray message = encodeMessage(m_endpointName, m_messageText);
    if (message.isEmpty())
        return;
    QLocalSocket *socket = connectionTo(target);
    if (!socket) {
        m_slowTargets.erase(target);
        return;
    }
    if (socket->bytesToWrite() + message.size() > MaxPendingBytes) {
        // The receiver has stopped reading: give up on what waits for it, as for an
        // endpoint that is not running.
        m_outgoing.erase(target);
        return;
    }
    socket->write(message);
    socket->flush();
    if (socket->bytesToWrite() == 0) {
        m_slowTargets.erase(target);
    } else if (!m_slowTargets.contains(target)) {
        // A receiver that does not keep up costs one bounded wait; while it stays behind,
        // later messages only queue, so the sender keeps its pace.
        waitUntilWritten(socket);
        if (socket->bytesToWrite() > 0)
            m_slowTargets.insert(target);
    }
    if (socket->state() != QLocalSocket::ConnectedState)
        m_outgoing.erase(target);
}

} // namespace quorin
