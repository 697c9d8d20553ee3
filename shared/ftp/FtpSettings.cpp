/*
 * Checks FtpSettings before any connection is made. parsePort() reads the stored port text.
 * problem() checks host, port, user, password and time limits in that order and returns the first
 * complaint as readable text, or an empty text when every check passes.
 */
#include "ftp/FtpSettings.h"

#include "ftp/FtpRemotePath.h"

namespace quorin {

// An empty text means the default port 21. Texts longer than five characters are refused before
// any conversion, so the value stays at most 99999 and cannot wrap. A sign, a blank or "0x" fails
// the digit check, while "00021" gives 21.
std::optional<quint16> FtpSettings::parsePort(const QString &text)
{
    if (text.isEmpty())
        return quint16(21);
    if (text.size() > 5)
        return std::nullopt;
    unsigned value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + unsigned(c.unicode() - '0');
    }
    // This rejects "0" and the five-digit values above 65535, such as "65536".
    if (value < 1 || value > 65535)
        return std::nullopt;
    return quint16(value);
}

QString FtpSettings::problem() const
{
    if (host.trimmed().isEmpty())
        return QStringLiteral("No FTP server is given.");
    if (FtpRemotePath::hasControlCharacter(host))
        return QStringLiteral("The FTP server name contains a control character.");
    // The port text is quoted in the message unless it holds a control character or is longer than
    // 20 characters; in those cases "..." is shown instead.
    if (!portNumber()) {
        QString shown = port;
        if (FtpRemotePath::hasControlCharacter(shown) || shown.size() > 20)
            shown = QStringLiteral("...");
        return QStringLiteral("The FTP port \"%1\" is not a number from 1 to 65535.").arg(shown);
    }
    if (FtpRemotePath::hasControlCharacter(user))
        return QStringLiteral("The FTP user name contains a control character.");
    // The message names only the fact, never the password's value.
    if (FtpRemotePath::hasControlCharacter(password))
        return QStringLiteral("The FTP password contains a control character.");
    // A zero or negative limit is refused for either time limit.
    if (connectTimeout.count() <= 0 || stallTimeout.count() <= 0)
        return QStringLiteral("The FTP time limits must be above zero.");
    return {};
}

} // namespace quorin
