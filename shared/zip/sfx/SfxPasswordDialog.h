#pragma once
// Asks for the archive's password: the prompt, a masked line edit, OK and Cancel.

#include "zip/SfxTexts.h"

#include <QDialog>

class QLineEdit;

namespace quorin::zip::sfx {

class SfxPasswordDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SfxPasswordDialog(const SfxTexts &texts, QWidget *parent = nullptr);
    QString password() const;

private:
    QLineEdit *m_password = nullptr;
};

} // namespace quorin::zip::sfx
