#pragma once
// A real FTP server for one test: /usr/bin/python3 runs ftp_test_server.py (pyftpdlib) on
// 127.0.0.1 with a free port, one account and a fresh temporary root folder. The
// constructor returns once the server accepts connections; the destructor stops it.
// Besides a normal server it can play a few faulty ones, so clients can be tested
// against servers that drop bytes, lack MLSD or stop answering.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace quorin::test {

class FtpTestServer
{
public:
    enum class Behaviour {
        Normal,
        NoMlsd,          // the server only lists with LIST
        TruncateUploads, // every stored file loses its last byte after the upload
        StallDownloads,  // a download stops sending after its first 64 KiB
        Silent,          // accepts connections and never answers
        MuteAfterLogin,  // greets and accepts the login, then never answers again
        LoginFolder,     // the login puts the user in "/home/<user>" (what PWD then says)
    };

    explicit FtpTestServer(Behaviour behaviour = Behaviour::Normal,
                           const QString &user = QStringLiteral("quorin"),
                           const QString &password = QStringLiteral("Pw-7#q%@:/x"));
    ~FtpTestServer();
    FtpTestServer(const FtpTestServer &) = delete;
    FtpTestServer &operator=(const FtpTestServer &) = delete;

    QString host() const { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return m_port; }
    QString portText() const { return QString::number(m_port); }
    QString user() const { return m_user; }
    QString password() const { return m_password; }

    // The server's root folder on the local disk (the account's home).
    QString root() const;
    // Absolute local path of a path relative to the server's root.
    QString path(const QString &relative) const;
    // Makes a folder below the root and returns its local path.
    QString folder(const QString &relative) const;
    // Writes a file below the root and returns its local path.
    QString file(const QString &relative, const QByteArray &contents) const;

    // A loopback port on which nothing listens at the moment of the call.
    static quint16 closedPort();

    // Waits up to ms until a Silent or MuteAfterLogin server has taken `count` connections
    // from clients since it started (the constructor's own check not counted); false when it
    // has not by then. Other servers do not tell their connections: calling it throws.
    bool waitForConnections(int count, int ms = 30000);

private:
    // Reads the server's "ACCEPTED" lines until it has told `count` connections in all.
    bool readAccepted(int count, const QDeadlineTimer &deadline);

    Behaviour m_behaviour;
    int m_accepted = 0;
    QTemporaryDir m_root;
    QString m_user;
    QString m_password;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
};

} // namespace quorin::test
