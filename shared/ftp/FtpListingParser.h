#pragma once
// Reads the folder listings FTP servers send: MLSD lines ("type=dir;size=0;modify=...; name")
// and the two LIST styles, Unix ("drwxr-xr-x 2 ann staff 4096 Dec 14 17:30 name") and DOS
// ("12-14-26  05:30PM  <DIR>  name"). Lines it cannot read (such as "total 12") and the
// entries "." and ".." are left out. Names are UTF-8 and keep their blanks.
//
// Nothing here throws.

#include "ftp/FtpEntry.h"

#include <QByteArray>
#include <QDate>
#include <QList>

#include <optional>

namespace quorin {

class FtpListingParser
{
public:
    enum class Format { Mlsd, List };

    // `today` places Unix dates that carry a time but no year (the last six months).
    static QList<FtpEntry> parse(const QByteArray &listing, Format format,
                                 QDate today = QDate::currentDate());

    static std::optional<FtpEntry> parseMlsdLine(const QString &line);
    static std::optional<FtpEntry> parseListLine(const QString &line,
                                                 QDate today = QDate::currentDate());

private:
    static std::optional<FtpEntry> parseUnixLine(const QString &line, QDate today);
    static std::optional<FtpEntry> parseDosLine(const QString &line);
};

} // namespace quorin
