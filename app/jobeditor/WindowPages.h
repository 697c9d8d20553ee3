#pragma once
// The seven pages of one window (editor or wizard), made over the window's services; the
// window's tabs or steps take them over as children.

#include "jobeditor/EditorServices.h"
#include "jobeditor/pages/PageInterfaces.h"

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

    JobPages pages() const;
    // The pages as widgets, in the order of JobPages.
    std::array<QWidget *, 7> widgets() const;
    // Empties every password box (the window is closing).
    void ClearPasswords() const;
};

} // namespace quorin::jobeditor
