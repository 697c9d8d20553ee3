/*
 * Checks WildcardPattern::matches against a table of pattern and name pairs. The cases expect
 * case-sensitive matching, '*' matching across dots and also the empty string, and '?' matching
 * exactly one character. They also expect '[', ']' and backslash to be taken literally, and "*.*"
 * to match a name with no dot.
 */
#include "core/WildcardPattern.h"

#include <gtest/gtest.h>

using quorin::WildcardPattern;

TEST(WildcardPattern, MatchesByTable)
{
    struct Case
    {
        const char *pattern;
        const char *name;
        bool match;
    };
    const Case cases[] = {
        {"*.*", "README", true},
        {"*.*", "a.txt", true},
        {"*.txt", "a.txt", true},
        {"*.txt", "a.TXT", false},
        {"*.txt", "a.txt.bak", false},
        {"*.??$", "file.ab$", true},
        {"*.??$", "file.abc$", false},
        {"*.??~", "doc.tx~", true},
        {"*.~*", "x.~tmp", true},
        {"*.~*", "x.tmp~", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"[ab]", "[ab]", true},
        {"[ab]", "a", false},
        {"a\\*", "a\\xyz", true},
        {"**a*b", "xxaxxb", true},
        {"*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        {"", "", true},
        {"*", "", true},
        {"?", "", false},
    };
    // The streamed pattern and name show which row failed.
    for (const auto &c : cases)
        EXPECT_EQ(WildcardPattern(QString::fromUtf8(c.pattern)).matches(QString::fromUtf8(c.name)),
                  c.match)
            << c.pattern << " vs " << c.name;
}
