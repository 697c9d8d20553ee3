/*
 * Checks the fixed text for each burner state code, the stage suffix on progress texts, and how
 * BurnerDevice builds a display name and recovers the drive text from it.
 */
#include "burner/BurnerDevice.h"
#include "burner/BurnerState.h"

#include <gtest/gtest.h>

using namespace quorin;

// Codes outside 0 to 8, such as 9 and -1, must fall back to the unknown-state text instead of
// failing.
TEST(BurnerState, TextsOfEveryCode)
{
    const struct
    {
        int code;
        const char *text;
    } cases[] = {
        {0, "Idle"},
        {1, "Writing to CD"},
        {2, "Erasing CD"},
        {3, "Background formatting CD"},
        {4, "Closing track on CD"},
        {5, "Preparing CD"},
        {6, "Being aborted by user"},
        {7, "Importing CD session"},
        {8, "Being aborted, burn error"},
        {9, "?????"},
        {-1, "?????"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(burnerStateText(c.code), QString::fromUtf8(c.text)) << c.code;
    EXPECT_EQ(burnerStateText(BurnerState::ClosingTrack), QStringLiteral("Closing track on CD"));
}

TEST(BurnerState, ProgressTextNamesTheStage)
{
    EXPECT_EQ(burnerProgressText(1, true), QStringLiteral("Writing to CD (Testing Stage)"));
    EXPECT_EQ(burnerProgressText(1, false), QStringLiteral("Writing to CD (Writing Stage)"));
    // An unknown code keeps its fallback text but still gets the stage suffix.
    EXPECT_EQ(burnerProgressText(42, false), QStringLiteral("????? (Writing Stage)"));
}

// The model's comma is dropped and its doubled spaces collapse, so the first comma of the display
// name separates model from drive. A drive text may itself hold commas, as the image-file case
// shows.
TEST(BurnerDevice, DisplayNameSplitsAtTheFirstComma)
{
    const struct
    {
        const char *model;
        const char *drive;
        const char *display;
    } cases[] = {
        {"HL-DT-ST DVDRAM GH24NSD1", "/dev/sr0", "HL-DT-ST DVDRAM GH24NSD1,/dev/sr0"},
        {"Image file", "stdio:/tmp/a,b/disc.iso", "Image file,stdio:/tmp/a,b/disc.iso"},
        {"Odd, Vendor  Model", "/dev/sr1", "Odd Vendor Model,/dev/sr1"},
    };
    for (const auto &c : cases) {
        const BurnerDevice device(QString::fromUtf8(c.model), QString::fromUtf8(c.drive));
        EXPECT_EQ(device.displayName(), QString::fromUtf8(c.display));
        EXPECT_EQ(BurnerDevice::driveTextOf(device.displayName()), QString::fromUtf8(c.drive));
    }
    // Text without a comma yields an empty drive text. A stdio: address counts as a pseudo-drive
    // and a device path does not.
    EXPECT_EQ(BurnerDevice::driveTextOf(QStringLiteral("no comma")), QString());
    EXPECT_TRUE(BurnerDevice::isPseudoDrive(QStringLiteral("stdio:/tmp/x.iso")));
    EXPECT_FALSE(BurnerDevice::isPseudoDrive(QStringLiteral("/dev/sr0")));
}
