/*
 * Turns each question into a dialog created on the heap that answers through its finished signal.
 * The dialog is opened with open() so the call returns at once, and it deletes itself after
 * closing. The callback runs inside a lambda whose connection context is the dialog itself, so the
 * lambda goes away with the box. The caller learns the answer only in that callback, never from
 * the return.
 */
#include "kit/UserPrompts.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace quorin::kit {

namespace {

// A dialog that belongs to `parent`, blocks only that window and is gone once closed.
void openWindowModal(QDialog *dialog)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // A dialog without a parent has no window to block, so it blocks the whole program instead.
    dialog->setWindowModality(dialog->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->open();
}

} // namespace

void DialogPrompts::Message(QWidget *parent, const QString &title, const QString &text,
                            std::function<void()> closed)
{
    auto *box = new QMessageBox(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    // Any way of closing the box (OK, Escape or the title bar) reaches closed, and closed takes no
    // argument.
    QObject::connect(box, &QDialog::finished, box, [closed = std::move(closed)](int) {
        if (closed)
            closed();
    });
    openWindowModal(box);
}

void DialogPrompts::AskText(QWidget *parent, const QString &title, const QString &prompt,
                            const QString &initial,
                            std::function<void(std::optional<QString>)> answered)
{
    auto *box = new QInputDialog(parent);
    box->setWindowTitle(title);
    box->setLabelText(prompt);
    box->setTextValue(initial);
    QObject::connect(
        box, &QDialog::finished, box, [box, answered = std::move(answered)](int result) {
            if (answered)
                answered(result == QDialog::Accepted ? std::optional<QString>(box->textValue())
                                                     : std::nullopt);
        });
    openWindowModal(box);
}

void DialogPrompts::ChooseFiles(QWidget *parent, const QString &title, const QString &folder,
                                const QString &filter, std::function<void(QStringList)> chosen)
{
    auto *box = new QFileDialog(parent, title, folder, filter);
    // ExistingFiles lets the user pick several files but only ones that already exist.
    box->setFileMode(QFileDialog::ExistingFiles);
    box->setAcceptMode(QFileDialog::AcceptOpen);
    QObject::connect(box, &QDialog::finished, box, [box, chosen = std::move(chosen)](int result) {
        if (chosen)
            chosen(result == QDialog::Accepted ? box->selectedFiles() : QStringList());
    });
    openWindowModal(box);
}

} // namespace quorin::kit
