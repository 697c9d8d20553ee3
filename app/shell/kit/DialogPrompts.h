#pragma once
// The real questions: QMessageBox, QInputDialog and QFileDialog opened window-modal with open()
// (never exec()), answering through their finished signals.

#include "kit/UserPrompts.h"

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

} // namespace quorin::kit
