// The overwrite and password dialogs, opened window-modal through DialogRestoreDialogs.

#include "restore/wizard/RestorePrompts.h"

#include "kit/tests/ScriptedPrompts.h"
#include "testsupport/QtPrinters.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::restore;

namespace {

// Drives the overwrite and password dialogs through DialogRestoreDialogs against a shown owner
// widget, clicking their buttons with QTest and checking the answer each callback receives.
// openDialog finds the dialog as a visible child of the owner, and returns nullptr once it is
// hidden. Each ask call returns a handle that must stay in scope until the answer arrives, because
// dropping it closes the dialog without an answer. Captions with markup or very long paths check
// that the labels show plain text and wrap within the screen. An empty password is reported
// through the scripted prompts as a message, and the dialog stays open.
template <typename T> T *openDialog(QWidget &owner)
{
    T *dialog = owner.findChild<T *>();
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

// A click on a check box's own box.
void tick(QCheckBox *box)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

} // namespace

TEST(RestorePrompts, OverwriteAnswers)
{
    struct Case
    {
        const char *what;
        bool applyToAll;
        const char *button; // nullptr: the close box
        OverwriteAnswer expected;
    };
    // The closed case ticks Apply to All but expects it false, so closing the window does not
    // carry the tick over to later files.
    const Case cases[] = {
        {"Yes with Apply to All", true, "cmdYes", {OverwriteAnswer::Yes, true}},
        {"No", false, "cmdNo", {OverwriteAnswer::No, false}},
        {"No with Apply to All", true, "cmdNo", {OverwriteAnswer::No, true}},
        {"closed, Apply to All ticked", true, nullptr, {OverwriteAnswer::Closed, false}},
    };
    // One dialogs object serves every case. Each case has its own owner, so openDialog cannot pick
    // up a dialog left over from an earlier case.
    test::ScriptedPrompts prompts;
    DialogRestoreDialogs dialogs(prompts);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QWidget owner;
        owner.show();
        std::optional<OverwriteAnswer> answer;
        // The bold tags test the plain-text display. text() returns the caption in either format,
        // so textFormat is checked as well.
        const QString caption =
            QStringLiteral("Do you want to overwrite the existing copy of /home/ann/<b>a</b>.txt?");
        // The handle is declared after owner, so at the end of each iteration it is destroyed
        // first, while the owner still exists.
        auto handle = dialogs.askOverwrite(&owner, caption, [&](OverwriteAnswer a) { answer = a; });
        auto *dialog = openDialog<frmOverwrite>(owner);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("File Exists"));
        EXPECT_TRUE(dialog->isModal());
        const auto *label = dialog->findChild<QLabel *>(QStringLiteral("lblCaption"));
        EXPECT_EQ(label->text(), caption);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        if (c.applyToAll)
            tick(dialog->findChild<QCheckBox *>(QStringLiteral("chkAllFiles")));
        if (c.button)
            QTest::mouseClick(dialog->findChild<QPushButton *>(QString::fromLatin1(c.button)),
                              Qt::LeftButton);
        else
            dialog->close();
        // The callback has already run when the click or close returns, so the answer is checked
        // without waiting.
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->response, c.expected.response);
        EXPECT_EQ(answer->applyToAll, c.expected.applyToAll);
    }
}

// The question about a file deep down a long path stays within the screen, Yes and No in sight,
// the caption whole.
TEST(RestorePrompts, OverwriteOfADeepPathFitsTheScreen)
{
    test::ScriptedPrompts prompts;
    DialogRestoreDialogs dialogs(prompts);
    QWidget owner;
    owner.show();
    QString path = QStringLiteral("/home/ann");
    // Sixty levels of 200 repeated letters make a path of over 12 000 characters, far wider than
    // any screen, so the label must wrap. Level 0 uses 'a', level 26 uses 'a' again and level 27
    // uses 'b'.
    for (int level = 0; level < 60; ++level)
        path += QLatin1Char('/') + QString(200, QLatin1Char('a' + level % 26));
    const QString caption =
        QStringLiteral("Do you want to overwrite the existing copy of %1/a.txt?").arg(path);
    std::optional<OverwriteAnswer> answer;
    auto handle = dialogs.askOverwrite(&owner, caption, [&](OverwriteAnswer a) { answer = a; });
    auto *dialog = openDialog<frmOverwrite>(owner);
    ASSERT_TRUE(dialog);
    // Waiting for exposure lets the dialog take its final, screen-bound size before its geometry
    // is measured.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    const auto *label = dialog->findChild<QLabel *>(QStringLiteral("lblCaption"));
    EXPECT_EQ(label->text(), caption);
    // A label shorter than heightForWidth at its own width would clip its last lines.
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "every line there";
    const QRect screen = dialog->screen()->availableGeometry();
    EXPECT_LE(dialog->frameGeometry().height(), screen.height());
    EXPECT_LE(dialog->frameGeometry().width(), screen.width());
    auto *yes = dialog->findChild<QPushButton *>(QStringLiteral("cmdYes"));
    // Yes must lie inside the dialog rather than below its edge; otherwise the click that follows
    // would not test a visible button.
    EXPECT_TRUE(dialog->rect().contains(QRect(yes->mapTo(dialog, QPoint()), yes->size())));
    QTest::mouseClick(yes, Qt::LeftButton);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->response, OverwriteAnswer::Yes);
}

