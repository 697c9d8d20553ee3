/*
 * Linear search of the base class's MenuItems by key; captionOf turns a -1 from indexOf into an
 * empty string instead of indexing.
 */
#include "scheduler/tests/FakeSysTray.h"

namespace quorin::test {

int FakeSysTray::indexOf(const QString &key) const
{
    const auto &items = MenuItems();
    for (int i = 0; i < int(items.size()); ++i)
        if (items[size_t(i)].key == key)
            return i;
    return -1;
}

QString FakeSysTray::captionOf(const QString &key) const
{
    const int index = indexOf(key);
    return index < 0 ? QString() : MenuItems()[size_t(index)].caption;
}

} // namespace quorin::test
