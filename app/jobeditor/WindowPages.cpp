/*
 * Builds the seven page widgets from the window's services and moves the whole draft in and out of
 * them as one JobValues. It also routes a check's problem to the control on the right page, lists
 * the pages in JobPage order and empties the password boxes.
 */
#include "jobeditor/WindowPages.h"

#include "jobeditor/pages/ctrlBackupDestination.h"
#include "jobeditor/pages/ctrlBackupMethod1.h"
#include "jobeditor/pages/ctrlBackupMethod2.h"
#include "jobeditor/pages/ctrlBackupName.h"
#include "jobeditor/pages/ctrlBackupReport.h"
#include "jobeditor/pages/ctrlBackupSchedule.h"
#include "jobeditor/pages/ctrlBackupSource.h"

namespace quorin::jobeditor {

// Each page gets only the service it uses; the destination page gets the bundle built by
// destinationServices.
WindowPages::WindowPages(EditorServices &services)
    : name(new ctrlBackupName), source(new ctrlBackupSource(*services.prompts)),
      destination(new ctrlBackupDestination(destinationServices(services))),
      method(new ctrlBackupMethod1(services.version)),
      encryption(new ctrlBackupMethod2(*services.validation)), schedule(new ctrlBackupSchedule),
      report(new ctrlBackupReport)
{}

JobValues WindowPages::values() const
{
    // The braces follow JobValues' member order: name, source, destination, method, encryption,
    // schedule, report.
    return {name->values(),       source->values(),   destination->values(), method->values(),
            encryption->values(), schedule->values(), report->values()};
}

// The destination's before the method's, the encryption's after both (as a job is loaded).
void WindowPages::setValues(const JobValues &values) const
{
    name->setValues(values.name);
    destination->setValues(values.destination);
    method->setValues(values.method);
    encryption->setValues(values.encryption);
    report->setValues(values.report);
    source->setValues(values.source);
    schedule->setValues(values.schedule);
}

QWidget *WindowPages::boxOf(const PageProblem &problem) const
{
    switch (problem.page) {
    case JobPage::Name:
        return name->boxOf(problem.box);
    case JobPage::Source:
        return source->boxOf(problem.box);
    case JobPage::Destination:
        return destination->boxOf(problem.box);
    case JobPage::Encryption:
        return encryption->boxOf(problem.box);
    case JobPage::Schedule:
        return schedule->boxOf(problem.box);
    // No box on the Method or Report page is named by a problem here, so both fall through to
    // nullptr.
    case JobPage::Method:
    case JobPage::Report:
        break;
    }
    return nullptr;
}

std::array<QWidget *, 7> WindowPages::widgets() const
{
    // The same order as values(), so an index taken from a JobPage selects that page's widget.
    return {name, source, destination, method, encryption, schedule, report};
}

void WindowPages::ClearPasswords() const
{
    encryption->ClearPasswords();
    destination->ClearPassword();
}

} // namespace quorin::jobeditor
