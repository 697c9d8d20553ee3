// The wizard's way through its steps as a table of paths: the actions taken, which checks
// fail, and where the wizard stands afterwards with which buttons.

#include "jobeditor/wizard/WizardSteps.h"
#include "jobeditor/wizard/WizardTexts.h"

#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace quorin::jobeditor;
using Check = WizardSteps::Check;
using Buttons = WizardSteps::Buttons;

namespace {

struct Path
{
    const char *what;
    std::string actions;            // N next, P previous, A advanced
    bool choose = false;            // "Let me choose what to back up"
    std::set<Check> fails;          // checks that fail
    std::vector<int> steps;         // the steps shown, in order
    Buttons buttons;                // at the end
    std::vector<Check> checks = {}; // checks run, in order (only when given)
    size_t failFrom = 0;            // the failing checks fail from this action on
};

} // namespace

TEST(WizardSteps, PathsThroughTheSteps)
{
    const Buttons onlyNext{false, true, false}, both{true, true, false}, save{true, false, true};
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
        std::vector<int> shown;
        std::vector<Check> run;
        int leftMethod = 0;
        WizardSteps::Hooks hooks;
        size_t action = 0;
        hooks.check = [&](Check check) {
            run.push_back(check);
            return !(path.fails.count(check) && action >= path.failFrom);
        };
        hooks.quickChoice = [&] {
            return std::optional<int>(path.choose ? 4 : 5);
        };
        hooks.chooseSelected = [&] {
            return path.choose;
        };
        hooks.leavingMethod = [&] {
            ++leftMethod;
        };
        hooks.shown = [&](int step) {
            shown.push_back(step);
        };
        WizardSteps steps(hooks);
        steps.Start();
        for (action = 0; action < path.actions.size(); ++action) {
            switch (path.actions[action]) {
            case 'N':
                steps.Next();
                break;
            case 'P':
                steps.Previous();
                break;
            case 'A':
                steps.Advanced();
                break;
            }
        }
        EXPECT_EQ(shown, path.steps);
        EXPECT_EQ(steps.Step(), path.steps.back());
        EXPECT_EQ(steps.ButtonStates(), path.buttons);
        if (!path.checks.empty())
            EXPECT_EQ(run, path.checks);
        const bool passedMethod = std::find(shown.begin(), shown.end(), 8) != shown.end();
        EXPECT_EQ(leftMethod > 0, passedMethod);
    }
}

TEST(WizardSteps, AFailedSaveShowsThePageOfTheCheck)
{
    WizardSteps steps({});
    steps.Start();
    const std::pair<Check, int> pages[] = {{Check::Name, 2},
                                           {Check::Source, 4},
                                           {Check::Destination, 5},
                                           {Check::Encryption, 8},
                                           {Check::Schedule, 9}};
    for (const auto &[check, step] : pages) {
        steps.ShowStep(WizardSteps::StepOf(check));
        EXPECT_EQ(steps.Step(), step);
        EXPECT_EQ(steps.ButtonStates(), (Buttons{true, true, false}));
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
    EXPECT_EQ(otherSummary(1, 1),
              QStringLiteral("Zip encryption\nFile-system snapshot is enabled"));
    EXPECT_EQ(otherSummary(4, 0), QStringLiteral("Strong encryption (256-bit AES)\n"));
}
