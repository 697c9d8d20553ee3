#include "catalog/CatalogField.h"

namespace quorin::CatalogField {

namespace {

// Length of the valid UTF-8 sequence that starts at bytes[i], or 0 when it is not valid
// (cut off, overlong, a surrogate or beyond U+10FFFF).
int validUtf8Length(const QByteArray &bytes, qsizetype i)
{
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char b0 = at(i);
    int length = 0;
    unsigned char min1 = 0x80, max1 = 0xbf;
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
    if (at(i + 1) < min1 || at(i + 1) > max1)
        return 0;
    for (int k = 2; k < length; ++k) {
        if (at(i + k) < 0x80 || at(i + k) > 0xbf)
            return 0;
    }
    return length;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

QString escape(const QByteArray &bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size() + 8);
    for (qsizetype i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b >= 0x80) {
            if (const int length = validUtf8Length(bytes, i)) {
                out.append(bytes.constData() + i, length);
                i += length;
                continue;
            }
        }
        switch (b) {
        case '\\': out.append("\\\\"); break;
        case '\t': out.append("\\t"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        default:
            if (b < 0x20 || b == 0x7f || b >= 0x80) {
                out.append("\\x");
                out.append(hex[b >> 4]);
                out.append(hex[b & 0x0f]);
            } else {
                out.append(char(b));
            }
        }
        ++i;
    }
    // Everything left is ASCII or valid UTF-8, so the conversion is exact.
    return QString::fromUtf8(out);
}

std::optional<QByteArray> unescape(const QString &field)
{
    const QByteArray in = field.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '\t' || c == '\n' || c == '\r')
            return std::nullopt;
        if (c != '\\') {
            out.append(c);
            continue;
        }
        if (++i >= in.size())
            return std::nullopt;
        switch (in[i]) {
        case '\\': out.append('\\'); break;
        case 't': out.append('\t'); break;
        case 'n': out.append('\n'); break;
        case 'r': out.append('\r'); break;
        case 'x': {
            if (i + 2 >= in.size())
                return std::nullopt;
            const int high = hexValue(in[i + 1]);
            const int low = hexValue(in[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            out.append(char(high * 16 + low));
            i += 2;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return out;
}

} // namespace quorin::CatalogField
