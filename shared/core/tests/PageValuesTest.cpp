// Page values and stored codes, both ways, and every value outside the ranges refused.

#include "core/PageValues.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::PageValues;

TEST(PageValues, DestinationPageAndKind)
{
    // Pages 0..3 are kinds 1..4 in order, so page 2 gives CdDvd with code 3 and code 3 gives page
    // 2 back.
    for (int page = 0; page <= 3; ++page) {
        const auto kind = destinationKind(page);
        ASSERT_TRUE(kind.has_value()) << page;
        EXPECT_EQ(toInt(*kind), page + 1);
        EXPECT_EQ(destinationPage(toInt(*kind)), page);
    }
    for (const int page : {-1, 4, 5, 100})
        EXPECT_FALSE(destinationKind(page).has_value()) << page;
    // 4294967297 is 2^32+1, which cut to 32 bits would read as 1 (Folder); the full 64-bit number
    // must still be refused.
    for (const std::int64_t code : {0LL, 5LL, -1LL, 4294967297LL})
        EXPECT_FALSE(destinationPage(code).has_value()) << code;
}

TEST(PageValues, SplitDialogAndCodeByDestinationKind)
{
    struct Case
    {
        DestinationKind kind;
        SplitChoice choice;
        std::optional<SplitCode> code;
    };
    // A folder gives size index plus one and ignores the available-space flag. An FTP server gives
    // AvailableSpace in both cases, even with splitting off. A CD/DVD gives None with splitting
    // off, AvailableSpace when that flag is set, and otherwise index plus one. The one
    // removable-disk case gives None. Index 11 and -1 name no size.
    const Case cases[] = {
        {DestinationKind::Folder, {false, false, 4}, SplitCode::None},
        {DestinationKind::Folder, {true, false, 0}, SplitCode::Size1_2MB},
        {DestinationKind::Folder, {true, false, OtherSizeIndex}, SplitCode::Other},
        {DestinationKind::Folder, {true, true, 8}, SplitCode::Cd640}, // a folder never spans
        {DestinationKind::Folder, {true, false, 11}, std::nullopt},
        {DestinationKind::Folder, {true, false, -1}, std::nullopt},
        {DestinationKind::FtpServer, {false, false, 0}, SplitCode::AvailableSpace},
        {DestinationKind::FtpServer, {true, false, 3}, SplitCode::AvailableSpace},
        {DestinationKind::CdDvd, {false, true, 0}, SplitCode::None},
        {DestinationKind::CdDvd, {true, true, 99}, SplitCode::AvailableSpace},
        {DestinationKind::CdDvd, {true, false, 9}, SplitCode::Cd700},
        {DestinationKind::CdDvd, {true, false, 11}, std::nullopt},
        {DestinationKind::RemovableDisk, {true, false, 2}, SplitCode::None},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << toInt(c.kind) << " " << c.choice.split
                                        << c.choice.availableSpace << " " << c.choice.sizeIndex);
        EXPECT_EQ(splitCode(c.kind, c.choice), c.code);
    }
    // Back from each stored code to the dialog.
    EXPECT_EQ(splitChoice(0), (SplitChoice{false, false, 0}));
    // Stored sizes come back with splitting on at index code minus one; 9 (Cd640) gives 8. Code 20
    // comes back as index 0 with available space set.
    for (int code = 1; code <= 11; ++code)
        EXPECT_EQ(splitChoice(code), (SplitChoice{true, false, code - 1})) << code;
    EXPECT_EQ(splitChoice(20), (SplitChoice{true, true, 0}));
    // The gap 12..19 holds no code, and 19 and 21 test both sides of 20.
    for (const std::int64_t code : {-1LL, 12LL, 19LL, 21LL})
        EXPECT_FALSE(splitChoice(code).has_value()) << code;

    // Both directions between unit index and SplitMetric are the identity over 0..2.
    for (int index = 0; index <= 2; ++index) {
        ASSERT_TRUE(splitMetric(index).has_value());
        EXPECT_EQ(toInt(*splitMetric(index)), index);
        EXPECT_EQ(unitIndex(index), index);
    }
    for (const int index : {-1, 3})
        EXPECT_FALSE(splitMetric(index).has_value() || unitIndex(index).has_value()) << index;
}

TEST(PageValues, SchedulePageAndKind)
{
    struct Case
    {
        ScheduleChoice choice;
        std::optional<ScheduleKind> kind;
    };
    // The frequency order on the page differs from the code order: index 0 is Once (code 4) and
    // index 1..3 are codes 1..3. With onDemand set, the result is OnDemand whatever the index.
    const Case cases[] = {
        {{true, 2}, ScheduleKind::OnDemand}, // on demand wins over the frequency
        {{false, 0}, ScheduleKind::Once},    {{false, 1}, ScheduleKind::Daily},
        {{false, 2}, ScheduleKind::Weekly},  {{false, 3}, ScheduleKind::Monthly},
        {{false, 4}, std::nullopt},          {{false, -1}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.choice.onDemand << " " << c.choice.scheduleType);
        EXPECT_EQ(scheduleKind(c.choice), c.kind);
        if (c.kind) {
            // Each accepted kind goes to its code, then to a page choice, then back to the same
            // kind.
            EXPECT_EQ(scheduleKind(*scheduleChoice(toInt(*c.kind))), c.kind);
        }
    }
    // Once comes back as index 0, and OnDemand sets onDemand with index 0.
    EXPECT_EQ(scheduleChoice(4), (ScheduleChoice{false, 0}));
    EXPECT_EQ(scheduleChoice(0), (ScheduleChoice{true, 0}));
    for (const std::int64_t code : {-1LL, 5LL})
        EXPECT_FALSE(scheduleChoice(code).has_value()) << code;
}
