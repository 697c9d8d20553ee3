/*
 * Reads the three check states as 0, 1 and 2; writing a read 2 back clears the box.
 */
#include "jobeditor/pages/BoxValue.h"

#include <QCheckBox>

namespace quorin::jobeditor {

int boxValue(const QCheckBox &box)
{
    switch (box.checkState()) {
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 2;
    case Qt::Unchecked:
        break;
    }
    return 0;
}

void setBoxValue(QCheckBox &box, int value)
{
    box.setChecked(value == 1);
}

} // namespace quorin::jobeditor
