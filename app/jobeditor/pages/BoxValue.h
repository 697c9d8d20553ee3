#pragma once
// A check box as the pages' whole number: 0 off, 1 on, 2 partly ticked. Setting 1 ticks it
// and any other value clears it.

class QCheckBox;

namespace quorin::jobeditor {

int boxValue(const QCheckBox &box);
void setBoxValue(QCheckBox &box, int value);

} // namespace quorin::jobeditor
