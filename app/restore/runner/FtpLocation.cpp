/*
 * Splits a catalog's "|"-joined FTP location into six fields, where only the password may contain
 * "|". It then rejects the location unless the file name is plain, the port parses and the host is
 * not empty. settings copies the connection fields into FtpSettings.
 */
#include "restore/runner/FtpLocation.h"

#include "ftp/FtpRemotePath.h"

#include <QStringList>

namespace quorin::restore {

namespace {

constexpr qsizetype FieldCount = 6;

} // namespace

// Rejects any name that could point outside a folder: empty, ".", "..", any slash or backslash, or
// a control character.
bool FtpLocation::isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !FtpRemotePath::hasControlCharacter(name);
}

std::optional<FtpLocation> FtpLocation::parse(const QString &text, QString *problem)
{
    // No field but the password holds "|": the password is everything between the fourth "|"
    // and the last one.
    QStringList fields;
    qsizetype from = 0;
    // Takes exactly the first four fields. For "a.zip|h|21|u|p|q|/d/", this gives a.zip, h, 21 and
    // u, and from is left at "p|q|/d/".
    for (int i = 0; i < FieldCount - 2; ++i) {
        const qsizetype bar = text.indexOf(QLatin1Char('|'), from);
        if (bar < 0)
            break;
        fields << text.mid(from, bar - from);
        from = bar + 1;
    }
    const qsizetype last = text.lastIndexOf(QLatin1Char('|'));
    // With four bars or fewer, no bar lies after the fourth field (last < from). The count in the
    // message comes from all bars, so "a|b|c" reports 3.
    if (fields.size() != FieldCount - 2 || last < from) {
        *problem = QStringLiteral("The FTP location of the backup set has %1 fields instead of %2.")
                       .arg(text.count(QLatin1Char('|')) + 1)
                       .arg(FieldCount);
        return std::nullopt;
    }
    // In the example, the last bar splits "p|q|/d/" into the password "p|q" and the folder "/d/".
    fields << text.mid(from, last - from) << text.mid(last + 1);
    // Only host and port are trimmed; the file name, user, password and folder keep their spaces.
    FtpLocation location{fields[0], fields[1].trimmed(), fields[2].trimmed(),
                         fields[3], fields[4],           fields[5]};
    if (!isPlainFileName(location.fileName)) {
        *problem =
            QStringLiteral("The FTP location of the backup set names no plain file (\"%1\").")
                .arg(location.fileName);
        return std::nullopt;
    }
    if (!FtpSettings::parsePort(location.port)) {
        *problem =
            QStringLiteral("The FTP location of the backup set has the port \"%1\", which is "
                           "no number from 1 to 65535.")
                .arg(location.port);
        return std::nullopt;
    }
    // This runs after trimming, so a host of only spaces is rejected too.
    if (location.host.isEmpty()) {
        *problem = QStringLiteral("The FTP location of the backup set names no server.");
        return std::nullopt;
    }
    return location;
}

FtpSettings FtpLocation::settings() const
{
    FtpSettings settings;
    settings.host = host;
    settings.port = port;
    settings.user = user;
    settings.password = password;
    return settings;
}

} // namespace quorin::restore
