#pragma once
// Finding a page's control by its name in the windows' tests.

#include <QWidget>

#include <gtest/gtest.h>

namespace quorin::test {

template <typename T> T *control(QWidget &page, const char *name)
{
    T *found = page.findChild<T *>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

} // namespace quorin::test

#include "kit/tests/ScriptedPrompts.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace quorin::test {

// Answers the question Save asks about a destination folder that does not exist, when it was
// asked: through the test's prompts, or (the main window's entry points) in its message box.
inline void answerFolderQuestion(ScriptedPrompts &prompts,
                                 kit::UserPrompts::Button answer = kit::UserPrompts::Button::No)
{
    const auto asked = prompts.current();
    if (asked && asked->message.text.startsWith(QStringLiteral("The destination folder")))
        prompts.answer(answer);
}

inline void answerFolderQuestion(QWidget &window)
{
    for (QMessageBox *box : window.findChildren<QMessageBox *>())
        if (box->isVisible() && box->text().startsWith(QStringLiteral("The destination folder")))
            box->button(QMessageBox::No)->click();
}

} // namespace quorin::test
