#pragma once
// Texts of the status panel: a line wider than its label is cut at its end with "…" (never
// inside a letter) and the whole text is the label's tooltip; a text that fits has no
// tooltip. The label keeps cutting the text again as it is resized, and never widens the window.

#include <QString>

class QLabel;

namespace quorin::PanelText {

void show(QLabel &label, const QString &text);
// The whole text last given to show().
QString fullText(const QLabel &label);

} // namespace quorin::PanelText
