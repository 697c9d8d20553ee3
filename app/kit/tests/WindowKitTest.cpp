// The size-and-move helper, window icons and the real prompts opened without blocking.

#include "kit/DialogPrompts.h"
#include "kit/WindowSkin.h"
#include "kit/cSizeMoveHelper.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

using namespace quorin;
using namespace quorin::kit;

namespace {

// The handler gets width and height by reference and raises each to its floor. Each resize tests
// one floor alone: 200 wide becomes a 375 frame while 700 high is kept, and 100 high becomes a 530
// frame while 400 wide is kept.
TEST(SizeMoveHelper, TheSizingHandlerKeepsAMinimumSize)
{
    QWidget window;
    window.resize(500, 600);
    window.show();
    cSizeMoveHelper helper;
    helper.setSizingHandler([](int &, int &, int &width, int &height) {
        width = std::max(width, 375);
        height = std::max(height, 530);
    });
    helper.Attach(&window);

    // The limit holds for the outer frame; what the handler leaves alone stays as asked.
    window.resize(200, 700);
    EXPECT_EQ(window.frameGeometry().width(), 375);
    EXPECT_EQ(window.height(), 700);
    window.resize(400, 100);
    EXPECT_EQ(window.width(), 400);
    EXPECT_EQ(window.frameGeometry().height(), 530);

    // Once detached, the handler no longer runs, so a size below both floors is kept exactly.
    helper.Detach();
    window.resize(200, 200);
    EXPECT_EQ(window.size(), QSize(200, 200));
}

// With false, only the dialog gets the icon, and the owner keeps the application icon's cache key.
// With true, the owner's icon changes as well.
TEST(WindowSkin, IconsOnTheWindowAndItsOwners)
{
    QWidget owner;
    QWidget dialog(&owner, Qt::Dialog);
    SetWindowIcons(dialog, QStringLiteral("BACKUP"), false);
    EXPECT_FALSE(dialog.windowIcon().isNull());
    EXPECT_EQ(owner.windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
    SetWindowIcons(dialog, QStringLiteral("BACKUP"), true);
    EXPECT_NE(owner.windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
}

// Only a visible box is returned, so the result is a box that is still waiting for an answer; null
// when there is none.
QMessageBox *openBox(QWidget &parent)
{
    const auto boxes = parent.findChildren<QMessageBox *>();
    for (QMessageBox *box : boxes)
        if (box->isVisible())
            return box;
    return nullptr;
}

// ask returns a handle straight away. The callback runs only when a button is clicked, and
// resetting the handle closes the box without any answer.
TEST(DialogPrompts, AnswersArriveLaterAndADroppedQuestionNeverAnswers)
{
    QWidget window;
    window.show();
    DialogPrompts prompts;
    std::vector<UserPrompts::Button> answers;
    const UserPrompts::Message question{QStringLiteral("Run Backup"),
                                        QStringLiteral("Run backup [<b>x</b>] ?"),
                                        {UserPrompts::Button::Yes, UserPrompts::Button::No}};

    auto open =
        prompts.ask(&window, question, [&](UserPrompts::Button b) { answers.push_back(b); });
    QMessageBox *box = openBox(window);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), question.text);
    // The question holds "<b>" on purpose: plain text format shows the markup literally instead of
    // rendering it.
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->windowTitle(), question.title);
    EXPECT_TRUE(answers.empty()); // nothing waits for the answer
    box->button(QMessageBox::No)->click();
    ASSERT_EQ(answers, std::vector<UserPrompts::Button>{UserPrompts::Button::No});

    // Dropped before it was answered: the box goes away and the callback never runs.
    open = prompts.ask(&window, question, [&](UserPrompts::Button b) { answers.push_back(b); });
    box = openBox(window);
    ASSERT_NE(box, nullptr);
    open.reset();
    EXPECT_FALSE(box->isVisible());
    // Letting queued events run first means a late answer from the closed box would already have
    // arrived; the count stays at 1, so none came.
    QTest::qWait(0);
    EXPECT_EQ(answers.size(), 1u);

    // A text prompt: Cancel gives no text.
    std::vector<std::optional<QString>> texts;
    auto text = prompts.askText(&window, QStringLiteral("Copy Backup"),
                                QStringLiteral("Please input new backup name."), QString(),
                                [&](const std::optional<QString> &t) { texts.push_back(t); });
    // findChild is enough here because this is the only input dialog so far.
    auto *input = window.findChild<QInputDialog *>();
    ASSERT_NE(input, nullptr);
    input->setTextValue(QStringLiteral("Docs 2"));
    input->accept();
    text = prompts.askText(&window, QStringLiteral("Copy Backup"), QStringLiteral("again"),
                           QString(), [&](const std::optional<QString> &t) { texts.push_back(t); });
    QInputDialog *second = nullptr;
    // Keeps the last visible input dialog, because the accepted first one can still be among the
    // children.
    for (QInputDialog *candidate : window.findChildren<QInputDialog *>())
        if (candidate->isVisible())
            second = candidate;
    ASSERT_NE(second, nullptr);
    // Rejecting stands for Cancel, which reaches the callback as std::nullopt rather than as an
    // empty string.
    second->reject();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], QStringLiteral("Docs 2"));
    EXPECT_EQ(texts[1], std::nullopt);
}

} // namespace
