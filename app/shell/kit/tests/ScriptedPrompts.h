#pragma once
// A scripted stand-in for the prompts of the windows: records every message and question and
// answers from queues the test fills (an empty queue answers "cancelled").

#include "kit/UserPrompts.h"
#include "kit/mPopUpBalloon.h"

#include <QPointer>
#include <QWidget>

#include <deque>
#include <vector>

namespace quorin::test {

class ScriptedPrompts : public kit::UserPrompts
{
public:
    struct Shown
    {
        QString title;
        QString text;
    };

    void Message(QWidget *, const QString &title, const QString &text,
                 std::function<void()> closed = {}) override
    {
        messages.push_back({title, text});
        if (closed)
            closed();
    }
    void AskText(QWidget *, const QString &title, const QString &prompt, const QString &,
                 std::function<void(std::optional<QString>)> answered) override
    {
        questions.push_back({title, prompt});
        std::optional<QString> answer;
        if (!textAnswers.empty()) {
            answer = textAnswers.front();
            textAnswers.pop_front();
        }
        if (answered)
            answered(answer);
    }
    void ChooseFiles(QWidget *, const QString &title, const QString &, const QString &,
                     std::function<void(QStringList)> chosen) override
    {
        questions.push_back({title, QString()});
        QStringList answer;
        if (!fileAnswers.empty()) {
            answer = fileAnswers.front();
            fileAnswers.pop_front();
        }
        if (chosen)
            chosen(answer);
    }

    std::vector<Shown> messages;
    std::vector<Shown> questions;
    std::deque<std::optional<QString>> textAnswers;
    std::deque<QStringList> fileAnswers;
};

// Records validation messages with the object name of the box they point at.
class RecordingValidation : public kit::ValidationMessages
{
public:
    struct Shown
    {
        QString box;
        QString title;
        QString text;
        bool boxVisible = false;
    };
    void ShowValidationMessage(QWidget *box, const QString &title, const QString &text) override
    {
        shown.push_back(
            {box ? box->objectName() : QString(), title, text, box && box->isVisible()});
    }
    std::vector<Shown> shown;
};

} // namespace quorin::test
