#pragma once
// One writer as the destination page lists it. Its display name is "<vendor model>,<drive
// text>": the job editor keeps the text after the first "," as the job's drive text, so the
// model part never holds a ",".

#include <QString>

namespace quorin {

struct BurnerDevice
{
    QString model;     // "<vendor> <product>", or "Image file" for a pseudo-drive
    QString driveText; // what selects the writer: a device address ("/dev/sr0") or "stdio:<file>"

    BurnerDevice() = default;
    BurnerDevice(const QString &modelText, const QString &drive);

    QString displayName() const;
    // The drive text of a display name: everything after its first ","; empty without one.
    static QString driveTextOf(const QString &displayName);
    // True for a "stdio:" address, a file that stands in for a disc.
    static bool isPseudoDrive(const QString &driveText);

    friend bool operator==(const BurnerDevice &, const BurnerDevice &) = default;
};

} // namespace quorin
