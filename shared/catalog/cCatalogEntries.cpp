/*
 * Maps the 1-based index onto the vector, so Item(1) is its first element.
 */
#include "catalog/cCatalogEntries.h"

#include <stdexcept>

namespace quorin {

const cCatalogEntry &cCatalogEntries::Item(int index) const
{
    if (index < 1 || index > Count())
        throw std::out_of_range("Catalog entry " + std::to_string(index) + " does not exist.");
    return m_entries[static_cast<std::size_t>(index - 1)];
}

} // namespace quorin
