#pragma once
// The selection behind the source page's folder tree: the job's include lines and exclude
// lines, kept exactly as the text view shows them, and the tick of every file and folder,
// derived from those lines each time it is asked for.
//
// Because every tick is read from the lines, the tree can never show something other than
// what the engine will back up:
//  - a folder is ticked when everything in it is backed up, partly ticked when some of it
//    may be (a pattern, a filter such as /MODIFIED, something left out below it), and clear
//    when nothing in it is;
//  - a file is ticked when an entry without filters selects it, partly ticked when only an
//    entry with filters does, and clear when nothing selects it or an exclusion leaves it out.
// Folders are compared as whole path components ("/data" never holds "/database"), "/" holds
// every path.
//
// A click changes the lines so that the clicked item ends up as the user asked:
//  - ticking adds a folder entry "<folder>/* /SUBDIR" or the file's path, lifts every
//    exclusion at or below the item, opens an exclusion of a folder above it by leaving out
//    the item's siblings instead, drops the entries below a ticked folder that it makes
//    redundant, and when that leaves every item (two or more) of the parent folder ticked,
//    replaces their entries with one entry for the parent (one level only);
//  - clearing removes the entries at or below the item and adds the exclusion
//    "<folder>/* /EXCLUDE" or "<file> /EXCLUDE" when an entry above still selects it; when
//    that leaves every item of the parent folder clear, the parent is cleared the same way
//    (one level only), so nothing added to it later is taken;
//  - a partly ticked item is cleared.
// Lines the clicks do not concern (their order, duplicates, filters, anything the tree cannot
// show) stay as they were. Nothing here throws.

#include "jobeditor/source/FolderListing.h"

#include "core/WildcardPattern.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quorin::jobeditor {

// The tree's check states, with the tree's own numbers.
enum class TickState { Unchecked = 1, Checked = 2, Partial = 3 };

class SourceSelection
{
public:
    explicit SourceSelection(const FolderListing &listing);

    // The text view's lines: includes first, then excludes, each group in its order.
    QStringList Lines() const;
    // Takes the text view's lines; a line whose switches end in " /EXCLUDE" is an exclusion.
    void SetLines(const QStringList &lines);
    const QStringList &IncludeList() const { return m_includes; }
    const QStringList &ExcludeList() const { return m_excludes; }
    void ClearIncludes();
    void AddInclude(const QString &line);
    // Whether some include line selects something (see SelectsSomething).
    bool HasIncludes() const;
    // An include line the file list can read: an absolute path, switches that can be read.
    // Blank lines, exclusions and lines such as "C:\Data\*" select nothing.
    static bool SelectsSomething(const QString &line);

    TickState State(const QString &path, bool isFolder) const;
    // The user's click on an item; returns the item's new state.
    TickState Click(const QString &path, bool isFolder);

    // "<folder>/* /SUBDIR" ("/* /SUBDIR" for the root).
    static QString FolderEntry(const QString &folder);

private:
    struct IncludeRule
    {
        int line = 0;
        QString folder;                  // the folder whose files it selects
        WildcardPattern name{QString()}; // their names
        bool everyName = false;
        bool subdirectories = false;
        bool filtered = false; // attribute or date switches
    };
    struct ExcludeRule
    {
        int line = 0;
        enum class Kind { Subtree, File, Pattern, Anywhere } kind = Kind::File;
        QString path;                          // Subtree: the folder; File: the file; Pattern: the
                                               // folder part up to its first wildcard
        std::optional<WildcardPattern> folder; // Pattern: the folder part
        WildcardPattern name{QString()};       // Pattern, Anywhere
        bool everyName = false;
    };

    void rebuild();
    std::optional<IncludeRule> includeRule(int line) const;
    std::optional<ExcludeRule> excludeRule(int line) const;

    TickState folderState(const QString &folder) const;
    TickState fileState(const QString &file) const;
    bool excludesFile(const ExcludeRule &rule, const QString &file) const;
    bool excludesWholeFolder(const ExcludeRule &rule, const QString &folder) const;
    bool reachesInto(const ExcludeRule &rule, const QString &folder) const;
    bool coversWholeFolder(const QString &folder) const;
    bool selectsInside(const QString &folder) const;
    bool selectsFile(const QString &file, bool unfilteredOnly) const;

    void tick(const QString &path, bool isFolder);
    void clear(const QString &path, bool isFolder);
    void openExclusionsAbove(const QString &path);
    void collapseParentOf(const QString &path);
    void clearParentWhenEmpty(const QString &path);
    void removeIncludesInside(const QString &folder, bool keepWholeCovers);
    void removeExcludesAtOrInside(const QString &path, bool isFolder);
    void addExclusion(const QString &path, bool isFolder);

    const FolderListing &m_listing;
    QStringList m_includes;
    QStringList m_excludes;
    std::vector<IncludeRule> m_includeRules;
    std::vector<ExcludeRule> m_excludeRules;
};

} // namespace quorin::jobeditor
