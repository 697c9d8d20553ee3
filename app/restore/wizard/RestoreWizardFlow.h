#pragma once
// The restore wizard's pages as plain logic: the order of the pages, which buttons each offers,
// the checks on leaving a page and at Restore, the summary texts and the choices handed to the
// run. The window only shows what these say.
//
// Pages (eStep): 0 welcome, 1 job, 2 summary, 3 destination, 4 overwrite, 5 backup sets,
// 6 filters, 7 final summary. Next goes 0→1→2 and 3→4→5→6→7; Advanced... goes 2→3; Previous
// goes back one page from 2 to 7. The header of page n shows header value n + 1 on pages 1, 3,
// 4, 5, 6 and none on 0, 2, 7.
//
// Nothing here throws.

#include "restore/runner/RestoreOrders.h"

#include <QString>

#include <optional>

namespace quorin::restore {

enum class WizardStep {
    Welcome = 0,
    Job = 1,
    Summary = 2,
    Destination = 3,
    Overwrite = 4,
    Sets = 5,
    Filters = 6,
    Final = 7
};

struct WizardButtons
{
    bool previous = false;
    bool next = false;
    bool finish = false; // "Restore"
    bool operator==(const WizardButtons &) const = default;
};

// What the pages hold.
struct WizardValues
{
    QString jobName;         // the job chosen in the list; empty for none
    int destination = 0;     // cmbDestination: 0 original, 1 alternate, 2 single folder
    QString alternateFolder; // txtAnotherLocation
    OverwriteChoice overwrite = OverwriteChoice::Never;
    SetChoice setChoice = SetChoice::Standard;
    QStringList chosenCatalogs; // the grid's ticked rows, in row order
    bool includeOn = false;
    QString includeText;
    bool excludeOn = false;
    QString excludeText;
};

// A check's message: title and text, and the box it points at.
struct WizardProblem
{
    enum class Box { Job, AlternateFolder, Sets };
    Box box;
    QString title;
    QString text;
    bool operator==(const WizardProblem &) const = default;
};

WizardButtons ButtonsFor(WizardStep step);
// The header value of a page (2, 4, 5, 6, 7), none for pages 0, 2 and 7.
std::optional<int> HeaderValueOf(WizardStep step);
// Where Next, Previous and Advanced... go; the same page where they do not apply.
WizardStep NextStep(WizardStep step);
WizardStep PreviousStep(WizardStep step);

// Entering page 2: a job must be chosen.
std::optional<WizardProblem> CheckJob(const WizardValues &values);
// Entering page 4, and at Restore: another place than the original needs a full folder path.
std::optional<WizardProblem> CheckDestination(const WizardValues &values);
// Leaving page 5 by Next: Custom needs at least one ticked set.
std::optional<WizardProblem> CheckSetsChosen(const WizardValues &values);

// "Original location", "Alternate location", "Single folder".
QString DestinationText(int destination);
// "Always overwrite", "Never overwrite", "Ask overwrite".
QString OverwriteText(OverwriteChoice overwrite);

// The run's choices: with Standard every set of the job (jobCatalogs, oldest first), with Custom
// the ticked ones; the filter texts of the ticked filters.
RestoreChoices ChoicesOf(const WizardValues &values, const QStringList &jobCatalogs);

} // namespace quorin::restore
