#pragma once
// The new-backup wizard's way through its eleven steps, apart from any widget: where Next,
// Previous and "Advanced..." lead, which of "< Previous", "Next >" and "Save" can be used, and
// which page's check must pass before a step is entered. The checks belong to the steps, not
// to the direction: going back from step 6 to 5 runs the source check again.

#include "jobeditor/JobChecks.h"
#include "jobeditor/wizard/WizardTexts.h"

#include <optional>

namespace quorin::jobeditor {

enum class WizardStep {
    Welcome = 1,
    Name = 2,
    QuickChoice = 3,
    Source = 4,
    Destination = 5,
    ShortSummary = 6,
    Method = 7,
    Encryption = 8,
    Schedule = 9,
    Report = 10,
    FullSummary = 11,
};

struct WizardButtons
{
    bool previous = false;
    bool next = true;
    bool save = false;
    bool operator==(const WizardButtons &) const = default;
};

// The page check run before a step is entered; none for the other steps.
std::optional<JobPage> CheckBefore(WizardStep step);
// The step that shows a page's controls, for a check that fails at Save.
WizardStep StepOf(JobPage page);

// The buttons of a step entered from `from`: step 2 has "< Previous" off when it was reached
// from the welcome step; the summaries offer Save instead of Next.
WizardButtons ButtonsFor(WizardStep step, WizardStep from);
// Where Next leads; none on the summaries. From the quick choice: the source page for "Let me
// choose", else straight to the destination.
std::optional<WizardStep> NextStep(WizardStep step, QuickChoice choice);
// Where Previous leads; none on the welcome step. From the destination: the source page when
// "Let me choose" is chosen, else the quick choice.
std::optional<WizardStep> PreviousStep(WizardStep step, QuickChoice choice);
// Where "Advanced..." leads: from the short summary to the method page.
std::optional<WizardStep> AdvancedStep(WizardStep step);

} // namespace quorin::jobeditor
