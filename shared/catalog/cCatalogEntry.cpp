#include "catalog/cCatalogEntry.h"
#include "core/NativeName.h"

#include <QFile>

namespace quorin {

cCatalogEntry::cCatalogEntry(QByteArray nativePath, std::uint64_t size, QDateTime lastModified,
                             int setIndex)
    : m_nativePath(std::move(nativePath)), m_size(size), m_lastModified(std::move(lastModified)),
      m_setIndex(setIndex)
{}

QString cCatalogEntry::Path() const
{
    return NativeName::decode(m_nativePath);
}

} // namespace quorin
