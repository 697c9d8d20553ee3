#pragma once
// The values that start-up settles once and every window of Ferrovale reads: the version code,
// whether the program was started from the notification area, the automatic excludes, and the
// date, time and byte-size texts built the same way everywhere.
//
// Nothing here throws.

#include "core/SelectionEntry.h"
#include "core/ValueCodes.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>

namespace quorin::kit {

struct AppValues
{
    // gWindowsVersion: the job library's version code (8 on Linux).
    WindowsVersionCode windowsVersion = WindowsVersionCode::XP;
    // gStartedFromTray: the command line was "/I" (the scheduler's icon opened the program).
    bool startedFromTray = false;
    // AutoExcludes: the built-in exclusions, in their fixed order (the options dialog lists them).
    QList<cGlobalExclude> autoExcludes;
};

// What start-up settled; before start-up this machine's version code, the built-in excludes and
// "not started from the tray".
const AppValues &Values();
// Start-up only (and tests).
void SetValues(AppValues values);

// The built-in exclusions as the options dialog lists them.
QList<cGlobalExclude> BuildAutoExcludes();

// Date and time texts. Each is built from formatted pieces, so words between them are never read
// as format letters.
//  - FormatDate: "mm/dd/yy", for example 03/17/05.
//  - FormatShortDate: "mm/dd", for example 03/17.
//  - FormatTime: "hh:mm AMPM" on a 12-hour clock, for example 02:30 PM; the morning and
//    afternoon designators are the locale's, "AM" and "PM" where the locale has none.
//  - FormatDateTime: date, a blank and time, for example 03/17/05 02:30 PM; empty for an
//    invalid moment.
QString FormatDate(const QDate &date);
QString FormatShortDate(const QDate &date);
QString FormatTime(const QTime &time);
QString FormatDateTime(const QDateTime &moment);

// A byte count for the status panel and the prompts: below 1000 the plain number and "B"
// ("999 B", "-1 B"); below 1 000 000 kilobytes of 1024 with one decimal ("1.0 KB", "976.6 KB");
// else megabytes of 1 048 576 with one decimal ("1.0 MB", "4.8 MB").
QString FormatByteSize(double bytes);

} // namespace quorin::kit
