/*
 * Keeps the process-wide AppValues in one function-local static, built on first use from the
 * machine's version code and the built-in excludes, and replaced whole by SetValues. Values hands
 * out a reference, so a holder sees a later SetValues. The date, time and byte-size helpers build
 * fixed-format texts independent of that state.
 */
#include "kit/AppValues.h"

#include "job/cOSVersion.h"

#include <QLocale>

namespace quorin::kit {

namespace {

AppValues &stored()
{
    // Created on the first call to Values or SetValues; C++ makes this initialisation run once
    // even with several threads.
    static AppValues values{cOSVersion().WindowsVersion(), false, BuildAutoExcludes()};
    return values;
}

// A number with one decimal, without digit grouping.
QString oneDecimal(double value)
{
    return QString::number(value, 'f', 1);
}

} // namespace

const AppValues &Values()
{
    return stored();
}

void SetValues(AppValues values)
{
    stored() = std::move(values);
}

QList<cGlobalExclude> BuildAutoExcludes()
{
    return AutoExcludes();
}

QString FormatDate(const QDate &date)
{
    // QDate::toString with a pattern gives an empty text for an invalid date.
    return date.toString(QStringLiteral("MM/dd/yy"));
}

QString FormatShortDate(const QDate &date)
{
    return date.toString(QStringLiteral("MM/dd"));
}

QString FormatTime(const QTime &time)
{
    if (!time.isValid())
        return {};
    const QLocale locale;
    const bool afternoon = time.hour() >= 12;
    QString designator = afternoon ? locale.pmText() : locale.amText();
    if (designator.isEmpty())
        designator = afternoon ? QStringLiteral("PM") : QStringLiteral("AM");
    // Hours 0 and 12 both show as 12. For example, 00:15 gives "12:15 AM" and 13:05 gives "01:05
    // PM".
    const int hour12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(hour12, 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(designator);
}

QString FormatDateTime(const QDateTime &moment)
{
    if (!moment.isValid())
        return {};
    return FormatDate(moment.date()) + QLatin1Char(' ') + FormatTime(moment.time());
}

QString FormatByteSize(double bytes)
{
    if (bytes < 1000)
        return QString::number(bytes, 'g', 15) + QStringLiteral(" B");
    // Counts from 1000 to 1023 already show as kilobytes. For example, 1000 / 1024 = 0.977 rounds
    // to "1.0 KB".
    if (bytes < 1000000)
        return oneDecimal(bytes / 1024) + QStringLiteral(" KB");
    // For example, 1 000 000 / 1 048 576 = 0.954 rounds to "1.0 MB".
    return oneDecimal(bytes / 1024 / 1024) + QStringLiteral(" MB");
}

} // namespace quorin::kit
