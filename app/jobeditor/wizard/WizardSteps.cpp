/*
 * Pure step arithmetic for the wizard: the number of the step to show next or before, the checks
 * to run before entering a step, and the button states. NextStep and PreviousStep step by one
 * through the enum values, except around the quick choice and the summaries. No state is kept
 * between calls; the caller passes the current step and quick choice each time.
 */
#include "jobeditor/wizard/WizardSteps.h"

namespace quorin::jobeditor {

// The check belongs to the step being entered. Entering 3 runs the name check, and entering 6 from
// either 5 or 7 runs the destination check. Steps 7, 8 and 11 have none.
std::optional<JobPage> CheckBefore(WizardStep step)
{
    switch (step) {
    case WizardStep::QuickChoice:
        return JobPage::Name;
    case WizardStep::Destination:
        return JobPage::Source;
    case WizardStep::ShortSummary:
        return JobPage::Destination;
    case WizardStep::Schedule:
        return JobPage::Encryption;
    case WizardStep::Report:
        return JobPage::Schedule;
    default:
        return std::nullopt;
    }
}

// The Welcome fallback is reached only for a value outside the listed pages.
WizardStep StepOf(JobPage page)
{
    switch (page) {
    case JobPage::Name:
        return WizardStep::Name;
    case JobPage::Source:
        return WizardStep::Source;
    case JobPage::Destination:
        return WizardStep::Destination;
    case JobPage::Method:
        return WizardStep::Method;
    case JobPage::Encryption:
        return WizardStep::Encryption;
    case JobPage::Schedule:
        return WizardStep::Schedule;
    case JobPage::Report:
        return WizardStep::Report;
    }
    return WizardStep::Welcome;
}

// The fields are previous, next and save. Step 2 entered from 1 gives {false, true, false};
// entered back from 3 it gives {true, true, false}.
WizardButtons ButtonsFor(WizardStep step, WizardStep from)
{
    switch (step) {
    case WizardStep::Welcome:
        return {false, true, false};
    case WizardStep::Name:
        return {from != WizardStep::Welcome, true, false};
    case WizardStep::ShortSummary:
    case WizardStep::FullSummary:
        return {true, false, true};
    default:
        return {true, true, false};
    }
}

// Other steps advance by one: 2 gives 3, 4 gives 5, 7 gives 8, and 10 gives 11.
std::optional<WizardStep> NextStep(WizardStep step, QuickChoice choice)
{
    switch (step) {
    case WizardStep::QuickChoice:
        return choice == QuickChoice::Choose ? WizardStep::Source : WizardStep::Destination;
    case WizardStep::ShortSummary:
    case WizardStep::FullSummary:
        return std::nullopt;
    default:
        return WizardStep(int(step) + 1);
    }
}

// Other steps go back by one. Step 7 gives 6, so Previous from the first advanced page lands on
// the short summary. Step 4 gives 3.
std::optional<WizardStep> PreviousStep(WizardStep step, QuickChoice choice)
{
    switch (step) {
    case WizardStep::Welcome:
        return std::nullopt;
    case WizardStep::Destination:
        return choice == QuickChoice::Choose ? WizardStep::Source : WizardStep::QuickChoice;
    default:
        return WizardStep(int(step) - 1);
    }
}

// Only the short summary has an advanced route.
std::optional<WizardStep> AdvancedStep(WizardStep step)
{
    if (step == WizardStep::ShortSummary)
        return WizardStep::Method;
    return std::nullopt;
}

} // namespace quorin::jobeditor
