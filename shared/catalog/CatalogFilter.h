#pragma once
// The restore filters: an include text and an exclude text, one pattern per line (the restore
// wizard writes them with CR LF). Patterns use "*" and "?" (WildcardPattern), case-sensitive.
// A pattern without "/" is matched against the file's name ("*.doc" picks every .doc file in
// any folder); a pattern with "/" is matched against the whole path ("/home/ann/*"). Blank
// lines add nothing and blanks around a pattern are dropped, so "*.bmp; *.gif" in the custom
// box works as meant. A file is selected when the include text has no pattern or one of its
// patterns matches, and no exclude pattern matches.
//
// Nothing here throws.

#include "core/WildcardPattern.h"

#include <QString>

#include <vector>

namespace quorin {

class CatalogFilter
{
public:
    CatalogFilter(const QString &includeText, const QString &excludeText);

    bool selects(const QString &path) const;

private:
    struct Rule
    {
        WildcardPattern pattern;
        bool wholePath;
    };
    static std::vector<Rule> rulesOf(const QString &text);
    static bool anyMatches(const std::vector<Rule> &rules, const QString &path,
                           const QString &name);

    std::vector<Rule> m_include;
    std::vector<Rule> m_exclude;
};

} // namespace quorin
