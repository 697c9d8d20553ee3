// Texts from jobs and paths shown as they are, in labels and tooltips.

#include "kit/PlainText.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTextDocument>

using namespace quorin;

TEST(PlainText, LabelsAndToolTipsShowTheCharactersAsTheyAre)
{
    const QString texts[] = {
        QStringLiteral("<b>Docs</b>"),
        QStringLiteral("/home/ann/a & b/<i>"),
        QStringLiteral("two\nlines  with   blanks"),
        QStringLiteral("&amp; stays &amp;"),
        QStringLiteral("plain"),
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        QLabel label(QStringLiteral("<b>before</b>"));
        kit::showPlainText(label, text);
        EXPECT_EQ(label.textFormat(), Qt::PlainText);
        EXPECT_EQ(label.text(), text);

        // What a tooltip shows is the rich text read back into plain text.
        const QString tip = kit::plainToolTip(text);
        ASSERT_TRUE(Qt::mightBeRichText(tip));
        QTextDocument shown;
        shown.setHtml(tip);
        EXPECT_EQ(shown.toPlainText(), text);
    }
    EXPECT_TRUE(kit::plainToolTip(QString()).isEmpty());
}
