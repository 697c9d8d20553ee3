/*
 * Builds include and exclude rule lists from texts of one pattern per line. selects() matches each
 * rule against either the whole path or the last path element, as the rule was built. rulesOf
 * splits on CR or LF separately, so CR LF leaves empty pieces that are skipped.
 */
#include "catalog/CatalogFilter.h"

#include <QRegularExpression>

namespace quorin {

CatalogFilter::CatalogFilter(const QString &includeText, const QString &excludeText)
    : m_include(rulesOf(includeText)), m_exclude(rulesOf(excludeText))
{}

std::vector<CatalogFilter::Rule> CatalogFilter::rulesOf(const QString &text)
{
    std::vector<Rule> rules;
    static const QRegularExpression lineBreak(QStringLiteral("[\r\n]"));
    for (const QString &line : text.split(lineBreak, Qt::SkipEmptyParts)) {
        const QString pattern = line.trimmed();
        if (!pattern.isEmpty())
            rules.push_back(Rule{WildcardPattern(pattern), pattern.contains(QLatin1Char('/'))});
    }
    return rules;
}

bool CatalogFilter::anyMatches(const std::vector<Rule> &rules, const QString &path,
                               const QString &name)
{
    for (const Rule &rule : rules) {
        if (rule.pattern.matches(rule.wholePath ? path : name))
            return true;
    }
    return false;
}

bool CatalogFilter::selects(const QString &path) const
{
    // Text after the last "/": a path without "/" gives -1 + 1 = 0, so the whole path is the name.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (!m_include.empty() && !anyMatches(m_include, path, name))
        return false;
    return !anyMatches(m_exclude, path, name);
}

} // namespace quorin
