#include "kit/PlainText.h"

#include <QLabel>
#include <QTextDocument>

namespace quorin::kit {

void showPlainText(QLabel &label, const QString &text)
{
    label.setTextFormat(Qt::PlainText);
    label.setText(text);
}

QString plainToolTip(const QString &text)
{
    if (text.isEmpty())
        return text; // an empty tooltip is no tooltip
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

} // namespace quorin::kit
