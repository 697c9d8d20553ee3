#pragma once
// The files of the chosen backup sets, in the order the sets were selected and, within a set,
// in the order its catalog lists them.
//
// Throws: Item() std::out_of_range for a number outside 1..Count(); nothing else throws.

#include "catalog/cCatalogEntry.h"

#include <vector>

namespace quorin {

class cCatalogEntries
{
public:
    int Count() const { return static_cast<int>(m_entries.size()); }
    // 1-based; throws std::out_of_range outside 1..Count().
    const cCatalogEntry &Item(int index) const;

    void Add(cCatalogEntry entry) { m_entries.push_back(std::move(entry)); }

    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

private:
    std::vector<cCatalogEntry> m_entries;
};

} // namespace quorin
