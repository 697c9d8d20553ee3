/*
 * Builds the modal password question: a plain-text prompt, a masked line edit and OK and Cancel,
 * with OK enabled only while the edit is non-empty. Unlike the folder dialog, the text is returned
 * untrimmed, so leading or trailing spaces count as part of the password.
 */
#include "zip/sfx/SfxPasswordDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorin::zip::sfx {

SfxPasswordDialog::SfxPasswordDialog(const SfxTexts &texts, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(texts.title);
    setObjectName(QStringLiteral("passwordDialog"));
    auto *layout = new QVBoxLayout(this);
    auto *prompt = new QLabel(texts.password, this);
    prompt->setTextFormat(Qt::PlainText);
    layout->addWidget(prompt);
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    layout->addWidget(m_password);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(texts.ok, QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("ok"));
    // Starts disabled because the edit starts empty; the lambda below enables it at the first
    // typed character.
    ok->setEnabled(false);
    buttons->addButton(texts.cancel, QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("cancel"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Using ok as the context object ties the connection's lifetime to the button.
    connect(m_password, &QLineEdit::textChanged, ok,
            [ok](const QString &text) { ok->setEnabled(!text.isEmpty()); });
}

QString SfxPasswordDialog::password() const
{
    return m_password->text();
}

} // namespace quorin::zip::sfx
