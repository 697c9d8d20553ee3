/*
 * Keeps a label's whole text in a dynamic property and fits it to the label's current width by
 * eliding each line on the right. The whole text becomes the tooltip only when something was cut.
 * show() sets up each label once: it adds a child event filter that refits on resize or font
 * change, and it sets the horizontal size policy to Ignored so the text never sets the width.
 * fullText() reads the property back.
 */
#include "shell/PanelText.h"

#include "kit/PlainText.h"

#include <QEvent>
#include <QLabel>
#include <QSizePolicy>

namespace quorin::PanelText {

namespace {

const char *const FullTextProperty = "quorinFullText";

void fit(QLabel &label)
{
    const QString full = fullText(label);
    // Margins count on both sides; the max keeps a label narrower than its margins at width 0
    // rather than negative.
    const int width = std::max(0, label.contentsRect().width() - 2 * label.margin());
    // Each line on its own: a text of several lines keeps them.
    QStringList lines = full.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = label.fontMetrics().elidedText(line, Qt::ElideRight, width);
    const QString shown = lines.join(QLatin1Char('\n'));
    label.setTextFormat(Qt::PlainText);
    label.setText(shown);
    label.setToolTip(shown == full ? QString() : kit::plainToolTip(full));
}

class Refit : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange)
            fit(static_cast<QLabel &>(*watched));
        // Returning false lets the label still handle its own resize and font change.
        return false;
    }
};

} // namespace

QString fullText(const QLabel &label)
{
    return label.property(FullTextProperty).toString();
}

void show(QLabel &label, const QString &text)
{
    // The Refit child marks a label as already set up, so repeated calls install only one filter.
    if (!label.findChild<Refit *>(QString(), Qt::FindDirectChildrenOnly)) {
        label.installEventFilter(new Refit(&label));
        // The layout gives the width; the text never asks for more.
        QSizePolicy policy = label.sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        label.setSizePolicy(policy);
        label.setWordWrap(false);
    }
    label.setProperty(FullTextProperty, text);
    fit(label);
}

} // namespace quorin::PanelText
