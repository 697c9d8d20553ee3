#include "jobeditor/WindowPages.h"

#include "jobeditor/pages/ctrlBackupDestination.h"
#include "jobeditor/pages/ctrlBackupMethod1.h"
#include "jobeditor/pages/ctrlBackupMethod2.h"
#include "jobeditor/pages/ctrlBackupName.h"
#include "jobeditor/pages/ctrlBackupReport.h"
#include "jobeditor/pages/ctrlBackupSchedule.h"
#include "jobeditor/pages/ctrlBackupSource.h"

namespace quorin::jobeditor {

WindowPages::WindowPages(EditorServices &services)
    : name(new ctrlBackupName), source(new ctrlBackupSource(*services.prompts)),
      destination(new ctrlBackupDestination(destinationServices(services))),
      method(new ctrlBackupMethod1(services.version)),
      encryption(new ctrlBackupMethod2(*services.validation)), schedule(new ctrlBackupSchedule),
      report(new ctrlBackupReport)
{}

JobPages WindowPages::pages() const
{
    return {*name, *source, *destination, *method, *encryption, *schedule, *report};
}

std::array<QWidget *, 7> WindowPages::widgets() const
{
    return {name, source, destination, method, encryption, schedule, report};
}

void WindowPages::ClearPasswords() const
{
    encryption->ClearPasswords();
    destination->ClearPassword();
}

} // namespace quorin::jobeditor
