#pragma once
// The date pickers' display format: the user's short date format with the year written in
// full, so a typed or shown date is never read in the wrong century.

#include <QString>

class QDateEdit;

namespace quorin::jobeditor {

QString fullYearShortDateFormat();
// The format above and the pickers' range, 1 January 1601 to 31 December 9999.
void setUpDatePicker(QDateEdit &picker);

} // namespace quorin::jobeditor
