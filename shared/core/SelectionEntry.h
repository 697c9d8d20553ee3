#pragma once
// One line of a job's selection: a path followed by switches.
//   include:  "<path> /SUBDIR /MODIFIED /READONLY /AFTER:mm/dd/yy /BEFORE:mm/dd/yy"  or  "...
//   /ACCESSDAY:ddd" exclude:  "<path or pattern> /EXCLUDE"
// Paths are absolute POSIX paths and hold "/" themselves, so the switches are found by
// peeling the known tokens off the right-hand end; what remains is the path. This class
// is the one parser and the one writer of these lines for every program.
//
// Nothing here throws: any text parses (unknown tokens stay part of the path).

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace quorin {

class SelectionEntry
{
public:
    SelectionEntry() = default;

    // Reads a stored line. A line whose date or day-count switch cannot be read is
    // returned with isMalformed() true (it selects no files).
    static SelectionEntry parse(const QString &line);
    // The stored form, switches in their fixed order.
    QString toString() const;

    QString path;
    bool subdirectories = false;
    bool modifiedOnly = false; // archive attribute required
    bool readOnlyOnly = false; // read-only attribute required
    std::optional<QDate> after;
    std::optional<QDate> before;
    std::optional<int> accessDays; // 0..999, never together with `after`
    bool exclude = false;

    bool isMalformed() const { return m_malformed; }

    // 0, 1, 32 or 33: the attributes a file must all have.
    int requiredAttributes() const;
    // The window of last-change times a file must fall in, as the file list applies it:
    // from one day before "after" (or now minus the day count minus one day) up to one day
    // after "before"; without filters 1 January 1980 to 31 December 9999.
    QDateTime minimumDate(const QDateTime &now) const;
    QDateTime maximumDate() const;

    // "mm/dd/yy" with years 00..29 in 2000..2029 and 30..99 in 1930..1999.
    static std::optional<QDate> parseShortDate(const QString &text);
    static QString formatShortDate(const QDate &date);

private:
    bool m_malformed = false;
};

// One automatic exclusion: a pattern or path and what it is.
struct cGlobalExclude
{
    QString sExtension;
    QString sDescription;
};

// The built-in exclusions, in their fixed order.
const QList<cGlobalExclude> &AutoExcludes();

// A file's name inside an archive and back: "/home/ann/a.txt" <-> "home/ann/a.txt".
namespace ArchiveEntryName {
QString fromPath(const QString &absolutePath);
QString toPath(const QString &entryName);
} // namespace ArchiveEntryName

} // namespace quorin
