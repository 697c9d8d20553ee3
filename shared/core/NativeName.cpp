/*
 * Converts file-name bytes to QString and back so that no byte is lost. decode keeps every valid
 * UTF-8 sequence and turns each other byte into an escape unit. encode and appendEncoded write
 * UTF-8 for the runs between escapes and the original byte for each escape. Both take a fast path
 * when there is nothing to escape.
 */
#include "core/NativeName.h"

#include <QStringEncoder>

#include <algorithm>

namespace quorin::NativeName {

namespace {

constexpr char16_t EscapeBase = 0xDC00; // bytes 0x80..0xFF become U+DC80..U+DCFF

bool isEscape(char16_t unit)
{
    return unit >= EscapeBase + 0x80 && unit <= EscapeBase + 0xFF;
}

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

int validUtf8Length(QByteArrayView bytes, qsizetype i)
{
    const auto at = [&](qsizetype k) {
        return static_cast<unsigned char>(bytes[k]);
    };
    const unsigned char b0 = at(i);
    int length = 0;
    unsigned char min1 = 0x80, max1 = 0xbf;
    // Lead bytes 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms.
    if (b0 >= 0xc2 && b0 <= 0xdf) {
        length = 2;
    } else if (b0 >= 0xe0 && b0 <= 0xef) {
        length = 3;
        if (b0 == 0xe0)
            min1 = 0xa0; // overlong
        if (b0 == 0xed)
            max1 = 0x9f; // surrogates
    } else if (b0 >= 0xf0 && b0 <= 0xf4) {
        length = 4;
        if (b0 == 0xf0)
            min1 = 0x90; // overlong
        if (b0 == 0xf4)
            max1 = 0x8f; // beyond U+10FFFF
    } else {
        return 0;
    }
    if (i + length > bytes.size())
        return 0;
    // Only the second byte has a narrowed range; later bytes just need to be continuation bytes
    // 0x80..0xBF.
    if (at(i + 1) < min1 || at(i + 1) > max1)
        return 0;
    for (int k = 2; k < length; ++k) {
        if (at(i + k) < 0x80 || at(i + k) > 0xbf)
            return 0;
    }
    return length;
}

QString decode(QByteArrayView bytes)
{
    // Pure ASCII reads the same as Latin-1 and as UTF-8, so it is copied without scanning for
    // sequences.
    if (isAscii(bytes))
        return QString::fromLatin1(bytes.data(), bytes.size());
    QString out;
    out.reserve(bytes.size());
    qsizetype runStart = 0; // start of the valid run not yet appended
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        if (const int length = validUtf8Length(bytes, i)) {
            i += length;
            continue;
        }
        // An invalid byte ends the pending run: bytes 61 FF 62 give "a", then U+DCFF, then "b"
        // from the final append.
        out.append(QString::fromUtf8(bytes.data() + runStart, i - runStart));
        out.append(QChar(static_cast<char16_t>(EscapeBase + b)));
        runStart = ++i;
    }
    out.append(QString::fromUtf8(bytes.data() + runStart, bytes.size() - runStart));
    return out;
}

bool holdsRawBytes(const QString &name)
{
    return std::any_of(name.begin(), name.end(), [](QChar c) { return isEscape(c.unicode()); });
}

namespace {

// Appends UTF-8 of text that holds no escaped byte. Text with surrogates (a character beyond
// U+FFFF, or one no name decodes to) goes as QString::toUtf8() writes it.
void appendUtf8(QByteArray &out, QStringView text, bool surrogates)
{
    if (surrogates) {
        out.append(text.toUtf8());
        return;
    }
    // A stateless encoder writes into the reserved space. requiredSpace is an upper bound, so the
    // buffer is cut back to what was written.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    const qsizetype start = out.size();
    out.resize(start + encoder.requiredSpace(text.size()));
    char *end = encoder.appendToBuffer(out.data() + start, text);
    out.resize(end - out.constData());
}

} // namespace

void appendEncoded(QByteArray &out, QStringView name)
{
    qsizetype runStart = 0;
    bool surrogates = false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i].unicode();
        if (!isEscape(unit)) {
            // Masking with 0xF800 catches any unit D800..DFFF, pairs and lone surrogates alike,
            // and that sends the run to the toUtf8 path.
            surrogates = surrogates || (unit & 0xF800) == 0xD800;
            continue;
        }
        appendUtf8(out, name.mid(runStart, i - runStart), surrogates);
        out.append(static_cast<char>(unit - EscapeBase));
        runStart = i + 1;
        surrogates = false;
    }
    appendUtf8(out, name.mid(runStart), surrogates);
}

QByteArray encode(const QString &name)
{
    if (!holdsRawBytes(name))
        return name.toUtf8();
    QByteArray out;
    // Three bytes per UTF-16 unit covers the worst case: a BMP character takes at most three
    // bytes, a surrogate pair four bytes for two units.
    out.reserve(name.size() * 3);
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i].unicode();
        if (!isEscape(unit))
            continue;
        out.append(QStringView(name).mid(runStart, i - runStart).toUtf8());
        out.append(static_cast<char>(unit - EscapeBase));
        runStart = i + 1;
    }
    out.append(QStringView(name).mid(runStart).toUtf8());
    return out;
}

} // namespace quorin::NativeName
