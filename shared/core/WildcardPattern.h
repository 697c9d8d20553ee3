#pragma once
// File-name patterns with "*" (any run of characters) and "?" (one character). Every other
// character, "[" and "\" included, stands for itself; matching is case-sensitive as Linux
// names are. "*.*" matches every name, also one without a dot.
//
// Nothing here throws.

#include <QString>

namespace quorin {

class WildcardPattern
{
public:
    explicit WildcardPattern(QString pattern);

    bool matches(const QString &name) const;
    const QString &pattern() const { return m_pattern; }
    static bool hasWildcards(const QString &text);

private:
    QString m_pattern;
};

} // namespace quorin
