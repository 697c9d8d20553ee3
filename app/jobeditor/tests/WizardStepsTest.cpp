// The wizard's way through its steps as a table of paths: the actions taken, which checks
// fail, and where the wizard stands afterwards with which buttons. The walk below does what the
// window does with the step functions: obey the buttons, run the check before a step.

#include "jobeditor/wizard/WizardSteps.h"
#include "jobeditor/wizard/WizardTexts.h"

#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace quorin::jobeditor;
using Check = JobPage;
using Buttons = WizardButtons;

namespace {

// Replays key sequences against the step functions NextStep, PreviousStep, AdvancedStep,
// CheckBefore and ButtonsFor through Walk, a small model of the window. A press only acts when its
// button is on, and a step is entered only if the check CheckBefore names for it passes. Each Path
// lists the steps shown, the final buttons and, when given, the exact checks run. Further tests
// map each failed check to its page from either summary and pin down the quick-choice lines and
// summary texts.
struct Path
{
    const char *what;
    std::string actions;            // N next, P previous, A advanced
    bool choose = false;            // "Let me choose what to back up"
    // A listed check passes for actions before failFrom and fails from that action on, so a path
    // can first get past a page and later be stopped on its way back to it.
    std::set<Check> fails;          // checks that fail
    std::vector<int> steps;         // the steps shown, in order
    Buttons buttons;                // at the end
    // Left empty, the order of checks run is not compared.
    std::vector<Check> checks = {}; // checks run, in order (only when given)
    size_t failFrom = 0;            // the failing checks fail from this action on
};

struct Walk
{
    // MyDocuments by default; a path that sets choose routes through the source page.
    QuickChoice choice = QuickChoice::MyDocuments;
    std::function<bool(JobPage)> check;
    WizardStep step = WizardStep::Welcome;
    // Starts on step 1 with the buttons the step functions give for it.
    Buttons buttons = ButtonsFor(WizardStep::Welcome, WizardStep::Welcome);
    std::vector<int> shown{1};

    void go(std::optional<WizardStep> to)
    {
        // No target step: nothing changes, not even the buttons.
        if (!to)
            return;
        // The check runs before anything changes; a failure leaves step, buttons and shown exactly
        // as they were.
        if (const auto page = CheckBefore(*to); page && !check(*page))
            return;
        // Buttons depend on the step being left as well: step 2 reached from 1 has Previous off,
        // but reached from 3 has it on.
        buttons = ButtonsFor(*to, step);
        step = *to;
        shown.push_back(int(step));
    }
    void next()
    {
        // Next is ignored when its button is off, which is why Next on the summaries does nothing.
        if (buttons.next)
            go(NextStep(step, choice));
    }
    void previous()
    {
        if (buttons.previous)
            go(PreviousStep(step, choice));
    }
    // Advanced is not gated by a button; only AdvancedStep decides whether it moves.
    void advanced() { go(AdvancedStep(step)); }
};

} // namespace

