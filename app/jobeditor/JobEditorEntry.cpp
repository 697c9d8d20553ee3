#include "jobeditor/JobEditorEntry.h"

namespace quorin::jobeditor {

// The editor and the wizard are not built yet: nothing opens and nothing is saved.
void OpenJobEditor(QWidget *, const QString &, EditorClosed done)
{
    if (done)
        done(false, QString());
}

void OpenNewBackupWizard(QWidget *, EditorClosed done)
{
    if (done)
        done(false, QString());
}

} // namespace quorin::jobeditor
