#pragma once
// Every question a window asks the user (a message box, a text prompt, a file choice) goes
// through this interface, so tests answer it with a script and no test ever waits on a box.
//
// Questions are window-modal and never block: the call returns at once with a handle and the
// answer arrives later through the callback, on the user-interface thread. Dropping the handle
// closes the question without an answer (a question that no longer applies, for example one the
// engine stopped waiting for). The callback runs at most once, and never after its handle is gone.
//
// Every text is shown as plain text.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace quorin::kit {

class UserPrompts
{
public:
    enum class Button { Ok, Cancel, Yes, No, Retry };
    enum class Icon { None, Information, Question, Warning, Critical };

    struct Message
    {
        QString title;
        QString text;
        QList<Button> buttons{Button::Ok};
        Icon icon = Icon::None;
    };

    // An open question; destroying it closes the question without an answer.
    class Question
    {
    public:
        virtual ~Question() = default;
    };
    using QuestionHandle = std::unique_ptr<Question>;

    // The button chosen; closing the box counts as its Cancel or No button (else its last).
    using Answered = std::function<void(Button)>;
    // The text typed; std::nullopt on Cancel.
    using TextEntered = std::function<void(const std::optional<QString> &)>;
    // The file chosen; std::nullopt on Cancel.
    using FileChosen = std::function<void(const std::optional<QString> &)>;
    // The files chosen, in order; none on Cancel.
    using FilesChosen = std::function<void(const QStringList &)>;

    virtual ~UserPrompts() = default;

    virtual QuestionHandle ask(QWidget *parent, const Message &message, Answered answered) = 0;
    virtual QuestionHandle askText(QWidget *parent, const QString &title, const QString &prompt,
                                   const QString &defaultText, TextEntered entered) = 0;
    virtual QuestionHandle chooseFile(QWidget *parent, const QString &title, const QString &folder,
                                      const QString &filter, FileChosen chosen) = 0;
    // Several files at once; where the prompts offer no such choice, one file through chooseFile.
    virtual QuestionHandle chooseFiles(QWidget *parent, const QString &title, const QString &folder,
                                       const QString &filter, FilesChosen chosen)
    {
        return chooseFile(parent, title, folder, filter,
                          [chosen = std::move(chosen)](const std::optional<QString> &file) {
                              if (chosen)
                                  chosen(file ? QStringList{*file} : QStringList());
                          });
    }
    // A message that needs no answer; it stays until the user closes it.
    virtual void tell(QWidget *parent, const Message &message) = 0;
};

} // namespace quorin::kit
