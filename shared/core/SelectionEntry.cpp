/*
 * Reads and writes one line of a file selection: a path followed by switches, each either a bare
 * flag or a token with a value of fixed width, a mm/dd/yy date or a three-digit day count. parse()
 * strips switches off the end of the line until none is left and marks the entry malformed when a
 * value does not parse; toString() writes them back in one fixed order. The entry's dates and
 * flags then become the date window and attribute value a file is matched against. Beside these
 * sit the built-in exclude list and the mapping between absolute paths and archive entry names.
 */
#include "core/SelectionEntry.h"

#include <QList>

namespace quorin {

namespace {

const QString SubDir = QStringLiteral(" /SUBDIR");
const QString Modified = QStringLiteral(" /MODIFIED");
const QString ReadOnly = QStringLiteral(" /READONLY");
const QString After = QStringLiteral(" /AFTER:");
const QString Before = QStringLiteral(" /BEFORE:");
const QString AccessDay = QStringLiteral(" /ACCESSDAY:");
const QString Exclude = QStringLiteral(" /EXCLUDE");

constexpr int DateWidth = 8;
constexpr int DaysWidth = 3;

// Takes "<token><value of width>" off the end of `text`; returns the value.
std::optional<QString> peelValue(QString &text, const QString &token, int width)
{
    // Token and value must end the text exactly: " /AFTER:01/02/24" is 8 + 8 characters, so the
    // token is looked for 16 characters before the end.
    const qsizetype at = text.size() - width - token.size();
    if (at < 0 || text.mid(at, token.size()) != token)
        return std::nullopt;
    QString value = text.mid(at + token.size());
    text.truncate(at);
    return value;
}

bool peelFlag(QString &text, const QString &token)
{
    if (!text.endsWith(token))
        return false;
    text.chop(token.size());
    return true;
}

} // namespace

std::optional<QDate> SelectionEntry::parseShortDate(const QString &text)
{
    if (text.size() != DateWidth || text[2] != QLatin1Char('/') || text[5] != QLatin1Char('/'))
        return std::nullopt;
    bool okM = false, okD = false, okY = false;
    const int month = text.mid(0, 2).toInt(&okM);
    const int day = text.mid(3, 2).toInt(&okD);
    const int yy = text.mid(6, 2).toInt(&okY);
    // toInt alone would accept a sign or a space, so each place is checked for a digit.
    for (const int i : {0, 1, 3, 4, 6, 7})
        if (!text[i].isDigit())
            return std::nullopt;
    if (!okM || !okD || !okY)
        return std::nullopt;
    // Two-digit years pivot at 30: "12/31/29" is 2029-12-31 and "01/01/30" is 1930-01-01. A day
    // that does not exist, such as 02/30, is refused.
    const QDate date(yy < 30 ? 2000 + yy : 1900 + yy, month, day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString SelectionEntry::formatShortDate(const QDate &date)
{
    // Only the year's last two digits are written, so a date parses back to itself only from 1930
    // to 2029.
    return QStringLiteral("%1/%2/%3")
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.year() % 100, 2, 10, QLatin1Char('0'));
}

SelectionEntry SelectionEntry::parse(const QString &line)
{
    SelectionEntry entry;
    QString rest = line;
    // Peel until no known token is left at the end; the order of the switches in the
    // line does not matter to the reader.
    for (bool peeled = true; peeled;) {
        // Switches peel from the end, so when one appears twice the copy nearer the path is peeled
        // last and its value is the one kept.
        peeled = false;
        if (peelFlag(rest, Exclude)) {
            entry.exclude = true;
            peeled = true;
        }
        if (peelFlag(rest, SubDir)) {
            entry.subdirectories = true;
            peeled = true;
        }
        if (peelFlag(rest, Modified)) {
            entry.modifiedOnly = true;
            peeled = true;
        }
        if (peelFlag(rest, ReadOnly)) {
            entry.readOnlyOnly = true;
            peeled = true;
        }
        if (const auto v = peelValue(rest, After, DateWidth)) {
            entry.after = parseShortDate(*v);
            entry.m_malformed |= !entry.after;
            peeled = true;
        }
        if (const auto v = peelValue(rest, Before, DateWidth)) {
            entry.before = parseShortDate(*v);
            entry.m_malformed |= !entry.before;
            peeled = true;
        }
        if (const auto v = peelValue(rest, AccessDay, DaysWidth)) {
            bool ok = false;
            const int days = v->toInt(&ok);
            // toInt would accept "+7" or " 7"; all three characters must be digits, as in "007".
            ok = ok && v->at(0).isDigit() && v->at(1).isDigit() && v->at(2).isDigit();
            if (ok)
                entry.accessDays = days;
            entry.m_malformed |= !ok;
            peeled = true;
        }
    }
    // A switch that was not peeled (a date of the wrong width, say) leaves " /AFTER:" etc. in the
    // path.
    for (const QString &token : {After, Before, AccessDay})
        if (rest.contains(token))
            entry.m_malformed = true;
    // Spaces between the path and its switches are trimmed off the path.
    entry.path = rest.trimmed();
    return entry;
}

QString SelectionEntry::toString() const
{
    QString text = path;
    // An excluded entry is written with its path and /EXCLUDE alone; its other switches are
    // dropped.
    if (exclude)
        return text + Exclude;
    if (subdirectories)
        text += SubDir;
    if (modifiedOnly)
        text += Modified;
    if (readOnlyOnly)
        text += ReadOnly;
    if (after)
        text += After + formatShortDate(*after);
    if (before)
        text += Before + formatShortDate(*before);
    // An after date takes precedence over a day count, as in minimumDate, so the count is written
    // only without one; 7 is written as "007".
    if (accessDays && !after)
        text += AccessDay + QStringLiteral("%1").arg(*accessDays, 3, 10, QLatin1Char('0'));
    return text;
}

int SelectionEntry::requiredAttributes() const
{
    // The two flags add independently: modifiedOnly gives 32, readOnlyOnly 1, both 33.
    return (modifiedOnly ? 32 : 0) + (readOnlyOnly ? 1 : 0);
}

QDateTime SelectionEntry::minimumDate(const QDateTime &now) const
{
    if (after)
        return QDateTime(after->addDays(-1), QTime(0, 0));
    // A day count reaches one extra day back: 7 gives now minus 8 days.
    if (accessDays)
        return now.addDays(-*accessDays - 1);
    return QDateTime(QDate(1980, 1, 1), QTime(0, 0));
}

QDateTime SelectionEntry::maximumDate() const
{
    // The window closes at midnight after the before date: before 03/10/24 gives 2024-03-11 00:00.
    if (before)
        return QDateTime(before->addDays(1), QTime(0, 0));
    return QDateTime(QDate(9999, 12, 31), QTime(0, 0));
}

const QList<cGlobalExclude> &AutoExcludes()
{
    // Built once on first call; the three wildcard patterns carry an empty description.
    static const QList<cGlobalExclude> list = {
        {QStringLiteral("/swap.img"), QStringLiteral("Power management")},
        {QStringLiteral("/swapfile"), QStringLiteral("Memory page file")},
        {QStringLiteral("*.??$"), QString()},
        {QStringLiteral("*.??~"), QString()},
        {QStringLiteral("*.~*"), QString()},
    };
    return list;
}

namespace ArchiveEntryName {

QString fromPath(const QString &absolutePath)
{
    qsizetype start = 0;
    // Every leading slash is dropped: "//home/a" becomes "home/a", and toPath gives back
    // "/home/a".
    while (start < absolutePath.size() && absolutePath[start] == QLatin1Char('/'))
        ++start;
    return absolutePath.mid(start);
}

QString toPath(const QString &entryName)
{
    return QLatin1Char('/') + entryName;
}

} // namespace ArchiveEntryName

} // namespace quorin
