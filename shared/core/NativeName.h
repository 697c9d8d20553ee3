#pragma once
// File names as the file system spells them, held in a QString without loss. A Linux name
// is any bytes but "/" and NUL and need not be valid UTF-8: valid UTF-8 decodes as usual,
// and every byte that is not part of valid UTF-8 becomes the lone surrogate U+DC80..U+DCFF
// (no valid name decodes to one), which encodes back to that byte. So
// encode(decode(bytes)) == bytes for every name, and a name that is valid UTF-8 is the
// QString it always was.
//
// Nothing here throws.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace quorin::NativeName {

QString decode(QByteArrayView bytes);
QByteArray encode(const QString &name);
// encode(name) appended to out: a caller that encodes many names into one buffer allocates
// once.
void appendEncoded(QByteArray &out, QStringView name);
// True when the name came from bytes that are not valid UTF-8 (it holds an escaped byte).
bool holdsRawBytes(const QString &name);

// Length of the valid UTF-8 sequence of two to four bytes that starts at bytes[i], or 0 when
// none starts there (ASCII, cut off, overlong, a surrogate or beyond U+10FFFF).
int validUtf8Length(QByteArrayView bytes, qsizetype i);

} // namespace quorin::NativeName
