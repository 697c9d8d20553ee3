/*
 * Builds the modal folder question: a word-wrapped plain-text prompt, a line edit seeded with the
 * proposed folder beside a browse button, and OK and Cancel. OK stays disabled while the edit
 * holds only whitespace, and folder() returns the trimmed text, so callers never get surrounding
 * blanks. Browsing starts at the current text and writes back only a non-empty choice.
 */
#include "zip/sfx/SfxFolderDialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorin::zip::sfx {

SfxFolderDialog::SfxFolderDialog(const SfxTexts &texts, const QString &proposed, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(texts.title);
    setObjectName(QStringLiteral("folderDialog"));
    auto *layout = new QVBoxLayout(this);
    auto *prompt = new QLabel(texts.folderPrompt, this);
    prompt->setObjectName(QStringLiteral("prompt"));
    // Plain text, so a prompt containing tags shows them literally.
    prompt->setTextFormat(Qt::PlainText);
    prompt->setWordWrap(true);
    layout->addWidget(prompt);

    auto *row = new QHBoxLayout;
    m_folder = new QLineEdit(proposed, this);
    m_folder->setObjectName(QStringLiteral("folder"));
    m_folder->setMinimumWidth(360);
    auto *browseButton = new QPushButton(QStringLiteral("..."), this);
    browseButton->setObjectName(QStringLiteral("browse"));
    row->addWidget(m_folder);
    row->addWidget(browseButton);
    layout->addLayout(row);

    auto *buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(texts.ok, QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("ok"));
    QPushButton *cancel = buttons->addButton(texts.cancel, QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    layout->addWidget(buttons);

    connect(browseButton, &QPushButton::clicked, this, &SfxFolderDialog::browse);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_folder, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_ok->setEnabled(!text.trimmed().isEmpty()); });
    // The connection above was made after the edit already held its text, so the first OK state is
    // set here; a proposed "   " leaves OK disabled.
    m_ok->setEnabled(!proposed.trimmed().isEmpty());
}

QString SfxFolderDialog::folder() const
{
    return m_folder->text().trimmed();
}

void SfxFolderDialog::browse()
{
    // An empty result means the directory dialog was cancelled, and the typed text then stays as
    // it was.
    const QString chosen = QFileDialog::getExistingDirectory(this, windowTitle(), folder());
    if (!chosen.isEmpty())
        m_folder->setText(chosen);
}

} // namespace quorin::zip::sfx
