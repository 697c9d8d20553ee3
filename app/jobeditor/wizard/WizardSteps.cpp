#include "jobeditor/wizard/WizardSteps.h"

namespace quorin::jobeditor {

WizardSteps::Check WizardSteps::CheckBefore(int step)
{
    switch (step) {
    case 3:
        return Check::Name;
    case 5:
        return Check::Source;
    case 6:
        return Check::Destination;
    case 9:
        return Check::Encryption;
    case 10:
        return Check::Schedule;
    default:
        return Check::None;
    }
}

int WizardSteps::StepOf(Check check)
{
    switch (check) {
    case Check::Name:
        return 2;
    case Check::Source:
        return 4;
    case Check::Destination:
        return 5;
    case Check::Encryption:
        return 8;
    case Check::Schedule:
        return 9;
    case Check::None:
        break;
    }
    return First;
}

WizardSteps::WizardSteps(Hooks hooks) : m_hooks(std::move(hooks))
{}

void WizardSteps::Start()
{
    enter(First);
}

bool WizardSteps::go(int step)
{
    const Check check = CheckBefore(step);
    if (check != Check::None && m_hooks.check && !m_hooks.check(check))
        return false;
    enter(step);
    return true;
}

// Step 2 keeps the buttons of the step it came from, so it shows "< Previous" disabled when
// reached from the welcome step.
void WizardSteps::enter(int step)
{
    m_step = step;
    switch (step) {
    case 1:
        m_buttons = {false, true, false};
        break;
    case 2:
        break;
    case 6:
    case 11:
        m_buttons = {true, false, true};
        break;
    default:
        m_buttons = {true, true, false};
        break;
    }
    if (m_hooks.shown)
        m_hooks.shown(step);
}

void WizardSteps::Next()
{
    if (!m_buttons.next)
        return;
    switch (m_step) {
    case 3:
        if (const auto to = m_hooks.quickChoice ? m_hooks.quickChoice() : std::optional<int>(4))
            go(*to);
        return;
    case 7:
        if (m_hooks.leavingMethod)
            m_hooks.leavingMethod();
        go(8);
        return;
    case Last:
        return;
    default:
        go(m_step + 1);
        return;
    }
}

void WizardSteps::Previous()
{
    if (!m_buttons.previous || m_step <= First)
        return;
    if (m_step == 5) {
        const bool choose = m_hooks.chooseSelected && m_hooks.chooseSelected();
        go(choose ? 4 : 3);
        return;
    }
    go(m_step - 1);
}

void WizardSteps::Advanced()
{
    if (m_step == 6)
        go(7);
}

void WizardSteps::ShowStep(int step)
{
    if (step < First || step > Last)
        return;
    m_buttons = {step > First, step != 6 && step != Last, step == 6 || step == Last};
    enter(step);
}

} // namespace quorin::jobeditor
