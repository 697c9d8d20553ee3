#pragma once
// How the main window opens the job editor and the new-backup wizard.
//
// Both open window-modal over `parent` and return at once (no nested event loop). `done` is
// called once when the window closes: `saved` is true only after the job was really saved.

#include <QString>

#include <functional>

class QWidget;

namespace quorin::jobeditor {

using EditorClosed = std::function<void(bool saved)>;

// Opens "Edit Backup [name]" for the stored job `jobName`.
void OpenJobEditor(QWidget *parent, const QString &jobName, EditorClosed done);

// Opens the new-backup wizard on a new job.
void OpenNewBackupWizard(QWidget *parent, EditorClosed done);

} // namespace quorin::jobeditor
