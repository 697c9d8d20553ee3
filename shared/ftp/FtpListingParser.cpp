/*
 * Turns raw folder listings into FtpEntry values. parse() splits the bytes into lines, drops a
 * trailing carriage return and empty lines, decodes each line as UTF-8 and hands it to the MLSD
 * reader or the LIST reader, as the format says. The LIST reader tries the Unix pattern first and
 * falls back to the DOS pattern, so a line that matches neither is dropped. Each reader returns
 * nothing for lines it cannot use, for "." and "..", and for item kinds other than file, folder or
 * link. The `today` date is used only by the Unix reader, to place dates that carry no year.
 */
#include "ftp/FtpListingParser.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTime>

namespace quorin {

namespace {

// True only for the exact names "." and ".."; names such as "..x" or " ." stay entries.
bool isDotEntry(const QString &name)
{
    return name == QLatin1String(".") || name == QLatin1String("..");
}

// Maps a three-letter English month name in any letter case to 1 to 12 ("Dec" is found at index 11
// and gives 12). An unknown name gives indexOf's -1 plus one, so 0, and the Unix reader drops such
// a line.
int monthNumber(const QString &name)
{
    static const QStringList months = {
        QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"), QStringLiteral("apr"),
        QStringLiteral("may"), QStringLiteral("jun"), QStringLiteral("jul"), QStringLiteral("aug"),
        QStringLiteral("sep"), QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dec")};
    return int(months.indexOf(name.toLower())) + 1;
}

} // namespace

QList<FtpEntry> FtpListingParser::parse(const QByteArray &listing, Format format, QDate today)
{
    QList<FtpEntry> entries;
    // Splitting on '\n' and then chopping one '\r' accepts both CRLF and bare LF listings. A
    // listing without a final line break still yields its last line, and the empty pieces between
    // breaks are skipped.
    for (QByteArray raw : listing.split('\n')) {
        if (raw.endsWith('\r'))
            raw.chop(1);
        if (raw.isEmpty())
            continue;
        const QString line = QString::fromUtf8(raw);
        const std::optional<FtpEntry> entry =
            format == Format::Mlsd ? parseMlsdLine(line) : parseListLine(line, today);
        if (entry)
            entries << *entry;
    }
    return entries;
}

// For "type=file;size=5; readme.txt" the name is "readme.txt", the kind is File and the size is 5.
// Fact keys are compared without regard to letter case.
std::optional<FtpEntry> FtpListingParser::parseMlsdLine(const QString &line)
{
    // Facts end at the first "; " (a ";" and one blank); the name is everything after it.
    const qsizetype split = line.indexOf(QLatin1String("; "));
    if (split < 0)
        return std::nullopt;
    FtpEntry entry;
    // The name starts right after the single blank, so its own leading blanks are kept: "type=dir;
    // lead" gives the name " lead".
    entry.name = line.mid(split + 2);
    if (entry.name.isEmpty() || isDotEntry(entry.name))
        return std::nullopt;

    QString type;
    // Skipping empty parts tolerates doubled or trailing ";" between the facts.
    const QStringList facts = line.left(split).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &fact : facts) {
        const qsizetype eq = fact.indexOf(QLatin1Char('='));
        // A fact without "=", or with "=" as its first character (an empty key), is ignored.
        if (eq <= 0)
            continue;
        const QString key = fact.left(eq).toLower();
        const QString value = fact.mid(eq + 1);
        if (key == QLatin1String("type")) {
            type = value.toLower();
        } else if (key == QLatin1String("size") ||
                   (key == QLatin1String("sizd") && entry.size == 0)) {
            bool ok = false;
            const qint64 size = value.toLongLong(&ok);
            if (ok && size >= 0)
                entry.size = size;
        } else if (key == QLatin1String("modify")) {
            // Only the first 14 characters are read, so fractional seconds after them are dropped.
            // The time is then marked as UTC, which is how the MLSD time facts are given, and is
            // not converted.
            QDateTime time =
                QDateTime::fromString(value.left(14), QStringLiteral("yyyyMMddHHmmss"));
            if (time.isValid()) {
                time.setTimeSpec(Qt::UTC);
                entry.modified = time;
            }
        }
    }
    // "cdir" and "pdir" name the listed folder itself and its parent, so they are left out like
    // "." and "..".
    if (type == QLatin1String("cdir") || type == QLatin1String("pdir"))
        return std::nullopt;
    if (type == QLatin1String("dir"))
        entry.kind = FtpEntry::Kind::Folder;
    else if (type.startsWith(QLatin1String("os.unix=symlink")) ||
             type.startsWith(QLatin1String("os.unix=slink")))
        entry.kind = FtpEntry::Kind::Link;
    else if (type == QLatin1String("file") || type.isEmpty())
        entry.kind = FtpEntry::Kind::File;
    else
        return std::nullopt; // devices, sockets and the like are nothing to pick
    // A folder's size fact is discarded, so folders report 0, as they do in both LIST readers.
    if (entry.kind == FtpEntry::Kind::Folder)
        entry.size = 0;
    return entry;
}

// The Unix form is tried first; only a line it rejects is tried as DOS, and a line that fails both
// gives nothing.
std::optional<FtpEntry> FtpListingParser::parseListLine(const QString &line, QDate today)
{
    if (auto entry = parseUnixLine(line, today))
        return entry;
    return parseDosLine(line);
}

// The lazy {1,3}? takes as few owner columns as it can, so the size is the first number that is
// followed by a month name. For "-rw-r--r-- 1 ann staff 5 Jan 3 09:05 readme.txt", one column and
// then two fail because "ann" and "staff" are not digits; with three columns the size is 5. After
// the permissions the pattern allows one '+', '@' or '.'. Exactly one blank comes before the name,
// so any further leading blanks belong to the name.
std::optional<FtpEntry> FtpListingParser::parseUnixLine(const QString &line, QDate today)
{
    // type+permissions, then owner columns (count varies by server), size, month, day,
    // time or year, one blank, the name.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^([-dlbcpsD])[-rwxsStTlL]{9}[+@.]?\s+(?:\S+\s+){1,3}?(\d+)\s+([A-Za-z]{3})\s+(\d{1,2})\s+(\d{1,2}:\d{2}|\d{4}) (.+)$)"));
    const QRegularExpressionMatch m = pattern.match(line);
    if (!m.hasMatch())
        return std::nullopt;
    // A three-letter word that is not a month makes the whole line unreadable.
    const int month = monthNumber(m.captured(3));
    if (month == 0)
        return std::nullopt;

    FtpEntry entry;
    entry.name = m.captured(6);
    const QChar type = m.captured(1).at(0);
    if (type == QLatin1Char('d')) {
        entry.kind = FtpEntry::Kind::Folder;
    } else if (type == QLatin1Char('l')) {
        entry.kind = FtpEntry::Kind::Link;
        // For a link the " -> target" part is cut off, at the first " -> " found after the name's
        // first character.
        const qsizetype arrow = entry.name.indexOf(QLatin1String(" -> "));
        if (arrow > 0)
            entry.name.truncate(arrow);
    } else if (type != QLatin1Char('-')) {
        return std::nullopt;
    }
    if (entry.name.isEmpty() || isDotEntry(entry.name))
        return std::nullopt;
    // A digit string too large for qint64 makes toLongLong return 0.
    entry.size = entry.kind == FtpEntry::Kind::Folder ? 0 : m.captured(2).toLongLong();

    const int day = m.captured(4).toInt();
    const QString timeOrYear = m.captured(5);
    if (timeOrYear.contains(QLatin1Char(':'))) {
        // No year: the date lies within the last six months, so a date after today is last year's.
        QDate date(today.year(), month, day);
        // A date up to one day after today still counts as this year, which allows for a server
        // clock that runs a little ahead. With today in March of some year, "Dec 14" lands in
        // December of the year before. "Feb 29" in a year that is not a leap year is invalid, and
        // the time is then left unset.
        if (date.isValid() && date > today.addDays(1))
            date = QDate(today.year() - 1, month, day);
        // Padding turns "9:05" into "09:05" so the two-digit HH:mm format accepts it. The result
        // is a local time, unlike the UTC time of MLSD.
        const QTime time = QTime::fromString(timeOrYear.rightJustified(5, QLatin1Char('0')),
                                             QStringLiteral("HH:mm"));
        if (date.isValid() && time.isValid())
            entry.modified = QDateTime(date, time);
    } else {
        // A line that gives a year carries no time of day, so the entry gets midnight of that
        // date.
        const QDate date(timeOrYear.toInt(), month, day);
        if (date.isValid())
            entry.modified = QDateTime(date, QTime(0, 0));
    }
    return entry;
}

// Reads "MM-DD-YY  hh:mmAM  <DIR>|size  name". The month comes before the day, the year has two or
// four digits, and the AM/PM mark is optional, so 24-hour times are read too.
std::optional<FtpEntry> FtpListingParser::parseDosLine(const QString &line)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{2})-(\d{2})-(\d{2}|\d{4})\s+(\d{1,2}):(\d{2})\s*([AaPp][Mm])?\s+(<DIR>|\d+)\s+(.+)$)"));
    const QRegularExpressionMatch m = pattern.match(line);
    if (!m.hasMatch())
        return std::nullopt;
    FtpEntry entry;
    entry.name = m.captured(8);
    if (isDotEntry(entry.name))
        return std::nullopt;
    if (m.captured(7).compare(QLatin1String("<DIR>"), Qt::CaseInsensitive) == 0) {
        entry.kind = FtpEntry::Kind::Folder;
    } else {
        entry.size = m.captured(7).toLongLong();
    }
    int year = m.captured(3).toInt();
    // Two-digit years 00 to 69 become 2000 to 2069 and 70 to 99 become 1970 to 1999, so "26" gives
    // 2026 and "95" gives 1995.
    if (m.captured(3).size() == 2)
        year += year < 70 ? 2000 : 1900;
    int hour = m.captured(4).toInt();
    const QString ampm = m.captured(6).toUpper();
    // "05:30PM" becomes 17:30 and "12:05AM" becomes 00:05, while "12:05PM" stays 12:05. Without a
    // mark the hour is used as given.
    if (ampm == QLatin1String("PM") && hour < 12)
        hour += 12;
    else if (ampm == QLatin1String("AM") && hour == 12)
        hour = 0;
    const QDate date(year, m.captured(1).toInt(), m.captured(2).toInt());
    const QTime time(hour, m.captured(5).toInt());
    // An impossible date or time, such as month 13 or hour 25, leaves `modified` invalid, but the
    // entry is still returned.
    if (date.isValid() && time.isValid())
        entry.modified = QDateTime(date, time);
    return entry;
}

} // namespace quorin
