#pragma once
// Texts that come from a job, a path, a server or the engine are shown as they are, never
// read as rich text: a job named "<b>Docs</b>" shows those very characters.

#include <QString>

class QLabel;

namespace quorin::kit {

// Sets the label to show the text as plain text.
void showPlainText(QLabel &label, const QString &text);
// A tooltip that shows the text as it is (tooltips take rich text whenever it looks like it).
QString plainToolTip(const QString &text);

} // namespace quorin::kit
