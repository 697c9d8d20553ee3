#pragma once
// Where and as whom to connect, as a job or the FTP folder browser holds it. The port is
// the text the job stores; problem() says in words what makes the settings unusable.
//
// Nothing here throws: problem() names what makes the settings unusable.

#include <QString>

#include <chrono>
#include <optional>

namespace quorin {

struct FtpSettings
{
    QString host;
    QString port;     // digits, 1 to 65535; empty means 21
    QString user;     // empty: anonymous login, and the password is not used
    QString password; // handed to the FTP library only, never put into a text

    // Time allowed to reach the server and log in.
    std::chrono::milliseconds connectTimeout{30000};
    // Time a transfer or an awaited server answer may stand still before it fails.
    // Counted in whole seconds (at least one) by the FTP library.
    std::chrono::milliseconds stallTimeout{60000};

    static std::optional<quint16> parsePort(const QString &text);

    // The port number to use, or nothing when the port text is not valid.
    std::optional<quint16> portNumber() const { return parsePort(port); }
    // Empty when the settings can be used; otherwise why not (without the password).
    QString problem() const;
};

} // namespace quorin
