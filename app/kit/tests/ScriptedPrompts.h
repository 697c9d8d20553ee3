#pragma once
// The prompts of the windows' tests: every question is recorded and stays open until the test
// answers it (or its owner drops it); nothing is ever shown and nothing blocks.

#include "kit/UserPrompts.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace quorin::test {

class ScriptedPrompts : public kit::UserPrompts
{
public:
    struct Asked
    {
        enum class Kind { Message, Text, File, Files, Told } kind = Kind::Message;
        Message message;     // title and text (the prompt of a text question)
        QString defaultText; // a text question's default, a file question's folder
        QString filter;      // a file question's filter
        bool open = true;    // not answered and not dropped
        Answered answered;
        TextEntered entered;
        FileChosen chosen;
        FilesChosen chosenFiles;
    };

    QuestionHandle ask(QWidget *parent, const Message &message, Answered answered) override;
    QuestionHandle askText(QWidget *parent, const QString &title, const QString &prompt,
                           const QString &defaultText, TextEntered entered) override;
    QuestionHandle chooseFile(QWidget *parent, const QString &title, const QString &folder,
                              const QString &filter, FileChosen chosen) override;
    QuestionHandle chooseFiles(QWidget *parent, const QString &title, const QString &folder,
                               const QString &filter, FilesChosen chosen) override;
    void tell(QWidget *parent, const Message &message) override;

    // Everything asked so far, in order.
    const std::vector<std::shared_ptr<Asked>> &asked() const { return m_asked; }
    // The open questions (answerable), oldest first.
    std::vector<std::shared_ptr<Asked>> open() const;
    // The newest question that is still open; nullptr when none is.
    std::shared_ptr<Asked> current() const;

    // Answer the newest open question. Each returns false when no question of that kind is open.
    bool answer(Button button);
    bool answerText(const std::optional<QString> &text);
    bool answerFile(const std::optional<QString> &file);
    bool answerFiles(const QStringList &files);
    // What was told (message boxes that need no answer), in order.
    std::vector<Message> told() const;

private:
    QuestionHandle record(std::shared_ptr<Asked> asked);
    static std::shared_ptr<Asked> fileQuestion(Asked::Kind kind, const QString &title,
                                               const QString &folder, const QString &filter);
    // The newest open question when it is of that kind, now closed; nullptr otherwise.
    std::shared_ptr<Asked> take(Asked::Kind kind);
    std::vector<std::shared_ptr<Asked>> m_asked;
};

} // namespace quorin::test
