/*
 * Each question becomes a shared Asked record kept in m_asked. The caller gets a Handle that holds
 * only a weak pointer, and destroying the handle marks the record closed, so a dropped question
 * can no longer be answered. Each answer function takes the newest open record only when it is of
 * the requested kind, closes it, then calls the stored callback. tell adds a record that is
 * already closed, so told() lists it but it never becomes current.
 */
#include "kit/tests/ScriptedPrompts.h"

namespace quorin::test {

namespace {

class Handle : public kit::UserPrompts::Question
{
public:
    explicit Handle(std::weak_ptr<ScriptedPrompts::Asked> asked) : m_asked(std::move(asked)) {}
    // If the ScriptedPrompts and its records are gone, lock fails and nothing is touched.
    ~Handle() override
    {
        if (auto asked = m_asked.lock())
            asked->open = false;
    }

private:
    std::weak_ptr<ScriptedPrompts::Asked> m_asked;
};

} // namespace

kit::UserPrompts::QuestionHandle ScriptedPrompts::record(std::shared_ptr<Asked> asked)
{
    // The record list owns the record; the handle only observes it.
    m_asked.push_back(asked);
    return std::make_unique<Handle>(asked);
}

kit::UserPrompts::QuestionHandle ScriptedPrompts::ask(QWidget *, const Message &message,
                                                      Answered answered)
{
    auto asked = std::make_shared<Asked>();
    asked->message = message;
    asked->answered = std::move(answered);
    return record(asked);
}

kit::UserPrompts::QuestionHandle ScriptedPrompts::askText(QWidget *, const QString &title,
                                                          const QString &prompt,
                                                          const QString &defaultText,
                                                          TextEntered entered)
{
    auto asked = std::make_shared<Asked>();
    asked->kind = Asked::Kind::Text;
    // A text question carries its prompt as the message text, with Ok and Cancel buttons.
    asked->message = {title, prompt, {Button::Ok, Button::Cancel}};
    asked->defaultText = defaultText;
    asked->entered = std::move(entered);
    return record(asked);
}

// Shared by both file questions: there is no message text, and the folder goes into defaultText.
std::shared_ptr<ScriptedPrompts::Asked> ScriptedPrompts::fileQuestion(Asked::Kind kind,
                                                                      const QString &title,
                                                                      const QString &folder,
                                                                      const QString &filter)
{
    auto asked = std::make_shared<Asked>();
    asked->kind = kind;
    asked->message = {title, QString(), {Button::Ok, Button::Cancel}};
    asked->defaultText = folder;
    asked->filter = filter;
    return asked;
}

kit::UserPrompts::QuestionHandle ScriptedPrompts::chooseFile(QWidget *, const QString &title,
                                                             const QString &folder,
                                                             const QString &filter,
                                                             FileChosen chosen)
{
    auto asked = fileQuestion(Asked::Kind::File, title, folder, filter);
    asked->chosen = std::move(chosen);
    return record(asked);
}

kit::UserPrompts::QuestionHandle ScriptedPrompts::chooseFiles(QWidget *, const QString &title,
                                                              const QString &folder,
                                                              const QString &filter,
                                                              FilesChosen chosen)
{
    auto asked = fileQuestion(Asked::Kind::Files, title, folder, filter);
    asked->chosenFiles = std::move(chosen);
    return record(asked);
}

void ScriptedPrompts::tell(QWidget *, const Message &message)
{
    auto asked = std::make_shared<Asked>();
    asked->kind = Asked::Kind::Told;
    asked->message = message;
    // Never open, so current(), open() and every answer function skip it.
    asked->open = false;
    m_asked.push_back(asked);
}

// Kept in recording order, so the result is oldest first.
std::vector<std::shared_ptr<ScriptedPrompts::Asked>> ScriptedPrompts::open() const
{
    std::vector<std::shared_ptr<Asked>> found;
    for (const auto &asked : m_asked)
        if (asked->open)
            found.push_back(asked);
    return found;
}

std::shared_ptr<ScriptedPrompts::Asked> ScriptedPrompts::current() const
{
    const auto all = open();
    // The last open record is the newest, because records are only ever appended.
    return all.empty() ? nullptr : all.back();
}

std::shared_ptr<ScriptedPrompts::Asked> ScriptedPrompts::take(Asked::Kind kind)
{
    const auto asked = current();
    // When the kinds differ the question stays open and nothing is closed.
    if (!asked || asked->kind != kind)
        return nullptr;
    // It is closed before the caller runs the callback, so a question that the callback asks
    // becomes the new current one.
    asked->open = false;
    return asked;
}

bool ScriptedPrompts::answer(Button button)
{
    const auto asked = take(Asked::Kind::Message);
    // The return is true even when no callback was given, because a question of the kind was open.
    if (asked && asked->answered)
        asked->answered(button);
    return asked != nullptr;
}

bool ScriptedPrompts::answerText(const std::optional<QString> &text)
{
    const auto asked = take(Asked::Kind::Text);
    if (asked && asked->entered)
        asked->entered(text);
    return asked != nullptr;
}

bool ScriptedPrompts::answerFiles(const QStringList &files)
{
    const auto asked = take(Asked::Kind::Files);
    if (asked && asked->chosenFiles)
        asked->chosenFiles(files);
    return asked != nullptr;
}

// Scans every record in order; Told records are never open, so all of them are listed.
std::vector<kit::UserPrompts::Message> ScriptedPrompts::told() const
{
    std::vector<Message> found;
    for (const auto &asked : m_asked)
        if (asked->kind == Asked::Kind::Told)
            found.push_back(asked->message);
    return found;
}

bool ScriptedPrompts::answerFile(const std::optional<QString> &file)
{
    const auto asked = take(Asked::Kind::File);
    if (asked && asked->chosen)
        asked->chosen(file);
    return asked != nullptr;
}

} // namespace quorin::test
