/*
 * Widens each year field of the locale's short date format to four digits, so "M/d/yy" becomes
 * "M/d/yyyy", and gives a date picker that format and a fixed range.
 */
#include "jobeditor/pages/DateFormat.h"

#include <QDateEdit>
#include <QLocale>
#include <QRegularExpression>

namespace quorin::jobeditor {

QString fullYearShortDateFormat()
{
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    static const QRegularExpression years(QStringLiteral("y+"));
    format.replace(years, QStringLiteral("yyyy"));
    return format;
}

void setUpDatePicker(QDateEdit &picker)
{
    picker.setDisplayFormat(fullYearShortDateFormat());
    picker.setDateRange(QDate(1601, 1, 1), QDate(9999, 12, 31));
}

} // namespace quorin::jobeditor
