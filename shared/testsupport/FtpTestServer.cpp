/*
 * Runs ftp_test_server.py under /usr/bin/python3 as a child process and reads its standard output:
 * first one "PORT n" line, then, for the Silent and MuteAfterLogin behaviours, one "ACCEPTED" line
 * per connection it takes. The constructor parses the port and connects a probe socket to show the
 * server listens. For the two behaviours that report connections, it also reads the probe's
 * ACCEPTED line and resets m_accepted, so waitForConnections counts only client connections.
 * readAccepted adds to m_accepted across calls. The destructor closes the child's input and waits,
 * killing it if it does not end. The path helpers only work on the temporary root folder on disk.
 */
#include "testsupport/FtpTestServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <stdexcept>

#ifndef QUORIN_FTP_TEST_SERVER_SCRIPT
#error "QUORIN_FTP_TEST_SERVER_SCRIPT must name ftp_test_server.py"
#endif

namespace quorin::test {

namespace {

// Maps each Behaviour to the word the script takes after --behaviour; the last return is reached
// only for a value outside the enum.
QString behaviourArgument(FtpTestServer::Behaviour behaviour)
{
    switch (behaviour) {
    case FtpTestServer::Behaviour::Normal:
        return QStringLiteral("normal");
    case FtpTestServer::Behaviour::NoMlsd:
        return QStringLiteral("no-mlsd");
    case FtpTestServer::Behaviour::TruncateUploads:
        return QStringLiteral("truncate-uploads");
    case FtpTestServer::Behaviour::StallDownloads:
        return QStringLiteral("stall-downloads");
    case FtpTestServer::Behaviour::Silent:
        return QStringLiteral("silent");
    case FtpTestServer::Behaviour::MuteAfterLogin:
        return QStringLiteral("mute-after-login");
    case FtpTestServer::Behaviour::LoginFolder:
        return QStringLiteral("login-folder");
    }
    return QStringLiteral("normal");
}

// Only these two behaviours print an ACCEPTED line per connection; the constructor's probe check
// and waitForConnections rely on that.
bool tellsConnections(FtpTestServer::Behaviour behaviour)
{
    return behaviour == FtpTestServer::Behaviour::Silent ||
           behaviour == FtpTestServer::Behaviour::MuteAfterLogin;
}

} // namespace

FtpTestServer::FtpTestServer(Behaviour behaviour, const QString &user, const QString &password)
    : m_behaviour(behaviour), m_user(user), m_password(password),
      m_process(std::make_unique<QProcess>())
{
    if (!m_root.isValid())
        throw std::runtime_error("Cannot create the FTP test server's root folder.");

    // The password reaches the script through the environment, not the argument list;
    // PYTHONUNBUFFERED lets each print reach the pipe at once, so the PORT line is not held in
    // Python's buffer until the deadline.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORIN_FTP_TEST_PASSWORD"), m_password);
    env.insert(QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1"));
    m_process->setProcessEnvironment(env);
    // Only standard output is read here; the script's standard error goes straight to the test's
    // own.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(QUORIN_FTP_TEST_SERVER_SCRIPT), QStringLiteral("--root"),
                      m_root.path(), QStringLiteral("--user"), m_user,
                      QStringLiteral("--behaviour"), behaviourArgument(behaviour)});
    if (!m_process->waitForStarted(10000))
        throw std::runtime_error("Cannot start /usr/bin/python3 for the FTP test server.");

    QByteArray line;
    const QDeadlineTimer deadline(15000);
    // readLine can return part of a line, so bytes are appended until the newline arrives; each
    // wait is at least 1 ms and never longer than what is left of the 15 s.
    while (!line.endsWith('\n')) {
        if (deadline.hasExpired() || m_process->state() != QProcess::Running)
            throw std::runtime_error("The FTP test server did not report its port.");
        if (m_process->canReadLine() ||
            m_process->waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            line += m_process->readLine();
    }
    // Accepts only "PORT n": for example "PORT 40123\n" trims to "PORT 40123" and gives 40123.
    // Without the prefix ok stays false, and port 0 is refused as well.
    const QByteArray text = line.trimmed();
    bool ok = false;
    if (text.startsWith("PORT "))
        m_port = quint16(text.mid(5).toUInt(&ok));
    if (!ok || m_port == 0)
        throw std::runtime_error("The FTP test server reported no usable port.");

    // The script announces the port after listen(), so this connects at once.
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, m_port);
    if (!probe.waitForConnected(5000))
        throw std::runtime_error("The FTP test server does not accept connections.");
    // A server that tells its connections tells this one too: the clients' count starts after it.
    if (tellsConnections(m_behaviour)) {
        if (!readAccepted(1, QDeadlineTimer(15000)))
            throw std::runtime_error("The FTP test server did not tell the connection it took.");
        // Drops the probe's own connection so that later counts start from zero.
        m_accepted = 0;
    }
    // Closed only after the server has reported the connection, so that report cannot be counted
    // as a client's.
    probe.abort();
}

bool FtpTestServer::waitForConnections(int count, int ms)
{
    if (!tellsConnections(m_behaviour))
        throw std::logic_error("Only the silent and the mute FTP test servers tell connections.");
    return readAccepted(count, QDeadlineTimer(ms));
}

// First drains every complete line already buffered, counting the ACCEPTED ones and dropping the
// rest. m_accepted is kept between calls, so count is a total since the constructor's reset. It
// then blocks for more output until the total is reached, the deadline passes or the process
// stops.
bool FtpTestServer::readAccepted(int count, const QDeadlineTimer &deadline)
{
    for (;;) {
        while (m_process->canReadLine()) {
            if (m_process->readLine().trimmed() == "ACCEPTED")
                ++m_accepted;
        }
        if (m_accepted >= count)
            return true;
        if (deadline.hasExpired() || m_process->state() != QProcess::Running)
            return false;
        m_process->waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    }
}

FtpTestServer::~FtpTestServer()
{
    // Nothing to stop when the process never started or has already ended.
    if (m_process->state() == QProcess::NotRunning)
        return;
    m_process->closeWriteChannel(); // the script leaves when its input closes
    // Up to 3 s for a clean exit, then a kill and up to 3 s more to collect the process.
    if (!m_process->waitForFinished(3000)) {
        m_process->kill();
        m_process->waitForFinished(3000);
    }
}

QString FtpTestServer::root() const
{
    return m_root.path();
}

QString FtpTestServer::path(const QString &relative) const
{
    return QDir(m_root.path()).filePath(relative);
}

// Unlike file, this throws when mkpath fails.
QString FtpTestServer::folder(const QString &relative) const
{
    const QString full = path(relative);
    if (!QDir().mkpath(full))
        throw std::runtime_error("Cannot create test folder " + full.toStdString());
    return full;
}

QString FtpTestServer::file(const QString &relative, const QByteArray &contents) const
{
    const QString full = path(relative);
    // A failure to create the parent folders shows up as the open below failing.
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(contents) != contents.size())
        throw std::runtime_error("Cannot write test file " + full.toStdString());
    return full;
}

// Binding port 0 lets the system pick a free loopback port; once the server closes, the port is
// only known to be free at that moment.
quint16 FtpTestServer::closedPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("Cannot find a free loopback port.");
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace quorin::test
