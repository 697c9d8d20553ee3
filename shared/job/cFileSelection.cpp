/*
 * Holds the include and exclude entries as bare lists. Includes() and Excludes() add the trailing
 * empty element on each call.
 */
#include "job/cFileSelection.h"

namespace quorin {

void cFileSelection::AddInclude(const QString &entry)
{
    m_includes.append(entry);
}

void cFileSelection::AddExclude(const QString &entry)
{
    m_excludes.append(entry);
}

QStringList cFileSelection::Includes() const
{
    // Two entries give three elements, and no entries give one empty element.
    return m_includes + QStringList{QString()};
}

QStringList cFileSelection::Excludes() const
{
    return m_excludes + QStringList{QString()};
}

QString cFileSelection::SelectionText() const
{
    return m_includes.join(QChar(SelectionSeparator));
}

} // namespace quorin
