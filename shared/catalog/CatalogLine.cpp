/*
 * Builds, writes and reads catalog lines. toText formats through QString and QDateTime. appendText
 * writes the same bytes straight into a buffer with appendEscaped, appendNumber and
 * appendLocalDate, for the engine's per-file writes. parse splits a line into exactly five fields
 * and unescapes the first two. It checks the numbers and reads the date with its written offset
 * (momentOf); parseDate then converts that moment to local time.
 */
#include "catalog/CatalogLine.h"
#include "core/LocalTime.h"
#include "core/NativeName.h"

#include "catalog/CatalogField.h"

#include <QFile>
#include <QStringList>

namespace quorin {

CatalogLine CatalogLine::make(const QString &stamp, const QString &path, std::uint64_t size,
                              std::int32_t attributes, const QDateTime &fileDate)
{
    return make(stamp, NativeName::encode(path), size, attributes, fileDate);
}

CatalogLine CatalogLine::make(const QString &stamp, const QByteArray &nativePath,
                              std::uint64_t size, std::int32_t attributes,
                              const QDateTime &fileDate)
{
    return CatalogLine{stamp, nativePath, size, attributes, fileDate};
}

QString CatalogLine::path() const
{
    return NativeName::decode(nativePath);
}

QString CatalogLine::formatDate(const QDateTime &date)
{
    if (!date.isValid())
        return {};
    if (date.timeSpec() == Qt::LocalTime) {
        // Straight from the C library: QDateTime takes many times as long for this form, and
        // the engine writes it for every file.
        const qint64 ms = date.toMSecsSinceEpoch();
        // Floor division to whole seconds: ms / 1000 truncates toward zero, so a negative ms with
        // a remainder steps one further back, e.g. -1500 ms gives -1 - 1 = -2 s.
        const QString text = LocalTime::isoText(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
        // An empty text from the C library falls through to the QDateTime form below.
        if (!text.isEmpty())
            return text;
    }
    // Whole seconds, with the offset that was in force at that moment.
    const QDateTime seconds = date.addMSecs(-date.time().msec());
    return seconds.toOffsetFromUtc(seconds.offsetFromUtc()).toString(Qt::ISODate);
}

void CatalogLine::appendLocalDate(QByteArray &out, std::int64_t ms)
{
    char text[LocalTime::IsoTextRoom];
    // Same floor to seconds as formatDate; a length of 0 from the C library falls back to
    // formatDate.
    if (const int length = LocalTime::isoTextTo(text, ms / 1000 - (ms % 1000 < 0 ? 1 : 0))) {
        out.append(text, length);
        return;
    }
    out.append(formatDate(QDateTime::fromMSecsSinceEpoch(ms)).toUtf8());
}

namespace {

// Digits are written from the end of the buffer backwards, e.g. 407 puts 7, 0, 4 right to left.
// Twenty digits of the largest uint64 fit in 24, and the do-while writes "0" for zero.
void appendNumber(QByteArray &out, std::uint64_t value)
{
    char digits[24];
    char *end = digits + sizeof digits;
    char *p = end;
    do {
        *--p = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    out.append(p, end - p);
}

// The moment of a date field at the offset it was written with: no look-up of the local zone,
// which the C library makes afresh for each conversion to local time.
std::optional<QDateTime> momentOf(const QString &text)
{
    // An empty date field is accepted as an invalid QDateTime, the same value formatDate writes as
    // empty text, so such a line reads back.
    if (text.isEmpty())
        return QDateTime();
    const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace

std::optional<QDateTime> CatalogLine::parseDate(const QString &text)
{
    const std::optional<QDateTime> date = momentOf(text);
    // Failure and the empty date pass through; only a real moment is converted to local time.
    if (!date || !date->isValid())
        return date;
    return date->toLocalTime();
}

QString CatalogLine::toText() const
{
    const QString &sep = CatalogField::Separator;
    return CatalogField::escape(stamp) + sep + CatalogField::escape(nativePath) + sep +
           QString::number(size) + sep + QString::number(attributes) + sep + formatDate(fileDate);
}

void CatalogLine::appendText(QByteArray &out, QByteArrayView stamp, QByteArrayView nativePath,
                             std::uint64_t size, std::int32_t attributes, std::int64_t fileDateMs)
{
    CatalogField::appendEscaped(out, stamp);
    out.append('\t');
    CatalogField::appendEscaped(out, nativePath);
    out.append('\t');
    appendNumber(out, size);
    out.append('\t');
    // Negative attributes are written as "-" and their magnitude; widening to 64 bits before
    // negating keeps the minimum int32 from overflowing.
    if (attributes < 0) {
        out.append('-');
        appendNumber(out, static_cast<std::uint64_t>(-static_cast<std::int64_t>(attributes)));
    } else {
        appendNumber(out, static_cast<std::uint64_t>(attributes));
    }
    out.append('\t');
    appendLocalDate(out, fileDateMs);
}

std::optional<CatalogLine> CatalogLine::parse(const QString &text)
{
    // Exactly five fields: escaped fields never hold a raw tab, so any other count means the text
    // is not a catalog line.
    const QStringList fields = text.split(CatalogField::Separator);
    if (fields.size() != 5)
        return std::nullopt;
    const auto stamp = CatalogField::unescape(fields[0]);
    const auto path = CatalogField::unescape(fields[1]);
    bool sizeOk = false;
    bool attributesOk = false;
    const std::uint64_t size = fields[2].toULongLong(&sizeOk);
    const std::int32_t attributes = fields[3].toInt(&attributesOk);
    const auto date = momentOf(fields[4]);
    if (!stamp || !path || !sizeOk || !attributesOk || !date)
        return std::nullopt;
    // The stamp's bytes are decoded as UTF-8 into text; the path stays as native bytes.
    return CatalogLine{QString::fromUtf8(*stamp), *path, size, attributes, *date};
}

} // namespace quorin
