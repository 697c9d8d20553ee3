/*
 * Turns the wizard's page state into decisions: each step's buttons and header value, where Next
 * and Previous lead, the checks run on entering or leaving pages, the summary texts, and the
 * RestoreChoices built from the page values. Each function reads only its arguments, so the dialog
 * calls them again whenever it needs an answer.
 */
#include "restore/wizard/RestoreWizardFlow.h"

#include <QDir>

namespace quorin::restore {

// Every step offers Next or Restore, never both; Summary offers Previous and Restore, and its way
// forward is Advanced... instead of Next.
WizardButtons ButtonsFor(WizardStep step)
{
    switch (step) {
    case WizardStep::Welcome:
        return {false, true, false};
    case WizardStep::Job:
        return {false, true, false};
    case WizardStep::Summary:
        return {true, false, true};
    case WizardStep::Final:
        return {true, false, true};
    default:
        return {true, true, false};
    }
}

std::optional<int> HeaderValueOf(WizardStep step)
{
    switch (step) {
    case WizardStep::Welcome:
    case WizardStep::Summary:
    case WizardStep::Final:
        return std::nullopt;
    default:
        // The enum value plus one: Overwrite (4) shows 5 and Filters (6) shows 7.
        return int(step) + 1;
    }
}

WizardStep NextStep(WizardStep step)
{
    switch (step) {
    case WizardStep::Welcome:
        return WizardStep::Job;
    case WizardStep::Job:
        return WizardStep::Summary;
    case WizardStep::Summary:
        return WizardStep::Destination; // Advanced...
    case WizardStep::Final:
        return WizardStep::Final;
    default:
        // Destination through Filters move to the next enum value, so Filters (6) reaches Final
        // (7).
        return WizardStep(int(step) + 1);
    }
}

WizardStep PreviousStep(WizardStep step)
{
    // Welcome and Job stay where they are, since Job has no Previous button; Summary (2) goes back
    // to Job (1) and Destination (3) goes back to Summary.
    return int(step) >= int(WizardStep::Summary) ? WizardStep(int(step) - 1) : step;
}

std::optional<WizardProblem> CheckJob(const WizardValues &values)
{
    if (!values.jobName.isEmpty())
        return std::nullopt;
    return WizardProblem{WizardProblem::Box::Job, QStringLiteral("Backup Set"),
                         QStringLiteral("Please select which backup set to be restored.")};
}

std::optional<WizardProblem> CheckDestination(const WizardValues &values)
{
    // The original location needs no folder, whatever the folder box still holds.
    if (values.destination == 0)
        return std::nullopt;
    if (values.alternateFolder.isEmpty())
        return WizardProblem{WizardProblem::Box::AlternateFolder,
                             QStringLiteral("Restore Destination"),
                             QStringLiteral("Please input restore destination folder.")};
    // A relative path would land wherever the program happens to run.
    if (QDir::isRelativePath(values.alternateFolder))
        return WizardProblem{
            WizardProblem::Box::AlternateFolder, QStringLiteral("Restore Destination"),
            QStringLiteral("Please input the full path of the restore destination folder "
                           "(beginning with \"/\").")};
    return std::nullopt;
}

std::optional<WizardProblem> CheckSetsChosen(const WizardValues &values)
{
    // Standard passes with nothing ticked, because it takes every set of the job.
    if (values.setChoice == SetChoice::Standard || !values.chosenCatalogs.isEmpty())
        return std::nullopt;
    return WizardProblem{WizardProblem::Box::Sets, QStringLiteral("Backup Set"),
                         QStringLiteral("Please select one or more backup sets.")};
}

QString DestinationText(int destination)
{
    if (destination == 0)
        return QStringLiteral("Original location");
    if (destination == 1)
        return QStringLiteral("Alternate location");
    // Any value other than 0 and 1 reads as the single folder, including -1.
    return QStringLiteral("Single folder");
}

QString OverwriteText(OverwriteChoice overwrite)
{
    switch (overwrite) {
    case OverwriteChoice::Always:
        return QStringLiteral("Always overwrite");
    case OverwriteChoice::Never:
        return QStringLiteral("Never overwrite");
    default:
        return QStringLiteral("Ask overwrite");
    }
}

RestoreChoices ChoicesOf(const WizardValues &values, const QStringList &jobCatalogs)
{
    RestoreChoices choices;
    choices.jobName = values.jobName;
    // Ticked sets count only under Custom; Standard takes the job's catalogs as given.
    choices.catalogs = values.setChoice == SetChoice::Custom ? values.chosenCatalogs : jobCatalogs;
    choices.setChoice = values.setChoice;
    // An unticked filter gives an empty text, while the text typed for it stays on the page.
    choices.includeFilter = values.includeOn ? values.includeText : QString();
    choices.excludeFilter = values.excludeOn ? values.excludeText : QString();
    const auto kind = values.destination == 0   ? RestoreDestination::Kind::Original
                      : values.destination == 1 ? RestoreDestination::Kind::Alternate
                                                : RestoreDestination::Kind::Single;
    // The folder is dropped for the original location, so a path left in the box does not reach
    // the run.
    choices.destination = {
        kind, kind == RestoreDestination::Kind::Original ? QString() : values.alternateFolder};
    choices.overwrite = values.overwrite;
    return choices;
}

} // namespace quorin::restore
