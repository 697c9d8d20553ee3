#pragma once
// How one field of a catalog file is written. Catalog files are UTF-8 text, one record a
// line, fields separated by a tab. A field holds any bytes (a Linux file name may hold any
// byte but "/" and NUL, and need not be valid UTF-8), so every byte that could break a line or
// a field, and every byte that is not part of valid UTF-8, is written as an escape:
//   "\\" backslash, "\t" tab, "\n" line feed, "\r" carriage return, "\xHH" any other byte.
// Valid UTF-8 (non-ASCII names included) stays readable as it is.
//
// Nothing here throws: a field that does not unescape gives std::nullopt.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace quorin::CatalogField {

// The text that separates the fields of a catalog line.
inline const QString Separator = QStringLiteral("\t");

QString escape(const QByteArray &bytes);
// The escaped field as UTF-8 bytes, appended to out: escape(bytes).toUtf8().
void appendEscaped(QByteArray &out, QByteArrayView bytes);
// A name as NativeName holds it: its escaped bytes are those the file system spells.
QString escape(const QString &text);

// The bytes of an escaped field; std::nullopt for a text that escape() cannot have written
// (a raw tab or line break, an unknown or cut-off escape).
std::optional<QByteArray> unescape(const QString &field);

} // namespace quorin::CatalogField
