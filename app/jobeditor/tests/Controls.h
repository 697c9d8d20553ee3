#pragma once
// Finding a page's control by its name in the windows' tests.

#include <QWidget>

#include <gtest/gtest.h>

namespace quorin::test {

template <typename T> T *control(QWidget &page, const char *name)
{
    T *found = page.findChild<T *>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

} // namespace quorin::test
