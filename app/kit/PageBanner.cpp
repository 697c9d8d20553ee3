/*
 * Builds the banner's three labels and lays them out as a fixed-size picture on the left, beside a
 * column with the bold title above the word-wrapped description. showPage then fills all three for
 * each page, and title and description read the texts back from the labels. showPage depends on
 * the picture's fixed height, which the constructor sets, so the constructor's setup must stay in
 * place.
 */
#include "kit/PageBanner.h"

#include "kit/ImageLists.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quorin::kit {

namespace {

constexpr int PictureSize = 40;

} // namespace

PageBanner::PageBanner(QWidget *parent)
    : QFrame(parent), m_picture(new QLabel(this)), m_title(new QLabel(this)),
      m_description(new QLabel(this))
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    m_picture->setObjectName(QStringLiteral("picBanner"));
    m_picture->setFixedSize(PictureSize, PictureSize);
    m_picture->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_title->setObjectName(QStringLiteral("lblTitle"));
    m_title->setTextFormat(Qt::PlainText);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_description->setObjectName(QStringLiteral("lblDescription"));
    m_description->setTextFormat(Qt::PlainText);
    m_description->setWordWrap(true);

    auto *texts = new QVBoxLayout;
    texts->addWidget(m_title);
    texts->addWidget(m_description);
    auto *row = new QHBoxLayout(this);
    row->addWidget(m_picture);
    // Stretch 1 gives all spare width to the text column, so the picture keeps its fixed 40
    // pixels.
    row->addLayout(texts, 1);
}

void PageBanner::showPage(const cVBALImageList &icons, const QString &iconKey, const QString &title,
                          const QString &description)
{
    m_title->setText(title);
    m_description->setText(description);
    // Only the x of the list's banner position is used, as the label's indent. It is asked for a
    // picture as high as the label, which is always PictureSize (40) because the constructor fixed
    // that size.
    m_picture->setIndent(icons.BannerPosition(m_picture->height()).x());
    m_picture->setPixmap(icons.Picture(iconKey));
}

QString PageBanner::title() const
{
    return m_title->text();
}

QString PageBanner::description() const
{
    return m_description->text();
}

} // namespace quorin::kit
