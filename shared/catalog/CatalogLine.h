#pragma once
// One line of a catalog: one archived file or symbolic link. Five fields joined by the
// catalog's field separator: the stamp of the moment the file was finished ("yymmddhhmmss"),
// the file's absolute path, its uncompressed size in bytes, its attribute bits and its
// last-change date and time. A link's line is a file's: its size is the length of its target,
// its date the link's own, and its attributes hold LinkAttribute (in every kind of run). The engine
// builds lines only through toText(), so a path that holds the separator, a line break, a backslash
// or bytes that are not UTF-8 still reads back exactly.
//
// The file date is written as ISO 8601 with seconds and the UTC offset of the moment
// ("2026-03-01T00:00:00+01:00"), not in the user's locale: a catalog stays readable after
// the locale changes, and a file changed at midnight keeps its time.
//
// Nothing here throws: a text that is no catalog line parses to std::nullopt.

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace quorin {

struct CatalogLine
{
    static constexpr std::int32_t LinkAttribute = 1024;

    QString stamp;
    QByteArray nativePath; // the path as the file system spells it (NativeName::encode)
    std::uint64_t size = 0;
    std::int32_t attributes = 0;
    QDateTime fileDate; // parse(): at the offset the line gives, the local time it was written in

    // A path as NativeName holds it (every byte kept); the bytes are NativeName::encode(path).
    static CatalogLine make(const QString &stamp, const QString &path, std::uint64_t size,
                            std::int32_t attributes, const QDateTime &fileDate);
    static CatalogLine make(const QString &stamp, const QByteArray &nativePath, std::uint64_t size,
                            std::int32_t attributes, const QDateTime &fileDate);

    QString path() const; // NativeName::decode(nativePath)

    // The line without its line break.
    QString toText() const;
    // The same as UTF-8 bytes, appended to out, for a file whose date is the local time of
    // fileDateMs (milliseconds since the epoch): the bytes of
    // make(stamp, nativePath, size, attributes, QDateTime::fromMSecsSinceEpoch(fileDateMs))
    // .toText(), made without a QString or a QDateTime.
    static void appendText(QByteArray &out, QByteArrayView stamp, QByteArrayView nativePath,
                           std::uint64_t size, std::int32_t attributes, std::int64_t fileDateMs);
    // std::nullopt for a text that is not a well-formed catalog line.
    static std::optional<CatalogLine> parse(const QString &text);

    // The fixed form of the file date field.
    static QString formatDate(const QDateTime &date);
    // formatDate(QDateTime::fromMSecsSinceEpoch(ms)) as bytes, appended to out.
    static void appendLocalDate(QByteArray &out, std::int64_t ms);
    // In local time.
    static std::optional<QDateTime> parseDate(const QString &text);
};

} // namespace quorin
