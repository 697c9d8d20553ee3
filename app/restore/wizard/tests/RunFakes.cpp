/*
 * Records each overwrite or password question as a shared Asked entry instead of showing a dialog,
 * and returns a handle that marks the entry closed when dropped. A test finds the newest open
 * entry with current() and answers it with answerOverwrite or answerPassword, which close the
 * entry and then call the run's callback.
 */
#include "restore/wizard/tests/RunFakes.h"

namespace quorin::test {

namespace {

class DialogHandle : public kit::UserPrompts::Question
{
public:
    explicit DialogHandle(std::weak_ptr<ScriptedRestoreDialogs::Asked> asked)
        : m_asked(std::move(asked))
    {}
    ~DialogHandle() override
    {
        // The handle holds only a weak reference, so it never keeps the entry alive. If the entry
        // is gone, dropping the handle does nothing.
        if (auto asked = m_asked.lock())
            asked->open = false;
    }

private:
    std::weak_ptr<ScriptedRestoreDialogs::Asked> m_asked;
};

} // namespace

restore::RestoreDialogs::Handle
ScriptedRestoreDialogs::askOverwrite(QWidget *, const QString &caption,
                                     std::function<void(restore::OverwriteAnswer)> answered)
{
    auto question = std::make_shared<Asked>();
    question->caption = caption;
    question->answered = std::move(answered);
    // asked owns the entry, and the handle only observes it.
    asked.push_back(question);
    return std::make_unique<DialogHandle>(question);
}

restore::RestoreDialogs::Handle
ScriptedRestoreDialogs::askPassword(QWidget *, const restore::PasswordRequest &request,
                                    std::function<void(std::optional<QString>)> entered)
{
    auto question = std::make_shared<Asked>();
    question->password = true;
    question->request = request;
    question->entered = std::move(entered);
    asked.push_back(question);
    return std::make_unique<DialogHandle>(question);
}

std::shared_ptr<ScriptedRestoreDialogs::Asked> ScriptedRestoreDialogs::current() const
{
    // The search runs newest first, so the latest open question wins and closed ones are skipped.
    // It returns nullptr when none is open.
    for (auto it = asked.rbegin(); it != asked.rend(); ++it)
        if ((*it)->open)
            return *it;
    return nullptr;
}

bool ScriptedRestoreDialogs::answerOverwrite(restore::OverwriteAnswer answer)
{
    const auto question = current();
    // Returns false when nothing is open or the open question asks for a password, so the test's
    // ASSERT fails.
    if (!question || question->password)
        return false;
    // The entry is closed before the callback runs, so a question the callback raises becomes
    // current and this one cannot be answered twice.
    question->open = false;
    question->answered(answer);
    return true;
}

bool ScriptedRestoreDialogs::answerPassword(const std::optional<QString> &password)
{
    const auto question = current();
    if (!question || !question->password)
        return false;
    question->open = false;
    question->entered(password);
    return true;
}

} // namespace quorin::test