TEST(WizardSteps, PathsThroughTheSteps)
{
    // Flags in the order previous, next, save, matching onlyNext on step 2 after step 1 and save
    // on the summaries.
    const Buttons onlyNext{false, true, false}, both{true, true, false}, save{true, false, true};
    // Worked example, the first path: N goes 1 to 2, N runs Name and goes to 3, and N with a quick
    // choice skips 4 but still runs Source on entering 5. The last N runs Destination and ends on
    // 6 with save. Adjacent strings such as "NNNNAN" "NNN" are joined into one action string.
    const std::vector<Path> paths = {
        {"straight to the short summary",
         "NNNNN",
         false,
         {},
         {1, 2, 3, 5, 6},
         save,
         {Check::Name, Check::Source, Check::Destination}},
        // Step 5 is reached past the source page: its check still runs on the way in.
        {"source check on entering the destination",
         "NNN",
         false,
         {},
         {1, 2, 3, 5},
         both,
         {Check::Name, Check::Source}},
        {"step 2 from step 1 keeps Previous off", "N", false, {}, {1, 2}, onlyNext},
        {"step 2 from step 3 has Previous on", "NNP", false, {}, {1, 2, 3, 2}, both},
        {"let me choose goes through the source page", "NNNN", true, {}, {1, 2, 3, 4, 5}, both},
        {"back from 5 after a quick choice goes to 3", "NNNP", false, {}, {1, 2, 3, 5, 3}, both},
        {"back from 5 after let me choose goes to 4", "NNNNP", true, {}, {1, 2, 3, 4, 5, 4}, both},
        {"an empty name stops on step 2", "NNN", false, {Check::Name}, {1, 2}, onlyNext},
        {"nothing selected stops on step 4", "NNNNN", true, {Check::Source}, {1, 2, 3, 4}, both},
        {"a bad destination stops on 5", "NNNNN", false, {Check::Destination}, {1, 2, 3, 5}, both},
        {"advanced to the full summary",
         "NNNNAN"
         "NNN",
         false,
         {},
         {1, 2, 3, 5, 6, 7, 8, 9, 10, 11},
         save},
        {"Next on the summaries does nothing",
         "NNNNNAN"
         "NNNN",
         false,
         {},
         {1, 2, 3, 5, 6, 7, 8, 9, 10, 11},
         save},
        {"encryption check before the schedule",
         "NNNNANN",
         false,
         {Check::Encryption},
         {1, 2, 3, 5, 6, 7, 8},
         both},
        {"schedule check before the report",
         "NNNNANNN",
         false,
         {Check::Schedule},
         {1, 2, 3, 5, 6, 7, 8, 9},
         both},
        // Way back: the checks belong to the steps, not to the direction.
        {"back from 7 runs the destination check",
         "NNNNAP",
         false,
         {Check::Destination},
         {1, 2, 3, 5, 6, 7},
         both,
         {},
         5},
        {"back from 11 to 10 runs the schedule check",
         "NNNNANNNNP",
         false,
         {},
         {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 10},
         both},
        {"back from 6 runs the source check again",
         "NNNNP",
         false,
         {Check::Source},
         {1, 2, 3, 5, 6},
         save,
         {},
         4},
    };
    for (const Path &path : paths) {
        SCOPED_TRACE(path.what);
        std::vector<Check> run;
        size_t action = 0;
        Walk walk;
        walk.choice = path.choose ? QuickChoice::Choose : QuickChoice::MyDocuments;
        // Captures action by reference, so the check compares against the index of the action
        // being replayed.
        walk.check = [&](Check check) {
            run.push_back(check);
            return !(path.fails.count(check) && action >= path.failFrom);
        };
        for (action = 0; action < path.actions.size(); ++action) {
            switch (path.actions[action]) {
            case 'N':
                walk.next();
                break;
            case 'P':
                walk.previous();
                break;
            case 'A':
                walk.advanced();
                break;
            }
        }
        EXPECT_EQ(walk.shown, path.steps);
        // The last step shown must also be where the walk stands.
        EXPECT_EQ(int(walk.step), path.steps.back());
        EXPECT_EQ(walk.buttons, path.buttons);
        if (!path.checks.empty())
            EXPECT_EQ(run, path.checks);
    }
}

TEST(WizardSteps, AFailedSaveShowsThePageOfTheCheck)
{
    const std::pair<Check, int> pages[] = {{Check::Name, 2},
                                           {Check::Source, 4},
                                           {Check::Destination, 5},
                                           {Check::Encryption, 8},
                                           {Check::Schedule, 9}};
    // From either summary, a failed save goes to the step that owns the check, with Previous and
    // Next on and Save off.
    for (const auto &[check, step] : pages) {
        for (const WizardStep from : {WizardStep::ShortSummary, WizardStep::FullSummary}) {
            EXPECT_EQ(int(StepOf(check)), step);
            EXPECT_EQ(ButtonsFor(StepOf(check), from), (Buttons{true, true, false}));
        }
    }
}

TEST(WizardTexts, QuickChoicesAndSummaries)
{
    EXPECT_EQ(
        quickChoiceLines(QuickChoice::MyDocuments, "/home/ann/Desktop", "/home/ann/Documents/"),
        (QStringList{"/home/ann/Desktop/* /SUBDIR", "/home/ann/Documents/* /SUBDIR"}));
    EXPECT_EQ(quickChoiceLines(QuickChoice::MyDocuments, "", "/home/ann/Documents"),
              QStringList{"/home/ann/Documents/* /SUBDIR"});
    EXPECT_EQ(quickChoiceLines(QuickChoice::MyDocuments, "", ""), QStringList());
    EXPECT_EQ(quickChoiceLines(QuickChoice::Everyone, "/a", "/b"), QStringList{"/home/* /SUBDIR"});
    EXPECT_EQ(quickChoiceLines(QuickChoice::Choose, "/a", "/b"), QStringList());

    EXPECT_EQ(whenText(true, 2), QStringLiteral("On demand"));
    EXPECT_EQ(whenText(false, 0), QStringLiteral("Run once"));
    EXPECT_EQ(whenText(false, 3), QStringLiteral("Monthly"));
    EXPECT_EQ(methodSummary(2), QStringLiteral("Differential backup"));
    // otherSummary joins the encryption line and the snapshot line with a newline. With 0 as the
    // second argument, the text still ends in that newline.
    EXPECT_EQ(otherSummary(1, 1),
              QStringLiteral("Zip encryption\nFile-system snapshot is enabled"));
    EXPECT_EQ(otherSummary(4, 0), QStringLiteral("Strong encryption (256-bit AES)\n"));
}
