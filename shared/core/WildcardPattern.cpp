/*
 * Matches names against "*" and "?" patterns in one left-to-right pass. The constructor turns
 * "*.*" into "*" so names without a dot match too. matches() remembers only the latest star to
 * back up to, so each mismatch moves that star's start one character further instead of trying
 * every split.
 */
#include "core/WildcardPattern.h"

namespace quorin {

WildcardPattern::WildcardPattern(QString pattern)
    : m_pattern(pattern == QStringLiteral("*.*") ? QStringLiteral("*") : std::move(pattern))
{}

bool WildcardPattern::hasWildcards(const QString &text)
{
    return text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('?'));
}

bool WildcardPattern::matches(const QString &name) const
{
    // Greedy matching with one back-track point for the last "*": linear in practice,
    // never exponential.
    qsizetype p = 0, n = 0, starP = -1, starN = 0;
    const qsizetype pn = m_pattern.size(), nn = name.size();
    while (n < nn) {
        if (p < pn && m_pattern[p] == QLatin1Char('*')) {
            starP = p++;
            starN = n;
        } else if (p < pn && (m_pattern[p] == QLatin1Char('?') || m_pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (starP >= 0) {
            // Let the last star swallow one more name character and retry the pattern after it:
            // for "a*c" against "abc", 'c' fails on 'b', the star takes "b", and 'c' then matches.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left over match an empty rest, so "abc*" matches "abc".
    while (p < pn && m_pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pn;
}

} // namespace quorin
