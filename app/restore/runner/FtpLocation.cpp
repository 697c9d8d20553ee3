#include "restore/runner/FtpLocation.h"

#include "ftp/FtpRemotePath.h"

#include <QStringList>

namespace quorin::restore {

namespace {

constexpr qsizetype FieldCount = 6;

} // namespace

bool FtpLocation::isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !FtpRemotePath::hasControlCharacter(name);
}

std::optional<FtpLocation> FtpLocation::parse(const QString &text, QString *problem)
{
    const QStringList fields = text.split(QLatin1Char('|'));
    if (fields.size() != FieldCount) {
        *problem = QStringLiteral("The FTP location of the backup set has %1 fields instead of %2.")
                       .arg(fields.size())
                       .arg(FieldCount);
        return std::nullopt;
    }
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
