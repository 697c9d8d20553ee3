/*
 * Keeps the include and exclude lines as text and, after each change to them, rebuilds parsed
 * rules from them; every tick state is then computed from those rules when asked for. An include
 * rule names a folder, a name pattern and whether it reaches into subfolders and carries filters;
 * an exclude rule is a subtree, one file, a folder pattern or a name anywhere. Clicks edit only
 * the text lists, and each helper calls rebuild before returning, so the next step of the same
 * click reads rules that match the lines. A rule's line is its index in its own list, so lines are
 * removed only through removeLines.
 */
#include "jobeditor/source/SourceSelection.h"

#include "jobeditor/source/SelectionPaths.h"

#include "core/SelectionEntry.h"

#include <QDir>

#include <algorithm>

namespace quorin::jobeditor {

namespace {

// Only a non-empty run of asterisks such as "*" or "**" counts; an empty pattern does not.
bool isEveryName(const QString &pattern)
{
    return !pattern.isEmpty() && std::all_of(pattern.begin(), pattern.end(),
                                             [](QChar c) { return c == QLatin1Char('*'); });
}

// The folder part of a pattern up to its first wildcard, cut back to a whole folder.
QString literalFolder(const QString &folderPattern)
{
    const qsizetype star = folderPattern.indexOf(QLatin1Char('*'));
    const qsizetype mark = folderPattern.indexOf(QLatin1Char('?'));
    // The first wildcard is the smaller index when both are found, else whichever was found, else
    // -1.
    qsizetype first = star < 0 ? mark : (mark < 0 ? star : std::min(star, mark));
    if (first < 0)
        return folderPattern;
    const qsizetype slash = folderPattern.lastIndexOf(QLatin1Char('/'), first);
    return slash <= 0 ? QStringLiteral("/") : folderPattern.left(slash);
}

// Whether the folder or one of the folders above it matches the pattern.
bool folderOrAboveMatches(const WildcardPattern &pattern, QString folder)
{
    // parentOf("/") is empty, so "/data/a" is tested as "/data/a", "/data" and "/", and the walk
    // then stops.
    while (!folder.isEmpty()) {
        if (pattern.matches(folder))
            return true;
        folder = paths::parentOf(folder);
    }
    return false;
}

void removeLines(QStringList &lines, std::vector<int> indexes)
{
    // Removing from the highest index down keeps the lower indexes pointing at the same lines;
    // after sorting, duplicates sit side by side, so unique drops them and no line is removed
    // twice.
    std::sort(indexes.begin(), indexes.end(), std::greater<>());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    for (const int index : indexes)
        lines.removeAt(index);
}

} // namespace

SourceSelection::SourceSelection(const FolderListing &listing) : m_listing(listing)
{}

QString SourceSelection::FolderEntry(const QString &folder)
{
    return paths::allFilesIn(folder) + QStringLiteral(" /SUBDIR");
}

QStringList SourceSelection::Lines() const
{
    return m_includes + m_excludes;
}

void SourceSelection::SetLines(const QStringList &lines)
{
    m_includes.clear();
    m_excludes.clear();
    for (const QString &line : lines)
        (SelectionEntry::parse(line).exclude ? m_excludes : m_includes) << line;
    rebuild();
}

void SourceSelection::ClearIncludes()
{
    m_includes.clear();
    rebuild();
}

void SourceSelection::AddInclude(const QString &line)
{
    m_includes << line;
    rebuild();
}

bool SourceSelection::SelectsSomething(const QString &line)
{
    const SelectionEntry entry = SelectionEntry::parse(line);
    return !entry.exclude && !entry.isMalformed() && entry.path.startsWith(QLatin1Char('/'));
}

bool SourceSelection::HasIncludes() const
{
    return std::any_of(m_includes.begin(), m_includes.end(), &SourceSelection::SelectsSomething);
}

// ------------------------------------------------------------------ rules

void SourceSelection::rebuild()
{
    // Rules are built from scratch each time; a line that gives no rule is skipped, so the rule
    // vectors can be shorter than the lists, and each rule keeps its own line index.
    m_includeRules.clear();
    m_excludeRules.clear();
    for (int i = 0; i < m_includes.size(); ++i)
        if (auto rule = includeRule(i))
            m_includeRules.push_back(std::move(*rule));
    for (int i = 0; i < m_excludes.size(); ++i)
        if (auto rule = excludeRule(i))
            m_excludeRules.push_back(std::move(*rule));
}

// What the engine's file list makes of an include line: the files of one folder (and of the
// folders below it with /SUBDIR) whose names match. Lines it cannot read select nothing.
std::optional<SourceSelection::IncludeRule> SourceSelection::includeRule(int line) const
{
    const SelectionEntry entry = SelectionEntry::parse(m_includes[line]);
    if (entry.isMalformed() || entry.exclude || !entry.path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    // cleanPath drops a trailing slash and "." parts before the split, so "/data/" is read as
    // "/data".
    const QString path = QDir::cleanPath(entry.path);
    const QString last = paths::nameOf(path);
    IncludeRule rule{line, paths::parentOf(path), WildcardPattern(last)};
    // A name without wildcards that is a folder on disk, such as "/data", selects every file in
    // that folder instead; the disk is asked again on every rebuild.
    if (!WildcardPattern::hasWildcards(last) && m_listing.IsFolder(path)) {
        rule.folder = path;
        rule.name = WildcardPattern(QStringLiteral("*"));
    }
    rule.everyName = isEveryName(rule.name.pattern());
    rule.subdirectories = entry.subdirectories;
    // Any of these switches means the rule may select only some of the files it names, which shows
    // as a partial tick.
    rule.filtered =
        entry.modifiedOnly || entry.readOnlyOnly || entry.after || entry.before || entry.accessDays;
    return rule;
}

// What the archive writer makes of an exclude line: a folder, one file, a name pattern in a
// folder and the folders below it, or a name pattern anywhere.
std::optional<SourceSelection::ExcludeRule> SourceSelection::excludeRule(int line) const
{
    // Only the path part of an exclusion is used; its other switches play no part in the rule.
    const QString text = SelectionEntry::parse(m_excludes[line]).path.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    ExcludeRule rule;
    rule.line = line;
    rule.name = WildcardPattern(text);
    const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
    // Without a slash the text is a bare name such as "*.tmp", matched against the file name in
    // every folder.
    if (slash < 0) {
        rule.kind = ExcludeRule::Kind::Anywhere;
        rule.everyName = isEveryName(text);
        return rule;
    }
    if (!WildcardPattern::hasWildcards(text)) {
        rule.path = QDir::cleanPath(text);
        // Only an absolute path that is a folder on disk becomes a subtree; "/data/a.txt", a
        // missing path or a relative "data/a" is taken as one file.
        const bool folder = text.startsWith(QLatin1Char('/')) && m_listing.IsFolder(rule.path);
        rule.kind = folder ? ExcludeRule::Kind::Subtree : ExcludeRule::Kind::File;
        return rule;
    }
    const QString folderPart = slash == 0 ? QStringLiteral("/") : QDir::cleanPath(text.left(slash));
    rule.name = WildcardPattern(text.mid(slash + 1));
    rule.everyName = isEveryName(rule.name.pattern());
    if (!WildcardPattern::hasWildcards(folderPart) && rule.everyName) {
        rule.kind = ExcludeRule::Kind::Subtree;
        rule.path = folderPart;
        return rule;
    }
    rule.kind = ExcludeRule::Kind::Pattern;
    rule.folder = WildcardPattern(folderPart);
    rule.path = literalFolder(folderPart);
    return rule;
}

bool SourceSelection::excludesFile(const ExcludeRule &rule, const QString &file) const
{
    switch (rule.kind) {
    case ExcludeRule::Kind::Subtree:
        // A subtree excludes what lies below the folder; the folder itself is handled by
        // excludesWholeFolder.
        return paths::isInside(file, rule.path);
    case ExcludeRule::Kind::File:
        return file == rule.path;
    case ExcludeRule::Kind::Pattern:
        return rule.name.matches(paths::nameOf(file)) &&
               folderOrAboveMatches(*rule.folder, paths::parentOf(file));
    case ExcludeRule::Kind::Anywhere:
        return rule.name.matches(paths::nameOf(file));
    }
    return false;
}

bool SourceSelection::excludesWholeFolder(const ExcludeRule &rule, const QString &folder) const
{
    switch (rule.kind) {
    case ExcludeRule::Kind::Subtree:
        return paths::isAtOrInside(folder, rule.path);
    case ExcludeRule::Kind::Pattern:
        // A pattern takes a whole folder only when it names every file and the folder or one above
        // it matches.
        return rule.everyName && folderOrAboveMatches(*rule.folder, folder);
    case ExcludeRule::Kind::Anywhere:
        return rule.everyName;
    case ExcludeRule::Kind::File:
        return false;
    }
    return false;
}

// Whether the rule may leave out something below the folder (that it does not wholly leave out).
bool SourceSelection::reachesInto(const ExcludeRule &rule, const QString &folder) const
{
    switch (rule.kind) {
    case ExcludeRule::Kind::Subtree:
    case ExcludeRule::Kind::File:
        // A subtree or file rule leaves out part of a folder only when its path lies strictly
        // below it; a subtree at the folder itself was already caught as a whole exclusion.
        return paths::isInside(rule.path, folder);
    case ExcludeRule::Kind::Pattern:
        // A pattern may match below the folder when its literal part lies at or below the folder,
        // or when the folder lies below that literal part.
        return paths::isAtOrInside(rule.path, folder) || paths::isInside(folder, rule.path);
    case ExcludeRule::Kind::Anywhere:
        // A name that can match anywhere may match something in any folder.
        return true;
    }
    return false;
}

bool SourceSelection::coversWholeFolder(const QString &folder) const
{
    return std::any_of(m_includeRules.begin(), m_includeRules.end(), [&](const IncludeRule &r) {
        // A whole cover is unfiltered, names every file, reaches into subfolders and starts at or
        // above the folder.
        return !r.filtered && r.everyName && r.subdirectories &&
               paths::isAtOrInside(folder, r.folder);
    });
}

bool SourceSelection::selectsInside(const QString &folder) const
{
    return std::any_of(m_includeRules.begin(), m_includeRules.end(), [&](const IncludeRule &r) {
        // Something may be selected inside when a rule's folder lies at or below this one, or a
        // subfolder rule above reaches down to it; names and exclusions are not checked here.
        return paths::isAtOrInside(r.folder, folder) ||
               (r.subdirectories && paths::isInside(folder, r.folder));
    });
}

bool SourceSelection::selectsFile(const QString &file, bool unfilteredOnly) const
{
    const QString folder = paths::parentOf(file);
    const QString name = paths::nameOf(file);
    return std::any_of(m_includeRules.begin(), m_includeRules.end(), [&](const IncludeRule &r) {
        // A rule selects a file when the name matches and the file sits in the rule's folder, or
        // below it when the rule takes subfolders; unfilteredOnly skips rules that carry filters.
        return !(unfilteredOnly && r.filtered) && r.name.matches(name) &&
               (folder == r.folder || (r.subdirectories && paths::isInside(folder, r.folder)));
    });
}

// ------------------------------------------------------------------ states

TickState SourceSelection::State(const QString &path, bool isFolder) const
{
    return isFolder ? folderState(path) : fileState(path);
}

TickState SourceSelection::folderState(const QString &folder) const
{
    // Exclusions are checked before any include, so they always win.
    for (const ExcludeRule &rule : m_excludeRules)
        if (excludesWholeFolder(rule, folder))
            return TickState::Unchecked;
    if (coversWholeFolder(folder)) {
        const bool holes =
            std::any_of(m_excludeRules.begin(), m_excludeRules.end(),
                        [&](const ExcludeRule &r) { return reachesInto(r, folder); });
        // An exclusion that reaches into a covered folder makes it partial even when it matches no
        // file there.
        return holes ? TickState::Partial : TickState::Checked;
    }
    return selectsInside(folder) ? TickState::Partial : TickState::Unchecked;
}

TickState SourceSelection::fileState(const QString &file) const
{
    for (const ExcludeRule &rule : m_excludeRules)
        if (excludesFile(rule, file))
            return TickState::Unchecked;
    // An unfiltered entry gives a full tick; a file that only a filtered entry selects is partial.
    if (selectsFile(file, true))
        return TickState::Checked;
    return selectsFile(file, false) ? TickState::Partial : TickState::Unchecked;
}

// ------------------------------------------------------------------ clicks

TickState SourceSelection::Click(const QString &path, bool isFolder)
{
    // Both Checked and Partial lead to clearing, so clicking a partial item clears it.
    if (State(path, isFolder) == TickState::Unchecked) {
        tick(path, isFolder);
    } else {
        clear(path, isFolder);
        clearParentWhenEmpty(path);
    }
    // The new state is read again from the lines rather than assumed from the branch taken.
    return State(path, isFolder);
}

void SourceSelection::tick(const QString &path, bool isFolder)
{
    // Exclusions at or below the item go first, then an exclusion above is opened, so the include
    // added next is not still hidden by one of them.
    removeExcludesAtOrInside(path, isFolder);
    openExclusionsAbove(path);
    if (isFolder) {
        removeIncludesInside(path, true);
        if (!coversWholeFolder(path))
            AddInclude(FolderEntry(path));
    } else if (!selectsFile(path, true)) {
        AddInclude(path);
    }
    collapseParentOf(path);
}

void SourceSelection::clear(const QString &path, bool isFolder)
{
    if (isFolder) {
        removeIncludesInside(path, false);
    } else {
        std::vector<int> lines;
        // Only an entry naming exactly this file in its own folder, without /SUBDIR, is removed;
        // pattern and subfolder entries stay and are answered by an exclusion below.
        for (const IncludeRule &rule : m_includeRules)
            if (!rule.subdirectories && rule.folder == paths::parentOf(path) &&
                rule.name.pattern() == paths::nameOf(path))
                lines.push_back(rule.line);
        removeLines(m_includes, lines);
        rebuild();
    }
    removeExcludesAtOrInside(path, isFolder);
    // The exclusion is added only when something still selects the item, for example an entry for
    // a folder above it.
    if (isFolder ? selectsInside(path) : selectsFile(path, false))
        addExclusion(path, isFolder);
}

// When every item of the parent folder is clear, the folder itself is cleared: an entry that
// still takes the folder with every item left out would take whatever is put there later.
void SourceSelection::clearParentWhenEmpty(const QString &path)
{
    // The root has no parent to clear.
    if (path == QStringLiteral("/"))
        return;
    const QString parent = paths::parentOf(path);
    // When nothing selects inside the parent there is nothing left to clear there.
    if (!selectsInside(parent))
        return;
    const std::vector<FolderItem> items = m_listing.Items(parent);
    // A parent with no listed items, empty or unreadable, is left as it is.
    if (items.empty())
        return;
    for (const FolderItem &item : items)
        if (State(item.path, item.isFolder) != TickState::Unchecked)
            return;
    // clear does not call back here, so only one level is cleared.
    clear(parent, true);
}

// A folder left out as a whole above the path is opened: its exclusion makes way for one
// exclusion of each item beside the way down to the path.
void SourceSelection::openExclusionsAbove(const QString &path)
{
    // Each pass opens one subtree exclusion above the path and rebuilds, so nested ones, such as
    // "/data" and then "/data/a", are opened in turn until none is left above.
    for (;;) {
        const auto above =
            std::find_if(m_excludeRules.begin(), m_excludeRules.end(), [&](const ExcludeRule &r) {
                return r.kind == ExcludeRule::Kind::Subtree && paths::isInside(path, r.path);
            });
        if (above == m_excludeRules.end())
            return;
        // The path is copied out before the line is removed; the rules stay unchanged until
        // rebuild, so the iterator is still valid here.
        QString level = above->path;
        removeLines(m_excludes, {above->line});
        // Ticking "/data/a/f" under an exclusion of "/data" leaves out every item of "/data" but
        // "/data/a", then every item of "/data/a" but "/data/a/f".
        while (level != path) {
            const QString next = paths::childTowards(level, path);
            for (const FolderItem &item : m_listing.Items(level))
                if (item.path != next)
                    m_excludes << paths::excludeLine(item.path, item.isFolder);
            level = next;
        }
        rebuild();
    }
}

// When every item of the parent folder is ticked, one entry for the parent replaces theirs.
void SourceSelection::collapseParentOf(const QString &path)
{
    if (path == QStringLiteral("/"))
        return;
    const QString parent = paths::parentOf(path);
    // A parent that is already fully ticked needs no new entry.
    if (folderState(parent) == TickState::Checked)
        return;
    // An entry for a parent that an exclusion wholly leaves out would change nothing that shows.
    for (const ExcludeRule &rule : m_excludeRules)
        if (excludesWholeFolder(rule, parent))
            return;
    // The only item of a folder keeps its own entry: its folder may take other items later
    // (a mount folder another disk is mounted in) that the user never ticked.
    const std::vector<FolderItem> items = m_listing.Items(parent);
    if (items.size() < 2)
        return;
    for (const FolderItem &item : items)
        if (State(item.path, item.isFolder) != TickState::Checked)
            return;
    // false also removes an existing cover of the parent, so exactly one cover entry is left after
    // the add.
    removeIncludesInside(parent, false);
    AddInclude(FolderEntry(parent));
}

void SourceSelection::removeIncludesInside(const QString &folder, bool keepWholeCovers)
{
    std::vector<int> lines;
    for (const IncludeRule &rule : m_includeRules) {
        const bool wholeCover =
            !rule.filtered && rule.everyName && rule.subdirectories && rule.folder == folder;
        // Only a whole cover of exactly this folder is spared, and only when keepWholeCovers asks
        // for it.
        if (paths::isAtOrInside(rule.folder, folder) && !(keepWholeCovers && wholeCover))
            lines.push_back(rule.line);
    }
    removeLines(m_includes, lines);
    rebuild();
}

void SourceSelection::removeExcludesAtOrInside(const QString &path, bool isFolder)
{
    std::vector<int> lines;
    for (const ExcludeRule &rule : m_excludeRules) {
        // A name that can match anywhere has no path, so no click removes it.
        if (rule.kind == ExcludeRule::Kind::Anywhere)
            continue;
        // For a folder every path-based exclusion at or below it is lifted, patterns by their
        // literal folder; for a file only a file exclusion of that exact path is lifted.
        if (isFolder ? paths::isAtOrInside(rule.path, path)
                     : (rule.kind == ExcludeRule::Kind::File && rule.path == path))
            lines.push_back(rule.line);
    }
    removeLines(m_excludes, lines);
    rebuild();
}

void SourceSelection::addExclusion(const QString &path, bool isFolder)
{
    m_excludes << paths::excludeLine(path, isFolder);
    rebuild();
}

} // namespace quorin::jobeditor
