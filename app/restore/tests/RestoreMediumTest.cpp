// Whether a removable set's disk is in, from the volumes a fake says are mounted.

#include "restore/RestoreMedium.h"

#include "testsupport/FakeRemovableVolumes.h"

#include <gtest/gtest.h>

using namespace quorin;

// The archive path is matched against each mounted volume's mount point to find the disk that
// holds it.
TEST(RestoreMedium, TheMountedVolumeThatHoldsTheArchive)
{
    const QString archive = QStringLiteral("/media/ann/STICK/Docs.20261214101500.FULL.zip");
    test::FakeRemovableVolumes volumes;
    EXPECT_FALSE(MountedMediumOf(volumes, archive).has_value()) << "nothing mounted";

    // A mount point that only shares its leading characters with the archive's folder is a
    // different directory, so no medium is found.
    volumes.setMounted({{QStringLiteral("/media/ann/STICK1"), QStringLiteral("OTHER"), 10}});
    EXPECT_FALSE(MountedMediumOf(volumes, archive).has_value())
        << "another disk whose mount point begins alike";

    // With the matching mount listed second, its label and its free-byte count (the fake's third
    // field) come back.
    volumes.setMounted({{QStringLiteral("/media/ann/STICK1"), QStringLiteral("OTHER"), 10},
                        {QStringLiteral("/media/ann/STICK"), QStringLiteral("STICK"), 20}});
    const auto medium = MountedMediumOf(volumes, archive);
    ASSERT_TRUE(medium.has_value());
    EXPECT_EQ(medium->label, QStringLiteral("STICK"));
    EXPECT_EQ(medium->bytesFree, 20);
}
