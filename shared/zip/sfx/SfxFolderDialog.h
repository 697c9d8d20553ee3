#pragma once
// Asks for the folder to restore into: the prompt, a line edit, a browse button, OK and Cancel.

#include "zip/SfxTexts.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace quorin::zip::sfx {

class SfxFolderDialog : public QDialog
{
    Q_OBJECT
public:
    SfxFolderDialog(const SfxTexts &texts, const QString &proposed, QWidget *parent = nullptr);
    QString folder() const;

private:
    void browse();

    QLineEdit *m_folder = nullptr;
    QPushButton *m_ok = nullptr;
};

} // namespace quorin::zip::sfx
