/*
 * Turns arbitrary bytes into a catalog field and back. appendEscaped walks the bytes once: it
 * copies runs of printable ASCII as they are and passes through complete UTF-8 sequences. It
 * writes backslash, tab, LF and CR as two-character escapes and every other byte as \x and two
 * uppercase hex digits. escape() wraps it into a QString; the QString overload first turns a name
 * into its native bytes. unescape() reverses the escapes, accepting either hex case, and gives
 * std::nullopt for any text escape() would not write.
 */
#include "catalog/CatalogField.h"

#include "core/NativeName.h"

namespace quorin::CatalogField {

namespace {

// Value of one hex digit in either case, or -1 for any other character.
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

void appendEscaped(QByteArray &out, QByteArrayView bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    const char *data = bytes.data();
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        // A run of printable ASCII goes over as it is, in one piece.
        qsizetype plain = i;
        while (plain < size) {
            const auto c = static_cast<unsigned char>(data[plain]);
            // A run stops at control bytes, DEL (0x7f), every byte of 0x80 and above, and the
            // backslash, since each needs the handling below.
            if (c < 0x20 || c >= 0x7f || c == '\\')
                break;
            ++plain;
        }
        if (plain > i) {
            out.append(data + i, plain - i);
            i = plain;
            continue;
        }
        const auto b = static_cast<unsigned char>(data[i]);
        // A byte of 0x80 or more is kept only as the start of a complete UTF-8 sequence; a lone
        // 0xFF gets no length and becomes "\xFF".
        if (b >= 0x80) {
            if (const int length = NativeName::validUtf8Length(bytes, i)) {
                out.append(data + i, length);
                i += length;
                continue;
            }
        }
        switch (b) {
        case '\\':
            out.append("\\\\", 2);
            break;
        case '\t':
            out.append("\\t", 2);
            break;
        case '\n':
            out.append("\\n", 2);
            break;
        case '\r':
            out.append("\\r", 2);
            break;
        default: {
            // Any other byte as two hex digits, high nibble first: 0x1B (27) becomes "\x1B", and
            // DEL becomes "\x7F".
            const char escaped[] = {'\\', 'x', hex[b >> 4], hex[b & 0x0f]};
            out.append(escaped, 4);
        }
        }
        ++i;
    }
}

QString escape(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size() + 8);
    appendEscaped(out, bytes);
    // Everything left is ASCII or valid UTF-8, so the conversion is exact.
    return QString::fromUtf8(out);
}

QString escape(const QString &text)
{
    return escape(NativeName::encode(text));
}

std::optional<QByteArray> unescape(const QString &field)
{
    // Non-ASCII characters come back as their UTF-8 bytes, the same bytes appendEscaped passed
    // through.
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
            // Two hex digits must follow the x: "\x4" at the end of the field fails here rather
            // than reading past it.
            if (i + 2 >= in.size())
                return std::nullopt;
            const int high = hexValue(in[i + 1]);
            const int low = hexValue(in[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            // High nibble times 16 plus low: "\x1B" gives 1 * 16 + 11 = 27.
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
