#pragma once
// The include and exclude entries of a job (or the archive entry names of one restore set).
//
// Includes() and Excludes() keep the system's list convention: the entries in the order they
// were added, followed by one trailing empty element that is not an entry. A list with n
// entries has n + 1 elements, an empty list one; readers take the elements 0 to size() - 2.
// IncludeEntries()/ExcludeEntries() give the bare entries for new code.
//
// Nothing here throws.

#include <QString>
#include <QStringList>

namespace quorin {

class cFileSelection
{
public:
    cFileSelection() = default;

    // Appends one include entry (a selection entry, or an archive entry name on the restore side).
    void AddInclude(const QString &entry);
    // Appends one exclude entry (the whole source-list line, holding " /EXCLUDE").
    void AddExclude(const QString &entry);

    // n entries -> n + 1 elements, the last one empty.
    QStringList Includes() const;
    QStringList Excludes() const;

    // The entries alone, in the order they were added.
    const QStringList &IncludeEntries() const { return m_includes; }
    const QStringList &ExcludeEntries() const { return m_excludes; }

    // The include entries as one text, one entry per line ("\n" between entries, none at
    // the end); empty when there is none. The archive module splits it at SelectionSeparator.
    QString SelectionText() const;
    static constexpr char16_t SelectionSeparator = u'\n';

    bool operator==(const cFileSelection &) const = default;

private:
    QStringList m_includes;
    QStringList m_excludes;
};

} // namespace quorin
