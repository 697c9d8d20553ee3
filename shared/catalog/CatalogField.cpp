#include "catalog/CatalogField.h"

#include "core/NativeName.h"

namespace quorin::CatalogField {

namespace {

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
            if (const int length = NativeName::validUtf8Length(bytes, i)) {
                out.append(bytes.constData() + i, length);
                i += length;
                continue;
            }
        }
        switch (b) {
        case '\\':
            out.append("\\\\");
            break;
        case '\t':
            out.append("\\t");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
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

QString escape(const QString &text)
{
    return escape(NativeName::encode(text));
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
        case '\\':
            out.append('\\');
            break;
        case 't':
            out.append('\t');
            break;
        case 'n':
            out.append('\n');
            break;
        case 'r':
            out.append('\r');
            break;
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
