#pragma once
// The seven pages of one window (editor or wizard), made over the window's services; the
// window's tabs or steps take them over as children. Together their values are the job's draft.

#include "jobeditor/JobChecks.h"
#include "jobeditor/JobValues.h"
#include "jobeditor/EditorServices.h"

#include <array>

class QWidget;

namespace quorin::jobeditor {

class ctrlBackupName;
class ctrlBackupSource;
class ctrlBackupDestination;
class ctrlBackupMethod1;
class ctrlBackupMethod2;
class ctrlBackupSchedule;
class ctrlBackupReport;

struct WindowPages
{
    explicit WindowPages(EditorServices &services);

    ctrlBackupName *name;
    ctrlBackupSource *source;
    ctrlBackupDestination *destination;
    ctrlBackupMethod1 *method;
    ctrlBackupMethod2 *encryption;
    ctrlBackupSchedule *schedule;
    ctrlBackupReport *report;

    JobValues values() const;
    void setValues(const JobValues &values) const;
    // The control a problem is about, on its page; nullptr for none.
    QWidget *boxOf(const PageProblem &problem) const;
    // The pages as widgets, in the order of JobPage.
    std::array<QWidget *, 7> widgets() const;
    // Empties every password box (the window is closing).
    void ClearPasswords() const;
};

} // namespace quorin::jobeditor
