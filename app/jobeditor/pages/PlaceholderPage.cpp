#include "jobeditor/pages/PlaceholderPage.h"

#include "kit/PlainText.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quorin::jobeditor {

PlaceholderPage::PlaceholderPage(const QString &what, std::function<QString()> summary,
                                 QWidget *parent)
    : QWidget(parent), m_what(what), m_summary(std::move(summary)), m_text(new QLabel(this))
{
    m_text->setObjectName(QStringLiteral("lblPlaceholder"));
    m_text->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addStretch();
}

void PlaceholderPage::showEvent(QShowEvent *event)
{
    // Built on each show, so the text follows values loaded since; a null callback leaves the part
    // after the colon empty.
    kit::showPlainText(
        *m_text, QStringLiteral("%1: %2\n\nThese settings are kept as they are when you save.")
                     .arg(m_what, m_summary ? m_summary() : QString()));
    QWidget::showEvent(event);
}

} // namespace quorin::jobeditor
