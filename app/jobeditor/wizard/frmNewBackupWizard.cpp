/*
 * Runs the new-backup wizard as a dialog whose stacked widget holds every step. WizardSteps'
 * functions decide where Next, Previous and Advanced lead, which page check guards a step, and
 * which buttons a step gets. Moving forward goes through go, which runs the check CheckBefore
 * names and only then lets enter switch the stack, banner and buttons. The quick-choice step
 * writes its lines into the source page and records the choice in m_applied, which the summaries
 * read for their source caption. Finish reruns every page's check, then saves through the store
 * inside CheckRunner's folder handling.
 */
#include "jobeditor/wizard/frmNewBackupWizard.h"

#include "ui_frmNewBackupWizard.h"

#include "jobeditor/pages/ctrlBackupDestination.h"
#include "jobeditor/pages/ctrlBackupMethod1.h"
#include "jobeditor/pages/ctrlBackupMethod2.h"
#include "jobeditor/pages/ctrlBackupName.h"
#include "jobeditor/pages/ctrlBackupReport.h"
#include "jobeditor/pages/ctrlBackupSchedule.h"
#include "jobeditor/pages/ctrlBackupSource.h"

#include "kit/DefaultButton.h"
#include "kit/AppValues.h"
#include "kit/PlainText.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>

