#pragma once
// Entry names: decoding (UTF-8 when the archive says so; else, for an entry made on Unix,
// the bytes as the file system spells them (NativeName), else code page 437) and the check
// that keeps extraction inside its target folder.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorin::zip {

class ZipEntryName
{
public:
    static QString decode(const QByteArray &raw, bool utf8, bool madeOnUnix = false);
    static QString decodeCp437(const QByteArray &raw);

    // The name's components when it is a safe relative path: not absolute, no "." or
    // ".." component, no empty component (a trailing "/" of a folder entry is allowed),
    // no leading backslash or backslash-separated "..", no NUL. Nothing when unsafe.
    static std::optional<QStringList> safeComponents(const QString &name);
};

} // namespace quorin::zip
