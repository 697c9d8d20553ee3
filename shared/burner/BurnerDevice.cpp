/*
 * Builds and splits "<model>,<drive text>" names. The constructor turns commas into blanks and
 * collapses whitespace, so the first comma always ends the model.
 */
#include "burner/BurnerDevice.h"

namespace quorin {

BurnerDevice::BurnerDevice(const QString &modelText, const QString &drive)
    : model(QString(modelText).replace(QLatin1Char(','), QLatin1Char(' ')).simplified()),
      driveText(drive)
{}

QString BurnerDevice::displayName() const
{
    return model + QLatin1Char(',') + driveText;
}

QString BurnerDevice::driveTextOf(const QString &displayName)
{
    const qsizetype comma = displayName.indexOf(QLatin1Char(','));
    // "Acme DVD,stdio:/a,b" gives "stdio:/a,b"; commas after the first stay in the drive text.
    return comma < 0 ? QString() : displayName.mid(comma + 1);
}

bool BurnerDevice::isPseudoDrive(const QString &driveText)
{
    return driveText.startsWith(QLatin1String("stdio:"));
}

} // namespace quorin