TEST(RestorePrompts, PasswordAsTypedNeverEmpty)
{
    test::ScriptedPrompts prompts;
    DialogRestoreDialogs dialogs(prompts);
    struct Case
    {
        QString typed;
        const char *button;
        std::optional<QString> expected;
    };
    // Leading, inner and trailing spaces survive, and a password of blanks alone is accepted, so
    // the text is not trimmed. Cancel and the close box both give nullopt.
    const Case cases[] = {
        {QStringLiteral(" pass word "), "cmdOK", QStringLiteral(" pass word ")},
        {QStringLiteral("   "), "cmdOK", QStringLiteral("   ")},
        {QStringLiteral("secret"), "cmdCancel", std::nullopt},
        {QStringLiteral("secret"), nullptr, std::nullopt}, // the close box
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + (c.button ? c.button : "close"));
        QWidget owner;
        owner.show();
        // The outer optional records whether the callback ran and the inner one holds its answer,
        // so a cancel (inner nullopt) is told apart from no answer at all.
        std::optional<std::optional<QString>> entered;
        auto handle =
            dialogs.askPassword(&owner, {}, [&](std::optional<QString> p) { entered = p; });
        auto *dialog = openDialog<frmPassword>(owner);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Enter Password"));
        auto *box = dialog->findChild<QLineEdit *>(QStringLiteral("txtPassword"));
        EXPECT_EQ(box->echoMode(), QLineEdit::Password);
        QTest::keyClicks(box, c.typed);
        if (c.button)
            QTest::mouseClick(dialog->findChild<QPushButton *>(QString::fromLatin1(c.button)),
                              Qt::LeftButton);
        else
            dialog->close();
        ASSERT_TRUE(entered.has_value());
        EXPECT_EQ(*entered, c.expected);
    }
    // None of the four answers above raised a message through the prompts.
    EXPECT_EQ(prompts.asked().size(), 0u);

    // OK on an empty box: the message, the dialog stays and the focus is back in the box.
    QWidget owner;
    owner.show();
    std::optional<std::optional<QString>> entered;
    auto handle = dialogs.askPassword(&owner, {}, [&](std::optional<QString> p) { entered = p; });
    auto *dialog = openDialog<frmPassword>(owner);
    ASSERT_TRUE(dialog);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("cmdOK")), Qt::LeftButton);
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.asked().front()->message.text, QStringLiteral("Please enter a password."));
    EXPECT_EQ(prompts.asked().front()->message.title, QStringLiteral("Ferrovale"));
    // The callback has not run, so OK on an empty box gives no answer.
    EXPECT_FALSE(entered.has_value());
    EXPECT_TRUE(dialog->isVisible());
    // Dropping the question closes the dialog without an answer.
    handle.reset();
    // Once closed through the handle, the dialog is hidden and the callback was never called.
    EXPECT_FALSE(openDialog<frmPassword>(owner));
    EXPECT_FALSE(entered.has_value());
}

// The password question names the job and the archive, and says so after a wrong password.
TEST(RestorePrompts, PasswordQuestionNamesTheSet)
{
    test::ScriptedPrompts prompts;
    DialogRestoreDialogs dialogs(prompts);
    struct Case
    {
        bool wrong;
        QString subject;
    };
    // Only the archive's file name, Docs.zip, appears, and the markup in the job name is shown
    // literally. A wrong previous password puts its sentence in front.
    const Case cases[] = {
        {false, QStringLiteral("The password of the backup file Docs.zip of the job <b>Docs</b>:")},
        {true, QStringLiteral("The password was wrong. The password of the backup file Docs.zip "
                              "of the job <b>Docs</b>:")},
    };
    for (const Case &c : cases) {
        QWidget owner;
        owner.show();
        auto handle = dialogs.askPassword(
            &owner, {QStringLiteral("<b>Docs</b>"), QStringLiteral("/b/Docs.zip"), c.wrong},
            [](std::optional<QString>) {});
        auto *dialog = openDialog<frmPassword>(owner);
        ASSERT_TRUE(dialog);
        const auto *label = dialog->findChild<QLabel *>(QStringLiteral("lblSubject"));
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text(), c.subject);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_TRUE(label->isVisible());
    }
}
