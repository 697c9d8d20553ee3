// Validation messages: a balloon at the box on version codes 8 and 9, a message box elsewhere
// and whenever there is no box on screen to point at.

#include "kit/mPopUpBalloon.h"

#include "kit/tests/ScriptedPrompts.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

using namespace quorin;

namespace {

// A shown 300x200 window with two named line edits. addWidget reparents the edits to widget, which
// then deletes them.
struct Window
{
    Window()
    {
        auto *layout = new QVBoxLayout(&widget);
        first->setObjectName(QStringLiteral("first"));
        second->setObjectName(QStringLiteral("second"));
        layout->addWidget(first);
        layout->addWidget(second);
        widget.resize(300, 200);
        widget.show();
    }
    QWidget widget;
    QLineEdit *first = new QLineEdit;
    QLineEdit *second = new QLineEdit;
};

// The box's lower edge, in global coordinates, from its left end to its right.
bool pointsAt(const kit::BalloonTip &balloon, const QWidget &box)
{
    // Tip() is in global coordinates, and the edge is the box's bottom pixel row. The pixel just
    // below the tip must lie inside the balloon, so the balloon hangs below the box.
    const QPoint tip = balloon.Tip();
    const QRect edge(box.mapToGlobal(QPoint(0, box.height() - 1)), QSize(box.width(), 1));
    return edge.contains(tip) && balloon.geometry().contains(tip + QPoint(0, 1));
}

} // namespace

TEST(ValidationMessages, BalloonsPointAtTheirBoxOnCodes8And9)
{
    // Both codes go through the balloon path, each with its own window and prompts.
    for (const WindowsVersionCode code : {WindowsVersionCode::XP, WindowsVersionCode::Server2003}) {
        Window window;
        test::ScriptedPrompts prompts;
        kit::PopUpBalloon messages(code, prompts);

        // The markup in the text is kept as given.
        messages.ShowValidationMessage(window.first, QStringLiteral("Backup Name"),
                                       QStringLiteral("Please enter <b>backup</b> name."));
        // The helper keeps a single balloon, which is reused by the next message below.
        kit::BalloonTip *balloon = messages.BalloonHelper().Balloon();
        ASSERT_NE(balloon, nullptr);
        EXPECT_TRUE(balloon->isVisible());
        EXPECT_EQ(balloon->Title(), QStringLiteral("Backup Name"));
        EXPECT_EQ(balloon->Text(), QStringLiteral("Please enter <b>backup</b> name."));
        EXPECT_EQ(messages.BalloonHelper().BalloonTipIcon(), kit::BalloonTip::Information);
        EXPECT_TRUE(pointsAt(*balloon, *window.first));

        // The next message points at its own box; typing in it sends the balloon away.
        messages.ShowValidationMessage(window.second, QStringLiteral("Password"),
                                       QStringLiteral("Both passwords are not the same."));
        EXPECT_TRUE(pointsAt(*balloon, *window.second));
        EXPECT_FALSE(pointsAt(*balloon, *window.first));
        EXPECT_EQ(balloon->Text(), QStringLiteral("Both passwords are not the same."));
        // The key press is sent straight to the second box, the one the balloon points at.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(window.second, &key);
        EXPECT_FALSE(balloon->isVisible());
        // The balloon path never goes through the prompts.
        EXPECT_TRUE(prompts.asked().empty());
    }
}

TEST(ValidationMessages, MessageBoxOnOtherCodesAndWithoutABoxOnScreen)
{
    Window window;
    {
        test::ScriptedPrompts prompts;
        // On this code the message goes to prompts.tell and no balloon is ever made.
        kit::PopUpBalloon messages(WindowsVersionCode::Code7, prompts);
        messages.ShowValidationMessage(window.first, QStringLiteral("Where to Back Up"),
                                       QStringLiteral("Please input destination folder."));
        ASSERT_EQ(prompts.told().size(), 1u);
        EXPECT_EQ(prompts.told()[0].title, QStringLiteral("Where to Back Up"));
        EXPECT_EQ(prompts.told()[0].text, QStringLiteral("Please input destination folder."));
        EXPECT_EQ(messages.BalloonHelper().Balloon(), nullptr);
    }
    {
        test::ScriptedPrompts prompts;
        kit::PopUpBalloon messages(WindowsVersionCode::XP, prompts);
        // A hidden box has nothing on screen to point at, so even XP falls back to a message box.
        window.second->hide();
        messages.ShowValidationMessage(window.second, QStringLiteral("Password"),
                                       QStringLiteral("Please input password."));
        // A null box takes the same message-box path.
        messages.ShowValidationMessage(nullptr, QStringLiteral("Encryption"),
                                       QStringLiteral("No box."));
        ASSERT_EQ(prompts.told().size(), 2u);
        EXPECT_EQ(prompts.told()[0].text, QStringLiteral("Please input password."));
        EXPECT_EQ(prompts.told()[1].title, QStringLiteral("Encryption"));
    }
}

TEST(ValidationMessages, CueBannerIsThePlaceholder)
{
    Window window;
    kit::cTextBoxXP helper;
    // The text box must be set before the cue banner, which becomes that box's placeholder text.
    helper.setTextBox(window.first);
    helper.setCueBanner(QStringLiteral("for example Documents"));
    EXPECT_EQ(window.first->placeholderText(), QStringLiteral("for example Documents"));
    EXPECT_EQ(helper.CueBanner(), QStringLiteral("for example Documents"));
    helper.setBalloonTipText(QStringLiteral("t"));
    // Balloon tip text is set first; the box is shown, so showing the tip succeeds.
    EXPECT_TRUE(helper.ShowBalloonTip());
    helper.HideBalloonTip();
    EXPECT_FALSE(helper.Balloon()->isVisible());
}
