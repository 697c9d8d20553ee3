#pragma once
// The new-backup wizard's way through its eleven steps, apart from any widget: which step is
// shown, which of "< Previous", "Next >" and "Save" can be used, and which page's check must
// pass before a step is entered. The checks belong to the steps, not to the direction: going
// back from step 6 to 5 runs the source check again.
//
//  1 welcome  2 name  3 quick choice  4 source  5 destination  6 short summary
//  7 method   8 encryption  9 schedule  10 report  11 full summary

#include <functional>
#include <optional>

namespace quorin::jobeditor {

class WizardSteps
{
public:
    static constexpr int First = 1;
    static constexpr int Last = 11;

    // The page check run before a step is entered.
    enum class Check { None, Name, Source, Destination, Encryption, Schedule };
    static Check CheckBefore(int step);
    // The step that shows a page's controls, for a check that fails at Save.
    static int StepOf(Check check);

    struct Buttons
    {
        bool previous = false;
        bool next = true;
        bool save = false;
        bool operator==(const Buttons &) const = default;
    };

    struct Hooks
    {
        // Runs a page's check (showing its message); false keeps the wizard where it is.
        std::function<bool(Check)> check;
        // Next on step 3: applies the quick choice and answers the step to go to (4 or 5), or
        // none when it could not be applied.
        std::function<std::optional<int>()> quickChoice;
        // Whether "Let me choose what to back up" is the chosen quick choice.
        std::function<bool()> chooseSelected;
        // Runs before the encryption step is entered from the method step.
        std::function<void()> leavingMethod;
        // Shows the step that was entered.
        std::function<void(int step)> shown;
    };

    explicit WizardSteps(Hooks hooks);

    int Step() const { return m_step; }
    const Buttons &ButtonStates() const { return m_buttons; }

    void Start();
    void Next();
    void Previous();
    void Advanced();
    // Shows a step without its check, with the buttons it has when entered going forward.
    void ShowStep(int step);

private:
    bool go(int step);
    void enter(int step);

    Hooks m_hooks;
    int m_step = 0;
    Buttons m_buttons;
};

} // namespace quorin::jobeditor
