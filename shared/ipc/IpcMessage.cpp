/*
 * Builds the "|"-separated texts that travel between the programs and takes them apart again.
 * compose and text write the word and its fields; splitAll, splitFirst and wholeWord are each
 * receiver's reading. field and number read by the main window's index, and leadingNumber turns a
 * field's opening digits into a 64-bit value that stops at the limit.
 */
#include "ipc/IpcMessage.h"

#include <limits>

namespace quorin {

namespace {
const QChar Separator = QLatin1Char('|');
const QChar BrokenBar = QChar(0x00A6);
} // namespace

IpcMessage::IpcMessage(QString word, QStringList fields)
    : m_word(std::move(word)), m_fields(std::move(fields))
{}

QString IpcMessage::field(int index) const
{
    if (index == 0)
        return m_word;
    // Valid indexes run from 1 to the field count. With two fields, index 3 reads as empty.
    if (index < 0 || index > m_fields.size())
        return {};
    return m_fields.at(index - 1);
}

qint64 IpcMessage::number(int index) const
{
    return leadingNumber(field(index));
}

QString IpcMessage::text() const
{
    return compose(m_word, m_fields);
}

QString IpcMessage::compose(const QString &word, const QStringList &fields)
{
    QString out = word;
    for (const QString &f : fields) {
        out += Separator;
        QString safe = f;
        // Without this, a field "a|b" would come back from splitAll as two fields.
        safe.replace(Separator, BrokenBar);
        out += safe;
    }
    return out;
}

IpcMessage IpcMessage::splitAll(const QString &text)
{
    // Empty parts keep their place: "a||b" gives fields "" and "b". split always returns at least
    // one part, so takeFirst also works on an empty text.
    QStringList parts = text.split(Separator, Qt::KeepEmptyParts);
    QString word = parts.takeFirst();
    return IpcMessage(std::move(word), std::move(parts));
}

IpcMessage::SchedulerParts IpcMessage::splitFirst(const QString &text)
{
    const qsizetype at = text.indexOf(Separator);
    if (at < 0)
        return {text, {}};
    // "startondemand|Docs|x" gives the word "startondemand" and the rest "Docs|x".
    return {text.left(at), text.mid(at + 1)};
}

std::optional<QString> IpcMessage::wholeWord(const QString &text, const QStringList &known)
{
    for (const QString &w : known) {
        if (text == w)
            return w;
    }
    return std::nullopt;
}

qint64 IpcMessage::leadingNumber(const QString &field)
{
    qsizetype i = 0;
    const bool negative = field.startsWith(QLatin1Char('-'));
    if (negative)
        i = 1;
    // Accumulate as a negative value so that the lowest 64-bit number still fits.
    constexpr qint64 lowest = std::numeric_limits<qint64>::lowest();
    qint64 value = 0;
    bool any = false;
    for (; i < field.size(); ++i) {
        const QChar c = field.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        any = true;
        const int digit = c.unicode() - '0';
        // Stops at the lowest value before value * 10 - digit would pass it.
        if (value < (lowest + digit) / 10) {
            value = lowest;
            break;
        }
        value = value * 10 - digit;
    }
    // Covers "" and a lone "-", which both read 0.
    if (!any)
        return 0;
    if (negative)
        return value;
    // The lowest value has no positive counterpart, so a positive number that reached it reads as
    // the highest value instead.
    return value == lowest ? std::numeric_limits<qint64>::max() : -value;
}

} // namespace quorin