namespace quorin::jobeditor {

namespace {

// The title of the wizard's prompts and of the checks' messages.
const QString Title = QStringLiteral("New Backup Wizard");

// The user's desktop and documents folders that exist, in that order.
QStringList existingUserFolders()
{
    QStringList folders;
    for (const auto location :
         {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        // A location that resolves to the home folder itself is skipped, so "My documents" never
        // selects the whole home folder. Because only found folders are kept, index 0 holds
        // documents when there is no desktop.
        if (!folder.isEmpty() && QDir(folder).exists() && QDir(folder) != QDir::home())
            folders << folder;
    }
    return folders;
}

} // namespace

// Members are built in declaration order, so m_services is already moved in when m_store, m_pages
// and m_checks read from it. A given userFolders replaces the lookup of the user's own folders.
frmNewBackupWizard::frmNewBackupWizard(EditorServices services, QWidget *parent,
                                       std::optional<QStringList> userFolders)
    : QDialog(parent), ui(std::make_unique<Ui::frmNewBackupWizard>()),
      m_services(std::move(services)),
      m_userFolders(userFolders ? *userFolders : existingUserFolders()),
      m_store(m_services.databasePath), m_pages(m_services),
      m_checks(*this, Title, *m_services.prompts, *m_services.validation, m_pages)
{
    ui->setupUi(this);
    // Must follow setupUi, because it reorders the .ui's panels. Must precede enter, which selects
    // the stack page by index.
    makePages();
    // Enter always does what the default button (Next or Save) shows.
    kit::enterGoesToTheDefaultButton(*this);
    // Which folders "My documents and settings" stands for here.
    const QStringList mine =
        quickChoiceLines(QuickChoice::MyDocuments, m_userFolders.value(0), m_userFolders.value(1));
    // value(0) and value(1) give empty strings when fewer folders were found, and quickChoiceLines
    // skips those.
    ui->optSourceMyDocuments->setToolTip(kit::plainToolTip(
        mine.isEmpty() ? QStringLiteral("No desktop or documents folder was found.")
                       : QStringLiteral("Backs up:\n") + mine.join(QLatin1Char('\n'))));
    connect(ui->cmdNext, &QPushButton::clicked, this, &frmNewBackupWizard::cmdNext_Click);
    connect(ui->cmdPrevious, &QPushButton::clicked, this, &frmNewBackupWizard::cmdPrevious_Click);
    connect(ui->cmdAdvanced, &QPushButton::clicked, this, &frmNewBackupWizard::cmdAdvanced_Click);
    connect(ui->cmdFinish, &QPushButton::clicked, this, &frmNewBackupWizard::cmdFinish_Click);
    connect(ui->cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Calls enter rather than go, so no check runs for the first step.
    enter(WizardStep::Welcome, WizardStep::Welcome);
}

frmNewBackupWizard::~frmNewBackupWizard() = default;

// The stack holds the steps in their order: the panels of the .ui and the seven pages between.
void frmNewBackupWizard::makePages()
{
    // Removing every step and adding them back fixes the stack order wherever the .ui or the pages
    // placed them. enter's index of step number minus one relies on this array following
    // WizardStep's numbering.
    QWidget *const steps[] = {ui->picOpening, m_pages.name,        ui->picChooseSource,
                              m_pages.source, m_pages.destination, ui->picSimple,
                              m_pages.method, m_pages.encryption,  m_pages.schedule,
                              m_pages.report, ui->picFinal};
    for (QWidget *step : steps)
        ui->stkSteps->removeWidget(step);
    for (QWidget *step : steps)
        ui->stkSteps->addWidget(step);
}

void frmNewBackupWizard::cmdNext_Click()
{
    // Does nothing unless the current step's buttons allow Next.
    if (!m_buttons.next)
        return;
    if (m_step == WizardStep::QuickChoice) {
        // A quick choice may refuse to continue and give no step, which leaves the wizard where it
        // is.
        if (const auto to = applyQuickChoice())
            go(*to);
        return;
    }
    // The encryption page learns whether self-restore was picked on the method page before it is
    // shown.
    if (m_step == WizardStep::Method)
        m_pages.encryption->setSelfRestorable(m_pages.method->values().SelfRestore);
    if (const auto to = NextStep(m_step, Choice()))
        go(*to);
}

void frmNewBackupWizard::cmdPrevious_Click()
{
    if (!m_buttons.previous)
        return;
    if (const auto to = PreviousStep(m_step, Choice()))
        go(*to);
}

void frmNewBackupWizard::cmdAdvanced_Click()
{
    if (const auto to = AdvancedStep(m_step))
        go(*to);
}

// Reads the radio buttons; with neither quick choice checked the answer is Choose.
QuickChoice frmNewBackupWizard::Choice() const
{
    if (ui->optSourceMyDocuments->isChecked())
        return QuickChoice::MyDocuments;
    if (ui->optSourceEveryDocuments->isChecked())
        return QuickChoice::Everyone;
    return QuickChoice::Choose;
}

// Wraps each page's check as a function of the whole JobValues. Name's check asks the store
// whether the name is already stored, and Schedule's is given checkTime built from the services.
// Method and Report have no check of their own and get one that returns a default CheckResult.
CheckRunner::Check frmNewBackupWizard::checkOf(JobPage page) const
{
    switch (page) {
    case JobPage::Name:
        return [this](const JobValues &values) {
            return checkName(values.name,
                             [this](const QString &name) { return m_store.Exists(name); });
        };
    case JobPage::Source:
        return [](const JobValues &values) {
            return checkSource(values.source);
        };
    case JobPage::Destination:
        return [](const JobValues &values) {
            return checkDestination(values.destination);
        };
    case JobPage::Encryption:
        return &checkEncryption;
    case JobPage::Schedule:
        return [this](const JobValues &values) {
            return checkSchedule(values.schedule, checkTime(m_services));
        };
    case JobPage::Method:
    case JobPage::Report:
        break;
    }
    return [](const JobValues &) {
        return CheckResult();
    };
}

bool frmNewBackupWizard::go(WizardStep step)
{
    // Only a step for which CheckBefore names a page is checked. The callback does nothing, so a
    // failure here opens no other page; go returns false and the current step stays.
    if (const auto page = CheckBefore(step))
        if (!m_checks.Passes(m_pages.values(), {checkOf(*page)}, [](JobPage) {}))
            return false;
    // The old step is passed as `from`, so ButtonsFor can depend on how the step was reached.
    enter(step, m_step);
    return true;
}

// The quick choice's lines become the whole selection, so the summary and the stored job say
// the same; "Let me choose" starts from nothing after another choice, and keeps the user's own
// selection when it was chosen before.
std::optional<WizardStep> frmNewBackupWizard::applyQuickChoice()
{
    const QuickChoice choice = Choice();
    if (choice == QuickChoice::Choose) {
        // An empty m_applied also differs from Choose, so the first pass with "Let me choose"
        // clears the selection as well. A later pass with Choose keeps what the user picked.
        if (m_applied != QuickChoice::Choose)
            m_pages.source->ReplaceSelection({});
        m_applied = choice;
        return NextStep(WizardStep::QuickChoice, choice);
    }
    const QStringList lines =
        quickChoiceLines(choice, m_userFolders.value(0), m_userFolders.value(1));
    // Only MyDocuments can give no lines, since Everyone always gives one.
    if (lines.isEmpty()) {
        m_services.prompts->tell(
            this, {Title, QStringLiteral("Your desktop and documents folders could not be found. "
                                         "Please choose \"Let me choose what to back up\".")});
        // No step, so the wizard stays on the quick-choice step.
        return std::nullopt;
    }
    // Replacing the selection rather than adding to it drops the lines of an earlier quick choice.
    m_pages.source->ReplaceSelection(lines);
    m_applied = choice;
    return NextStep(WizardStep::QuickChoice, choice);
}

void frmNewBackupWizard::enter(WizardStep step, WizardStep from)
{
    // ButtonsFor is read with the caller's `from` before m_step moves on.
    m_buttons = ButtonsFor(step, from);
    m_step = step;
    const int number = int(step);
    // The stack starts at 0 and the steps at 1, so step n is stack page n - 1 in makePages' order.
    ui->stkSteps->setCurrentIndex(number - 1);
    // These three steps are shown without the banner; every other step gets the banner title for
    // its number.
    const bool panel = step == WizardStep::Welcome || step == WizardStep::ShortSummary ||
                       step == WizardStep::FullSummary;
    ui->banner->setVisible(!panel);
    if (!panel)
        m_banner.DisplayTitle(number, *ui->banner);
    ui->cmdPrevious->setEnabled(m_buttons.previous);
    ui->cmdNext->setEnabled(m_buttons.next);
    ui->cmdFinish->setEnabled(m_buttons.save);
    (m_buttons.save ? ui->cmdFinish : ui->cmdNext)->setDefault(true);
    if (step == WizardStep::Name)
        m_pages.name->SetFocusJobName();
    // The summaries are refilled on every entry, so they show the pages as they are at that
    // moment.
    if (step == WizardStep::ShortSummary || step == WizardStep::FullSummary)
        fillSummaries();
}

void frmNewBackupWizard::fillSummaries()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString created = QStringLiteral("Set created on %1 at %2")
                                .arg(kit::FormatDate(now.date()), kit::FormatTime(now.time()));
    // Uses the applied quick choice when there is one, else the radio buttons' current choice. For
    // example, MyDocuments gives "My documents and settings".
    const QString contents = quickChoiceCaption(m_applied.value_or(Choice()));
    const JobValues values = m_pages.values();
    // The short (Step4) and full (Step8) summaries share name, description, source and location;
    // when, method and other appear only on the full one.
    for (QLabel *name : {ui->lblStep4Name, ui->lblStep8Name})
        name->setText(values.name.JobName);
    for (QLabel *description : {ui->lblStep4Desc, ui->lblStep8Desc})
        description->setText(created);
    for (QLabel *source : {ui->lblStep4Contents, ui->lblStep8Contents})
        source->setText(contents);
    for (QLabel *location : {ui->lblStep4Location, ui->lblStep8Location})
        location->setText(m_pages.destination->BackupDestination());
    ui->lblStep8When->setText(whenText(values.schedule.OnDemand, int(values.schedule.type)));
    ui->lblStep8Method->setText(methodSummary(toInt(values.method.Method)));
    ui->lblStep8Other->setText(
        otherSummary(toInt(values.encryption.method), values.method.ShadowCopy ? 1 : 0));
}

// Every page's check runs here too: a summary can be reached past pages changed afterwards.
void frmNewBackupWizard::cmdFinish_Click()
{
    const JobValues values = m_pages.values();
    // A failing check opens its page through enter rather than go, so the page is shown even
    // though its own check fails.
    const auto showPage = [this](JobPage page) {
        enter(StepOf(page), m_step);
    };
    if (!m_checks.Passes(values,
                         {checkOf(JobPage::Name), checkOf(JobPage::Source),
                          checkOf(JobPage::Destination), checkOf(JobPage::Encryption),
                          checkOf(JobPage::Schedule)},
                         showPage))
        return;
    // The lambda holds its own copy of values, so the job that is saved is exactly the one that
    // was checked.
    m_checks.SaveWithFolder(
        values.destination,
        [this, values] {
            try {
                m_store.SaveNew(values);
            } catch (const std::exception &error) {
                m_checks.TellFailure(error, QStringLiteral("The backup job could not be saved. "
                                                           "Your settings are still here."));
                return;
            }
            // Set before accept, so JobUpdated is already true once the dialog closes.
            m_jobUpdated = true;
            accept();
        },
        showPage);
}

void frmNewBackupWizard::done(int result)
{
    // done runs for accept and reject alike, including Cancel, which is connected to reject. The
    // password boxes are therefore emptied on every close.
    m_pages.ClearPasswords();
    QDialog::done(result);
}

} // namespace quorin::jobeditor
