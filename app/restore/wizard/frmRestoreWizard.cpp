/*
 * Runs the restore wizard dialog. Each button reads the page widgets into WizardValues and passes
 * them through the flow functions for checks, steps and buttons; the stacked page switches only
 * when entering the new page succeeds. The job name is taken when Summary is entered and used
 * afterwards for the summaries, the set grid, the preview and the restore. Restore hides the
 * dialog, then on a single-shot timer reads the job's catalogs and emits RestoreRequested with the
 * choices. Preview builds its tree on a thread of its own and shows it unless Restore was pressed
 * in the meantime.
 */
#include "restore/wizard/frmRestoreWizard.h"

#include "ui_frmRestoreWizard.h"

#include "restore/wizard/RestorePreviewModel.h"
#include "restore/wizard/frmRestoreFilter.h"
#include "restore/wizard/frmRestorePreview.h"

#include "catalog/cCatalog.h"
#include "job/cJobStore.h"
#include "kit/DefaultButton.h"
#include "kit/BannerIcons.h"
#include "kit/PlainText.h"
#include "kit/WindowErrors.h"
#include "kit/frmSelectFolder2.h"

#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QThread>

#include <exception>

namespace quorin::restore {

namespace {

// Passed to FillBannerImageList as the size of the header icons.
constexpr int BannerIconSize = 24;
constexpr int SetRowHeight = 19;

} // namespace

// Each filter dialog is made once and only hidden when closed, so its ticks stay between openings.
frmRestoreWizard::frmRestoreWizard(kit::UserPrompts &prompts, kit::ValidationMessages &validation,
                                   QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::frmRestoreWizard>()), m_prompts(prompts),
      m_validation(validation), m_includeFilter(std::make_unique<frmRestoreFilter>(this)),
      m_excludeFilter(std::make_unique<frmRestoreFilter>(this))
{
    ui->setupUi(this);
    kit::FillBannerImageList(m_banners, BannerIconSize);
    // configureBackupSets: the grid's columns over the set model.
    ui->grdSets->setModel(&m_sets);
    ui->grdSets->verticalHeader()->hide();
    ui->grdSets->verticalHeader()->setDefaultSectionSize(SetRowHeight);
    for (int column = 0; column < BackupSetModel::ColumnCount; ++column)
        ui->grdSets->horizontalHeader()->resizeSection(
            column, BackupSetModel::ColumnWidths()[std::size_t(column)]);
    ui->grdSets->horizontalHeader()->setStretchLastSection(true);
    // The catalog name stays in the model but is not shown.
    ui->grdSets->setColumnHidden(BackupSetModel::CatName, true);
    m_tmrRestore.setSingleShot(true);
    // Restore starts this timer after hiding the dialog, so the request goes out from the event
    // loop when the timer fires, not from inside the click.
    m_tmrRestore.setInterval(RestoreDelayMs);
    // Enter always does what the default button (Next or Restore) shows.
    kit::enterGoesToTheDefaultButton(*this);
    // Space on a set's row toggles its tick, whichever cell of the row is current.
    ui->grdSets->installEventFilter(this);
    connectControls();
}

frmRestoreWizard::~frmRestoreWizard() = default;

void frmRestoreWizard::connectControls()
{
    connect(ui->cmdNext, &QPushButton::clicked, this, &frmRestoreWizard::cmdNext_Click);
    connect(ui->cmdPrevious, &QPushButton::clicked, this, &frmRestoreWizard::cmdPrevious_Click);
    connect(ui->cmdAdvanced, &QPushButton::clicked, this,
            [this] { pShowPage(WizardStep::Destination); });
    connect(ui->cmdFinish, &QPushButton::clicked, this, &frmRestoreWizard::cmdFinish_Click);
    connect(ui->cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(&m_tmrRestore, &QTimer::timeout, this, &frmRestoreWizard::tmrRestore_Timer);
    connect(ui->cmbDestination, &QComboBox::currentIndexChanged, this,
            &frmRestoreWizard::cmbDestination_Click);
    connect(ui->cmdChooseFolder, &QPushButton::clicked, this,
            &frmRestoreWizard::cmdChooseFolder_Click);
    connect(ui->optTypeStandard, &QRadioButton::toggled, this, &frmRestoreWizard::optType_Click);
    connect(ui->chkIncludeFilter, &QCheckBox::toggled, this, &frmRestoreWizard::chkFilter_Click);
    connect(ui->chkExcludeFilter, &QCheckBox::toggled, this, &frmRestoreWizard::chkFilter_Click);
    connect(ui->cmdChangeInclude, &QPushButton::clicked, this,
            [this] { cmdChangeFilter_Click(*m_includeFilter, true); });
    connect(ui->cmdChangeExclude, &QPushButton::clicked, this,
            [this] { cmdChangeFilter_Click(*m_excludeFilter, false); });
    connect(ui->cmdPreview, &QPushButton::clicked, this, &frmRestoreWizard::cmdPreview_Click);
}

void frmRestoreWizard::Form_Load()
{
    ui->cmbBackupSetName->clear();
    try {
        for (const cJobSchedule &entry : cJobStore().GetSchedules()) {
            ui->cmbBackupSetName->addItem(entry.Job().JobName());
            if (entry.Job().JobName() == m_preselected)
                ui->cmbBackupSetName->setCurrentIndex(ui->cmbBackupSetName->count() - 1);
        }
    } catch (const std::exception &error) {
        // A failure leaves the jobs added so far in the list.
        kit::ReportWindowError(error);
    }
    // Adding the first item to an empty QComboBox makes that item current, so without this reset a
    // job would look chosen when the preselected one is absent.
    if (ui->cmbBackupSetName->findText(m_preselected, Qt::MatchExactly | Qt::MatchCaseSensitive) <
        0)
        ui->cmbBackupSetName->setCurrentIndex(-1);
    ui->cmbDestination->clear();
    // These are the same texts the summaries show, in the index order DestinationText and
    // ChoicesOf expect; clearing and refilling the list changes its index, which runs
    // cmbDestination_Click.
    ui->cmbDestination->addItems({DestinationText(0), DestinationText(1), DestinationText(2)});
    ui->cmbDestination->setCurrentIndex(0);
    ui->optHowNeverOverwrite->setChecked(true);
    ui->optTypeStandard->setChecked(true);
    // Called directly because toggled fires only on a change; when the boxes already hold these
    // states, the grid and filter boxes would otherwise not be brought in line.
    optType_Click();
    chkFilter_Click();
    pShowPage(WizardStep::Welcome);
}

WizardValues frmRestoreWizard::Values() const
{
    WizardValues values;
    // Index -1 (no job picked) gives an empty name, which CheckJob rejects.
    values.jobName =
        ui->cmbBackupSetName->currentIndex() >= 0 ? ui->cmbBackupSetName->currentText() : QString();
    values.destination = ui->cmbDestination->currentIndex();
    values.alternateFolder = ui->txtAnotherLocation->text();
    // With neither Always nor Never checked, the choice is Ask.
    values.overwrite = ui->optHowAlwaysOverwrite->isChecked()  ? OverwriteChoice::Always
                       : ui->optHowNeverOverwrite->isChecked() ? OverwriteChoice::Never
                                                               : OverwriteChoice::Ask;
    values.setChoice = ui->optTypeCustom->isChecked() ? SetChoice::Custom : SetChoice::Standard;
    values.chosenCatalogs = m_sets.ChosenCatalogs();
    values.includeOn = ui->chkIncludeFilter->isChecked();
    values.includeText = ui->txtInclude->toPlainText();
    values.excludeOn = ui->chkExcludeFilter->isChecked();
    values.excludeText = ui->txtExclude->toPlainText();
    return values;
}

// ---------------------------------------------------------------- pages

bool frmRestoreWizard::pCheck(const std::optional<WizardProblem> &problem)
{
    if (!problem)
        return true;
    QWidget *box = problem->box == WizardProblem::Box::Job
                       ? static_cast<QWidget *>(ui->cmbBackupSetName)
                   : problem->box == WizardProblem::Box::AlternateFolder
                       ? static_cast<QWidget *>(ui->txtAnotherLocation)
                       : static_cast<QWidget *>(ui->grdSets);
    m_validation.ShowValidationMessage(box, problem->title, problem->text);
    // A box on another page is not focused: at Restore on Final the folder box is hidden, so only
    // the message shows.
    if (box->isVisible())
        box->setFocus();
    return false;
}

// The work of entering a page; false (with its message shown) keeps the page shown before.
bool frmRestoreWizard::pEnterPage(WizardStep step)
{
    switch (step) {
    case WizardStep::Summary:
        if (!pCheck(CheckJob(Values())))
            return false;
        // The name is taken here, so later pages, the preview and Restore use the job chosen when
        // Summary was last entered, not the combo's current text.
        m_backupSetName = Values().jobName;
        pFillSummary(*ui->lblStep2From, *ui->lblStep2To, *ui->lblStep2Overwrite);
        return true;
    case WizardStep::Destination:
        // pInitBackupSets, each time: every set of the job, every one ticked.
        m_sets.clear();
        // Because this runs on every entry, going back from Overwrite by Previous also reloads the
        // sets and replaces earlier ticks with all sets ticked.
        m_sets.pInitBackupSets(m_backupSetName, cCatalog());
        return true;
    case WizardStep::Overwrite:
        // Overwrite is entered by Next from Destination and by Previous from Sets, so both paths
        // run the folder check.
        return pCheck(CheckDestination(Values()));
    case WizardStep::Final:
        pFillSummary(*ui->lblStep6From, *ui->lblStep6To, *ui->lblStep6Overwrite);
        return true;
    default:
        return true;
    }
}

void frmRestoreWizard::pShowPage(WizardStep step)
{
    // A failed entry returns before m_step changes, so the page, buttons and header stay as they
    // were.
    if (!pEnterPage(step))
        return;
    m_step = step;
    ui->stkSteps->setCurrentIndex(int(step));
    const WizardButtons buttons = ButtonsFor(step);
    // Every step of ButtonsFor offers Next or Restore, so Cancel is only a fallback.
    QPushButton *defaultButton = buttons.next     ? ui->cmdNext
                                 : buttons.finish ? ui->cmdFinish
                                                  : ui->cmdCancel;
    // The new default is enabled before the old one is disabled, and the focus goes to it when
    // its widget went away: it never falls to Cancel on its own.
    defaultButton->setEnabled(true);
    defaultButton->setDefault(true);
    ui->cmdPrevious->setEnabled(buttons.previous);
    ui->cmdNext->setEnabled(buttons.next);
    ui->cmdFinish->setEnabled(buttons.finish);
    keepFocusOnThePage(defaultButton);
    pShowHeader(step);
}

void frmRestoreWizard::keepFocusOnThePage(QPushButton *defaultButton)
{
    QWidget *focus = focusWidget();
    // Focus moves when its widget is gone, disabled, on a hidden page or on Cancel; otherwise the
    // box the user is in keeps it.
    if (!focus || !focus->isEnabled() || !focus->isVisibleTo(this) || focus == ui->cmdCancel)
        defaultButton->setFocus(Qt::OtherFocusReason);
}

bool frmRestoreWizard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->grdSets && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QModelIndex current = ui->grdSets->currentIndex();
        if ((key->key() == Qt::Key_Space || key->key() == Qt::Key_Select) &&
            key->modifiers() == Qt::NoModifier && current.isValid()) {
            // The key is consumed so the view does not act on Space itself; keys with modifiers
            // and other keys go on to the base handler.
            m_sets.RequestEdit(current.row(), BackupSetModel::SetChosen);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// DisplayTitle; the welcome and the two summary pages have the whole window.
void frmRestoreWizard::pShowHeader(WizardStep step)
{
    const std::optional<int> value = HeaderValueOf(step);
    // HeaderFor may also give none, which hides the header and its line as on the pages without a
    // header.
    const std::optional<PageHeader> header = value ? HeaderFor(*value) : std::nullopt;
    ui->picHeader->setVisible(header.has_value());
    ui->fraHeaderLine->setVisible(header.has_value());
    if (!header)
        return;
    ui->picHeader->showPage(m_banners, header->iconKey, header->title, header->description);
}

void frmRestoreWizard::pFillSummary(QLabel &from, QLabel &to, QLabel &overwrite)
{
    const WizardValues values = Values();
    kit::showPlainText(from, m_backupSetName);
    kit::showPlainText(to, DestinationText(values.destination));
    kit::showPlainText(overwrite, OverwriteText(values.overwrite));
}

void frmRestoreWizard::cmdNext_Click()
{
    // The set check runs only when leaving Sets by Next; Previous from Sets skips it.
    if (m_step == WizardStep::Sets && !pCheck(CheckSetsChosen(Values())))
        return;
    // Guards pages without Next, such as Summary, where NextStep would lead to Destination as
    // Advanced... does.
    if (ButtonsFor(m_step).next)
        pShowPage(NextStep(m_step));
}

void frmRestoreWizard::cmdPrevious_Click()
{
    // Entering the earlier page may repeat its work: Summary rechecks the job and takes its name
    // again, and Destination reloads the sets.
    pShowPage(PreviousStep(m_step));
}

// ---------------------------------------------------------------- Restore

void frmRestoreWizard::cmdFinish_Click()
{
    // The folder check repeats here because Restore on Summary skips the Destination and Overwrite
    // pages, where it otherwise runs.
    if (!ButtonsFor(m_step).finish || !pCheck(CheckDestination(Values())))
        return;
    // showPreview checks this flag, so a tree that arrives after Restore is not shown over the
    // run.
    m_restoreChosen = true;
    hide();
    m_tmrRestore.start();
}

void frmRestoreWizard::tmrRestore_Timer()
{
    QStringList catalogs;
    try {
        // On failure the error is reported and the list stays empty; the request still goes out,
        // and under Standard it then holds no catalogs.
        catalogs = cCatalog().GetCatalogs(m_backupSetName);
    } catch (const std::exception &error) {
        kit::ReportWindowError(error);
    }
    emit RestoreRequested(ChoicesOf(Values(), catalogs));
}

// ---------------------------------------------------------------- controls

void frmRestoreWizard::cmbDestination_Click()
{
    const bool elsewhere =
        ui->cmbDestination->currentIndex() == 1 || ui->cmbDestination->currentIndex() == 2;
    ui->txtAnotherLocation->setEnabled(elsewhere);
    ui->cmdChooseFolder->setEnabled(elsewhere);
}

void frmRestoreWizard::cmdChooseFolder_Click()
{
    // The picker is made once, with one finished handler for all its uses.
    if (!m_folderPicker) {
        m_folderPicker = std::make_unique<kit::frmSelectFolder2>(m_prompts, this);
        connect(m_folderPicker.get(), &QDialog::finished, this, [this] {
            // An empty name leaves the typed folder as it was.
            if (!m_folderPicker->FolderName().isEmpty())
                ui->txtAnotherLocation->setText(m_folderPicker->FolderName());
        });
    }
    // The picker starts at the typed folder only when that is an absolute path that exists.
    if (QDir::isAbsolutePath(ui->txtAnotherLocation->text()) &&
        QDir(ui->txtAnotherLocation->text()).exists())
        m_folderPicker->PickFolder(ui->txtAnotherLocation->text());
    m_folderPicker->Show();
}

void frmRestoreWizard::optType_Click()
{
    // Connected to Standard's toggled, which fires on both checking and unchecking, so a change in
    // either direction reaches here.
    ui->grdSets->setVisible(ui->optTypeCustom->isChecked());
}

void frmRestoreWizard::chkFilter_Click()
{
    ui->txtInclude->setEnabled(ui->chkIncludeFilter->isChecked());
    ui->cmdChangeInclude->setEnabled(ui->chkIncludeFilter->isChecked());
    ui->txtExclude->setEnabled(ui->chkExcludeFilter->isChecked());
    ui->cmdChangeExclude->setEnabled(ui->chkExcludeFilter->isChecked());
}

void frmRestoreWizard::cmdChangeFilter_Click(frmRestoreFilter &dialog, bool include)
{
    // Drops the previous opening's handler, so one close writes the text once; the lambda keeps a
    // reference to the dialog, which the wizard owns.
    disconnect(&dialog, &QDialog::finished, this, nullptr);
    connect(&dialog, &QDialog::finished, this, [this, &dialog, include] {
        (include ? ui->txtInclude : ui->txtExclude)->setPlainText(dialog.FilterText());
    });
    dialog.Show();
}

// ---------------------------------------------------------------- Preview

void frmRestoreWizard::cmdPreview_Click()
{
    ui->lblPreviewStatus->show();
    // The focus leaves the button it disables for Restore, the page's default.
    if (ui->cmdPreview->hasFocus())
        ui->cmdFinish->setFocus(Qt::OtherFocusReason);
    // The button stays disabled until showPreview runs, so only one builder runs at a time.
    ui->cmdPreview->setEnabled(false);
    QStringList jobCatalogs;
    try {
        jobCatalogs = cCatalog().GetCatalogs(m_backupSetName);
    } catch (const std::exception &error) {
        kit::ReportWindowError(error);
    }
    // Read and built on a thread of its own: a catalog of many files takes a moment.
    const RestoreChoices choices = ChoicesOf(Values(), jobCatalogs);
    // Shared by the builder and the finished handler, so the tree outlives the thread's lambda
    // until it is handed to showPreview.
    auto result = std::make_shared<std::unique_ptr<PreviewTree>>();
    QThread *builder = QThread::create([choices, result] {
        *result = BuildPreviewTree(choices.catalogs, choices.includeFilter, choices.excludeFilter,
                                   choices.setChoice, choices.overwrite);
    });
    // QThread::finished comes from the builder's thread; with this as context, the handler runs on
    // the dialog's thread.
    connect(builder, &QThread::finished, this, [this, result] { showPreview(std::move(*result)); });
    connect(builder, &QThread::finished, builder, &QObject::deleteLater);
    builder->start();
}

void frmRestoreWizard::showPreview(std::unique_ptr<PreviewTree> tree)
{
    ui->lblPreviewStatus->hide();
    ui->cmdPreview->setEnabled(true);
    // Restore came first: the run has the main window now, and a preview would open over it.
    if (m_restoreChosen)
        return;
    if (!m_preview)
        m_preview = std::make_unique<frmRestorePreview>(this);
    m_preview->Init(m_backupSetName, std::move(tree));
    m_preview->Show();
}

} // namespace quorin::restore
