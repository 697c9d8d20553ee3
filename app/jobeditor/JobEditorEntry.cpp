/*
 * Opens the editor or the wizard as a window-modal dialog that deletes itself on close, and
 * reports through done when it finishes.
 */
#include "jobeditor/JobEditorEntry.h"

#include "jobeditor/frmEditBackup.h"
#include "jobeditor/EditorServices.h"
#include "jobeditor/wizard/frmNewBackupWizard.h"

namespace quorin::jobeditor {

void OpenJobEditor(QWidget *parent, const QString &jobName, EditorClosed done)
{
    auto *editor = new frmEditBackup(windowServices(), parent);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->setWindowTitle(QStringLiteral("Edit Backup [%1]").arg(jobName));
    // When the job cannot be loaded, the editor is deleted without being shown and done(false) is
    // called at once.
    if (!editor->InitJobEdit(jobName)) {
        delete editor;
        if (done)
            done(false);
        return;
    }
    // The editor is the connection's context; JobUpdated is read in the finished handler to tell
    // done whether a save happened.
    QObject::connect(editor, &QDialog::finished, editor, [editor, done](int) {
        if (done)
            done(editor->JobUpdated());
    });
    editor->setWindowModality(Qt::WindowModal);
    editor->open();
    // The load notes are shown only after open(), on the editor that is already open.
    editor->ShowLoadNotes();
}

void OpenNewBackupWizard(QWidget *parent, EditorClosed done)
{
    auto *wizard = new frmNewBackupWizard(windowServices(), parent);
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(wizard, &QDialog::finished, wizard, [wizard, done](int) {
        if (done)
            done(wizard->JobUpdated());
    });
    wizard->setWindowModality(Qt::WindowModal);
    wizard->open();
}

} // namespace quorin::jobeditor
