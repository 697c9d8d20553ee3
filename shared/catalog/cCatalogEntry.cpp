/*
 * Keeps the modification time as epoch milliseconds plus a validity flag and rebuilds a QDateTime
 * only in LastModified.
 */
#include "catalog/cCatalogEntry.h"
#include "core/NativeName.h"

#include <QFile>

namespace quorin {

cCatalogEntry::cCatalogEntry(QByteArray nativePath, std::uint64_t size, QDateTime lastModified,
                             int setIndex)
    : m_nativePath(std::move(nativePath)), m_size(size),
      m_lastModifiedMs(lastModified.isValid() ? lastModified.toMSecsSinceEpoch() : 0),
      m_hasLastModified(lastModified.isValid()), m_setIndex(setIndex)
{}

QDateTime cCatalogEntry::LastModified() const
{
    return m_hasLastModified ? QDateTime::fromMSecsSinceEpoch(m_lastModifiedMs) : QDateTime();
}

QString cCatalogEntry::Path() const
{
    return NativeName::decode(m_nativePath);
}

} // namespace quorin
