/*
 * Implements the prompts with modal windows built from the archive's texts. The progress dialog
 * exists only between restoreStarted and restoreFinished; the update methods and abortConfirmed
 * tolerate its absence, and each update calls processEvents so that Cancel clicks and repaints get
 * through while the restore runs on this thread.
 */
#include "zip/sfx/SfxWindowPrompts.h"

#include "zip/sfx/SfxFolderDialog.h"
#include "zip/sfx/SfxPasswordDialog.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace quorin::zip::sfx {

SfxWindowPrompts::SfxWindowPrompts(const SfxTexts &texts) : m_texts(texts)
{}

SfxWindowPrompts::~SfxWindowPrompts() = default;

bool SfxWindowPrompts::welcome()
{
    QMessageBox box(QMessageBox::Information, m_texts.title, m_texts.welcome);
    box.setObjectName(QStringLiteral("welcomeBox"));
    box.setTextFormat(Qt::PlainText);
    QPushButton *ok = box.addButton(m_texts.ok, QMessageBox::AcceptRole);
    box.addButton(m_texts.cancel, QMessageBox::RejectRole);
    box.exec();
    // Any answer but the ok button declines the welcome.
    return box.clickedButton() == ok;
}

std::optional<QString> SfxWindowPrompts::chooseFolder(const QString &proposed)
{
    SfxFolderDialog dialog(m_texts, proposed);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.folder();
}

std::optional<QString> SfxWindowPrompts::password(bool)
{
    // Parented to the progress dialog while a restore runs, and to nothing otherwise; whether the
    // previous try was wrong is not shown.
    SfxPasswordDialog dialog(m_texts, m_progress.get());
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.password();
}

void SfxWindowPrompts::restoreStarted()
{
    m_progress = std::make_unique<SfxProgressDialog>(m_texts);
    m_progress->show();
    QCoreApplication::processEvents();
}

void SfxWindowPrompts::fileStarted(const QString &name)
{
    if (m_progress)
        m_progress->setFile(name);
    QCoreApplication::processEvents();
}

void SfxWindowPrompts::progress(const ZipProgress &progress)
{
    if (m_progress)
        m_progress->setProgress(progress);
    QCoreApplication::processEvents();
}

bool SfxWindowPrompts::abortConfirmed()
{
    return m_progress && m_progress->abortConfirmed();
}

void SfxWindowPrompts::restoreFinished()
{
    // Destroying the dialog closes it, and a later restoreStarted builds a new one with no latched
    // abort answer.
    m_progress.reset();
}

void SfxWindowPrompts::showFailure(const QString &text)
{
    QMessageBox box(QMessageBox::Warning, m_texts.title, text);
    box.setTextFormat(Qt::PlainText);
    box.addButton(m_texts.ok, QMessageBox::AcceptRole);
    box.exec();
}

} // namespace quorin::zip::sfx
