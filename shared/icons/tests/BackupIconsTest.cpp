// The drawn icons "BACKUP" .. "BACKUP5": six distinct round pictures in every size.

#include "icons/BackupIcons.h"

#include <gtest/gtest.h>

#include <QImage>

#include <set>

using namespace quorin;

namespace {

TEST(BackupIcons, SixDistinctDrawnIcons)
{
    std::set<QByteArray> seen;
    for (const QString &name : BackupIcons::names()) {
        SCOPED_TRACE(name.toStdString());
        for (int size : {16, 22, 48}) {
            const QImage image = BackupIcons::image(name, size);
            ASSERT_EQ(image.size(), QSize(size, size));
            EXPECT_GT(qAlpha(image.pixel(size / 2, size / 2)), 200); // drawn, not blank
            EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);                 // round, on a clear ground
        }
        const QImage big = BackupIcons::image(name, 48);
        seen.insert(QByteArray(reinterpret_cast<const char *>(big.constBits()), big.sizeInBytes()));
        EXPECT_FALSE(BackupIcons::icon(name).isNull());
    }
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_TRUE(BackupIcons::icon(QStringLiteral("BACKUP6")).isNull());
}

} // namespace
