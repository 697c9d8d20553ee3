#pragma once
// The real questions: QMessageBox, QInputDialog and QFileDialog opened window-modal with open()
// (never exec()), answering through their finished signals.

#include "kit/UserPrompts.h"

#include <functional>

class QDialog;

namespace quorin::kit {

class DialogPrompts : public UserPrompts
{
public:
    QuestionHandle ask(QWidget *parent, const Message &message, Answered answered) override;
    QuestionHandle askText(QWidget *parent, const QString &title, const QString &prompt,
                           const QString &defaultText, TextEntered entered) override;
    QuestionHandle chooseFile(QWidget *parent, const QString &title, const QString &folder,
                              const QString &filter, FileChosen chosen) override;
    QuestionHandle chooseFiles(QWidget *parent, const QString &title, const QString &folder,
                               const QString &filter, FilesChosen chosen) override;
    void tell(QWidget *parent, const Message &message) override;
};

// Opens a dialog of the program's window-modal over parent (application-modal without one) and
// returns at once. When it finishes, `finished` gets it and its result before it goes; dropping
// the handle closes it unanswered. The handle owns the dialog from here on.
UserPrompts::QuestionHandle OpenQuestion(QDialog *dialog, QWidget *parent,
                                         std::function<void(QDialog &dialog, int result)> finished);

} // namespace quorin::kit
