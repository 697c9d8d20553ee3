/*
 * Shows a caption, the current file's name and a bar scaled to 0..1000, and turns Cancel, Escape
 * and the close box into one abort question. The answer is latched in m_abortConfirmed, which the
 * restore polls; once confirmed, or while the question is open, further presses are ignored.
 * askAbort is a replaceable function, so the question can be answered without a message box.
 */
#include "zip/sfx/SfxProgressDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorin::zip::sfx {

SfxProgressDialog::SfxProgressDialog(const SfxTexts &texts, QWidget *parent)
    : QDialog(parent), m_texts(texts)
{
    setWindowTitle(texts.title);
    setObjectName(QStringLiteral("progressDialog"));
    auto *layout = new QVBoxLayout(this);
    auto *caption = new QLabel(texts.progress, this);
    caption->setObjectName(QStringLiteral("caption"));
    caption->setTextFormat(Qt::PlainText);
    layout->addWidget(caption);
    m_file = new QLabel(this);
    m_file->setObjectName(QStringLiteral("file"));
    m_file->setTextFormat(Qt::PlainText);
    m_file->setMinimumWidth(360);
    layout->addWidget(m_file);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("bar"));
    m_bar->setRange(0, 1000);
    layout->addWidget(m_bar);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *cancel = buttons->addButton(texts.cancel, QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    layout->addWidget(buttons);
    connect(cancel, &QPushButton::clicked, this, &SfxProgressDialog::cancelPressed);

    askAbort = [this] {
        QMessageBox box(QMessageBox::Question, m_texts.title, m_texts.abortQuestion,
                        QMessageBox::NoButton, this);
        box.setTextFormat(Qt::PlainText);
        // Only the button carrying the ok text confirms; the cancel button or closing the box
        // answers no.
        QPushButton *yes = box.addButton(m_texts.ok, QMessageBox::AcceptRole);
        box.addButton(m_texts.cancel, QMessageBox::RejectRole);
        box.exec();
        return box.clickedButton() == yes;
    };
}

void SfxProgressDialog::setFile(const QString &name)
{
    m_file->setText(name);
}

void SfxProgressDialog::setProgress(const ZipProgress &progress)
{
    // Bytes are preferred and file counts used otherwise; with both totals zero the bar stays
    // unchanged. For example, 3 of 12 bytes gives 3 * 1000 / 12 = 250, a quarter of the bar.
    if (progress.bytesTotal > 0)
        m_bar->setValue(static_cast<int>(progress.bytesProcessed * 1000 / progress.bytesTotal));
    else if (progress.filesTotal > 0)
        m_bar->setValue(static_cast<int>(progress.filesProcessed * 1000 / progress.filesTotal));
}

void SfxProgressDialog::reject()
{
    cancelPressed(); // Escape and the close box ask the same question; the dialog stays
}

void SfxProgressDialog::cancelPressed()
{
    // m_asking stops a second press that arrives while the question's own event loop is running.
    if (m_asking || m_abortConfirmed)
        return;
    m_asking = true;
    m_abortConfirmed = askAbort();
    m_asking = false;
}

} // namespace quorin::zip::sfx
