#include "jobeditor/wizard/frmNewBackupWizard.h"

#include "ui_frmNewBackupWizard.h"

#include "jobeditor/pages/ctrlBackupDestination.h"
#include "jobeditor/pages/ctrlBackupMethod1.h"
#include "jobeditor/pages/ctrlBackupMethod2.h"
#include "jobeditor/pages/ctrlBackupName.h"
#include "jobeditor/pages/ctrlBackupReport.h"
#include "jobeditor/pages/ctrlBackupSchedule.h"
#include "jobeditor/pages/ctrlBackupSource.h"

#include "kit/AppValues.h"
#include "kit/PlainText.h"
#include "kit/WindowErrors.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>

namespace quorin::jobeditor {

namespace {

const QString Title = QStringLiteral("New Backup Wizard");

// The user's desktop and documents folders that exist, in that order.
QStringList existingUserFolders()
{
    QStringList folders;
    for (const auto location :
         {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty() && QDir(folder).exists() && QDir(folder) != QDir::home())
            folders << folder;
    }
    return folders;
}

} // namespace

frmNewBackupWizard::frmNewBackupWizard(EditorServices services, QWidget *parent,
                                       std::optional<QStringList> userFolders)
    : QDialog(parent), ui(std::make_unique<Ui::frmNewBackupWizard>()),
      m_services(std::move(services)),
      m_userFolders(userFolders ? *userFolders : existingUserFolders()),
      m_transfer(m_services.databasePath), m_steps(stepHooks()), m_pages(m_services)
{
    ui->setupUi(this);
    makePages();
    // Which folders "My documents and settings" stands for here.
    const QStringList mine =
        quickChoiceLines(QuickChoice::MyDocuments, m_userFolders.value(0), m_userFolders.value(1));
    ui->optSourceMyDocuments->setToolTip(kit::plainToolTip(
        mine.isEmpty() ? QStringLiteral("No desktop or documents folder was found.")
                       : QStringLiteral("Backs up:\n") + mine.join(QLatin1Char('\n'))));
    connect(ui->cmdNext, &QPushButton::clicked, this, [this] { m_steps.Next(); });
    connect(ui->cmdPrevious, &QPushButton::clicked, this, [this] { m_steps.Previous(); });
    connect(ui->cmdAdvanced, &QPushButton::clicked, this, [this] { m_steps.Advanced(); });
    connect(ui->cmdFinish, &QPushButton::clicked, this, &frmNewBackupWizard::cmdFinish_Click);
    connect(ui->cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    m_steps.Start();
}

frmNewBackupWizard::~frmNewBackupWizard() = default;

// The stack holds the steps in their order: the panels of the .ui and the seven pages between.
void frmNewBackupWizard::makePages()
{
    QWidget *const steps[] = {ui->picOpening, m_pages.name,        ui->picChooseSource,
                              m_pages.source, m_pages.destination, ui->picSimple,
                              m_pages.method, m_pages.encryption,  m_pages.schedule,
                              m_pages.report, ui->picFinal};
    for (QWidget *step : steps)
        ui->stkSteps->removeWidget(step);
    for (QWidget *step : steps)
        ui->stkSteps->addWidget(step);
}

WizardSteps::Hooks frmNewBackupWizard::stepHooks()
{
    WizardSteps::Hooks hooks;
    hooks.check = [this](WizardSteps::Check check) {
        return runCheck(check);
    };
    hooks.quickChoice = [this] {
        return applyQuickChoice();
    };
    hooks.chooseSelected = [this] {
        return Choice() == QuickChoice::Choose;
    };
    hooks.leavingMethod = [this] {
        m_pages.encryption->setSelfRestorable(m_pages.method->SelfRestore() == 1);
    };
    hooks.shown = [this](int step) {
        showStep(step);
    };
    return hooks;
}

QuickChoice frmNewBackupWizard::Choice() const
{
    if (ui->optSourceMyDocuments->isChecked())
        return QuickChoice::MyDocuments;
    if (ui->optSourceEveryDocuments->isChecked())
        return QuickChoice::Everyone;
    return QuickChoice::Choose;
}

CheckResult frmNewBackupWizard::checkOf(WizardSteps::Check check) const
{
    switch (check) {
    case WizardSteps::Check::Name:
        return m_pages.name->Check();
    case WizardSteps::Check::Source:
        return m_pages.source->Check();
    case WizardSteps::Check::Destination:
        return m_pages.destination->Check();
    case WizardSteps::Check::Encryption:
        if (auto problem = m_pages.encryption->Check())
            return problem;
        return selfRestoreConflict(*m_pages.method, *m_pages.encryption);
    case WizardSteps::Check::Schedule:
        return m_pages.schedule->Check();
    case WizardSteps::Check::None:
        break;
    }
    return std::nullopt;
}

bool frmNewBackupWizard::runCheck(WizardSteps::Check check)
{
    try {
        if (const auto problem = checkOf(check)) {
            showProblem(*problem);
            return false;
        }
        return true;
    } catch (const std::exception &error) {
        kit::ReportWindowError(error);
        m_services.prompts->tell(this, {Title, QString::fromStdString(error.what())});
        return false;
    }
}

void frmNewBackupWizard::showProblem(const ValidationProblem &problem)
{
    m_services.validation->ShowValidationMessage(problem.box, problem.title, problem.text);
    if (problem.moveFocus && problem.box)
        problem.box->setFocus();
}

// The quick choice's lines become the whole selection, so the summary and the stored job say
// the same; "Let me choose" starts from nothing after another choice, and keeps the user's own
// selection when it was chosen before.
std::optional<int> frmNewBackupWizard::applyQuickChoice()
{
    const QuickChoice choice = Choice();
    if (choice == QuickChoice::Choose) {
        if (m_applied != QuickChoice::Choose)
            m_pages.source->ReplaceSelection({});
        m_applied = choice;
        return 4;
    }
    const QStringList lines =
        quickChoiceLines(choice, m_userFolders.value(0), m_userFolders.value(1));
    if (lines.isEmpty()) {
        m_services.prompts->tell(
            this, {Title, QStringLiteral("Your desktop and documents folders could not be found. "
                                         "Please choose \"Let me choose what to back up\".")});
        return std::nullopt;
    }
    m_pages.source->ReplaceSelection(lines);
    m_applied = choice;
    return 5;
}

void frmNewBackupWizard::showStep(int step)
{
    ui->stkSteps->setCurrentIndex(step - 1);
    const bool panel = step == 1 || step == 6 || step == 11;
    ui->banner->setVisible(!panel);
    if (!panel)
        m_transfer.DisplayTitle(step, *ui->banner);
    const WizardSteps::Buttons &buttons = m_steps.ButtonStates();
    ui->cmdPrevious->setEnabled(buttons.previous);
    ui->cmdNext->setEnabled(buttons.next);
    ui->cmdFinish->setEnabled(buttons.save);
    (buttons.save ? ui->cmdFinish : ui->cmdNext)->setDefault(true);
    if (step == 2)
        m_pages.name->SetFocusJobName();
    if (step == 6 || step == 11)
        fillSummaries();
}

void frmNewBackupWizard::fillSummaries()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString created = QStringLiteral("Set created on %1 at %2")
                                .arg(kit::FormatDate(now.date()), kit::FormatTime(now.time()));
    const QString contents = quickChoiceCaption(m_applied.value_or(Choice()));
    for (QLabel *name : {ui->lblStep4Name, ui->lblStep8Name})
        name->setText(m_pages.name->JobName());
    for (QLabel *description : {ui->lblStep4Desc, ui->lblStep8Desc})
        description->setText(created);
    for (QLabel *source : {ui->lblStep4Contents, ui->lblStep8Contents})
        source->setText(contents);
    for (QLabel *location : {ui->lblStep4Location, ui->lblStep8Location})
        location->setText(m_pages.destination->BackupDestination());
    ui->lblStep8When->setText(
        whenText(m_pages.schedule->OnDemand(), m_pages.schedule->ScheduleType()));
    ui->lblStep8Method->setText(methodSummary(m_pages.method->Method()));
    ui->lblStep8Other->setText(
        otherSummary(m_pages.encryption->EncryptionMethod(), m_pages.method->ShadowCopy()));
}

// Every page's check runs here too: a summary can be reached past pages changed afterwards.
void frmNewBackupWizard::cmdFinish_Click()
{
    using Check = WizardSteps::Check;
    for (const Check check :
         {Check::Name, Check::Source, Check::Destination, Check::Encryption, Check::Schedule}) {
        CheckResult problem;
        try {
            problem = checkOf(check);
        } catch (const std::exception &error) {
            kit::ReportWindowError(error);
            m_services.prompts->tell(this, {Title, QString::fromStdString(error.what())});
            return;
        }
        if (problem) {
            m_steps.ShowStep(WizardSteps::StepOf(check));
            showProblem(*problem);
            return;
        }
    }
    try {
        JobPages all = m_pages.pages();
        m_transfer.Save(true, all);
    } catch (const std::exception &error) {
        kit::ReportWindowError(error);
        m_services.prompts->tell(
            this, {Title, QStringLiteral("The backup job could not be saved. Your settings are "
                                         "still here.\n\n%1")
                              .arg(QString::fromStdString(error.what()))});
        return;
    }
    m_jobUpdated = true;
    m_savedName = m_pages.name->JobName();
    accept();
}

void frmNewBackupWizard::done(int result)
{
    m_pages.ClearPasswords();
    QDialog::done(result);
}

} // namespace quorin::jobeditor
