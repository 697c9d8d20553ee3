/*
 * Bridges the program's prompt interface to Qt dialogs, which are opened with open() and answer
 * later through their finished signals. The helpers here map the program's buttons and icons to
 * QMessageBox ones and pick the button that closing a box stands for. Each question returns an
 * OpenDialog handle that holds a QPointer to the dialog. Dropping the handle hides the dialog and
 * schedules its deletion without an answer. A dialog that finishes deletes itself later, so its
 * answer is read in the finished handler while it still exists.
 */
#include "kit/DialogPrompts.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>

namespace quorin::kit {

namespace {

using Button = UserPrompts::Button;

QMessageBox::StandardButton standardButton(Button button)
{
    switch (button) {
    case Button::Ok:
        return QMessageBox::Ok;
    case Button::Cancel:
        return QMessageBox::Cancel;
    case Button::Yes:
        return QMessageBox::Yes;
    case Button::No:
        return QMessageBox::No;
    case Button::Retry:
        return QMessageBox::Retry;
    }
    // Reached only for a value outside the listed cases.
    return QMessageBox::Ok;
}

QMessageBox::Icon boxIcon(UserPrompts::Icon icon)
{
    switch (icon) {
    case UserPrompts::Icon::None:
        return QMessageBox::NoIcon;
    case UserPrompts::Icon::Information:
        return QMessageBox::Information;
    case UserPrompts::Icon::Question:
        return QMessageBox::Question;
    case UserPrompts::Icon::Warning:
        return QMessageBox::Warning;
    case UserPrompts::Icon::Critical:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

// The button that closing the box stands for.
Button escapeButton(const QList<Button> &buttons)
{
    // Cancel is preferred over No. Without either, the last button is used, or Ok when there are
    // none: {Yes, No} gives No, {Ok, Retry} gives Retry, and {} gives Ok.
    for (Button candidate : {Button::Cancel, Button::No})
        if (buttons.contains(candidate))
            return candidate;
    return buttons.isEmpty() ? Button::Ok : buttons.last();
}

// Owns an open dialog: dropping it closes the dialog without an answer.
class OpenDialog : public UserPrompts::Question
{
public:
    explicit OpenDialog(QDialog *dialog) : m_dialog(dialog) {}
    ~OpenDialog() override
    {
        if (!m_dialog)
            return;
        // Every connection is cut first, so hiding and deleting the dialog can never reach a
        // finished handler and call the answer callback.
        QObject::disconnect(m_dialog, nullptr, nullptr, nullptr);
        m_dialog->hide();
        m_dialog->deleteLater();
    }

private:
    // Becomes null once the dialog is deleted, so the destructor does nothing for a dialog that is
    // already gone.
    QPointer<QDialog> m_dialog;
};

QMessageBox *messageBox(QWidget *parent, const UserPrompts::Message &message)
{
    auto *box = new QMessageBox(boxIcon(message.icon), message.title, message.text,
                                QMessageBox::NoButton, parent);
    // Title and text show literally, even when they look like markup.
    box->setTextFormat(Qt::PlainText);
    for (Button button : message.buttons)
        box->addButton(standardButton(button));
    box->setEscapeButton(standardButton(escapeButton(message.buttons)));
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    return box;
}

} // namespace

UserPrompts::QuestionHandle DialogPrompts::ask(QWidget *parent, const Message &message,
                                               Answered answered)
{
    QMessageBox *box = messageBox(parent, message);
    // Copied for the lambda, since `message` is only a reference for this call.
    const QList<Button> buttons = message.buttons;
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, answered](int) {
        // Closing with Esc or the title bar matches no clicked button, so the answer starts as the
        // escape button.
        Button chosen = escapeButton(buttons);
        for (Button button : buttons)
            if (box->clickedButton() == box->button(standardButton(button)))
                chosen = button;
        // Deletion is deferred, so the box stays valid while `answered` runs.
        box->deleteLater();
        if (answered)
            answered(chosen);
    });
    box->open();
    return std::make_unique<OpenDialog>(box);
}

UserPrompts::QuestionHandle OpenQuestion(QDialog *dialog, QWidget *parent,
                                         std::function<void(QDialog &dialog, int result)> finished)
{
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, finished](int result) {
        // Deletion is deferred, so `*dialog` is still valid inside `finished`.
        dialog->deleteLater();
        if (finished)
            finished(*dialog, result);
    });
    dialog->open();
    return std::make_unique<OpenDialog>(dialog);
}

namespace {

// Opens the dialog window-modal; when it finishes, `value` reads its answer (an empty answer
// unless accepted) before the dialog goes, and `done` gets it.
template <typename Dialog, typename Read, typename Answer>
UserPrompts::QuestionHandle openForValue(Dialog *dialog, QWidget *parent, Read value,
                                         std::function<void(const Answer &)> done)
{
    return OpenQuestion(dialog, parent, [value, done](QDialog &finished, int result) {
        // Anything but Accepted gives a default Answer, such as std::nullopt or an empty list. The
        // cast back to Dialog holds because openForValue's callers pass a dialog of that type.
        const Answer answer =
            result == QDialog::Accepted ? Answer(value(static_cast<Dialog &>(finished))) : Answer();
        if (done)
            done(answer);
    });
}

} // namespace

UserPrompts::QuestionHandle DialogPrompts::askText(QWidget *parent, const QString &title,
                                                   const QString &prompt,
                                                   const QString &defaultText, TextEntered entered)
{
    auto *dialog = new QInputDialog(parent);
    dialog->setWindowTitle(title);
    dialog->setLabelText(prompt);
    dialog->setTextValue(defaultText);
    // The dialog's label shows the prompt as plain text, like the message boxes do.
    if (auto *label = dialog->findChild<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    return openForValue(
        dialog, parent,
        [](QInputDialog &input) { return std::optional<QString>(input.textValue()); },
        std::move(entered));
}

namespace {

// A file dialog in the given mode; `done` gets the files chosen (none on Cancel).
UserPrompts::QuestionHandle openFileDialog(QWidget *parent, const QString &title,
                                           const QString &folder, const QString &filter,
                                           QFileDialog::FileMode mode,
                                           UserPrompts::FilesChosen done)
{
    auto *dialog = new QFileDialog(parent, title, folder, filter);
    dialog->setFileMode(mode);
    return openForValue(
        dialog, parent, [](QFileDialog &files) { return files.selectedFiles(); }, std::move(done));
}

} // namespace

UserPrompts::QuestionHandle DialogPrompts::chooseFile(QWidget *parent, const QString &title,
                                                      const QString &folder, const QString &filter,
                                                      FileChosen chosen)
{
    return openFileDialog(parent, title, folder, filter, QFileDialog::ExistingFile,
                          [chosen = std::move(chosen)](const QStringList &files) {
                              if (chosen)
                                  chosen(files.isEmpty() ? std::optional<QString>()
                                                         : std::optional<QString>(files.first()));
                          });
}

UserPrompts::QuestionHandle DialogPrompts::chooseFiles(QWidget *parent, const QString &title,
                                                       const QString &folder, const QString &filter,
                                                       FilesChosen chosen)
{
    return openFileDialog(parent, title, folder, filter, QFileDialog::ExistingFiles,
                          std::move(chosen));
}

void DialogPrompts::tell(QWidget *parent, const Message &message)
{
    QMessageBox *box = messageBox(parent, message);
    // No handle is kept for a box that only tells, so the box deletes itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace quorin::kit
