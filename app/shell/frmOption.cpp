/*
 * Shows the program settings on four pages chosen from a category list and moves them between the
 * controls and OptionValues through Values and SetValues. On OK, cmdOK_Click stores the values
 * into a copy of the settings, then saves and reloads that copy. Only after that does it assign
 * the copy to the shared settings, write or remove the autostart entry and signal the grid-line
 * choice. Browse asks the prompts object for a file, and the handle it returns is kept in
 * m_question.
 */
#include "shell/frmOption.h"

#include "shell/AutostartEntry.h"

#include "job/cProgramSettings.h"
#include "kit/AppValues.h"
#include "kit/WindowErrors.h"
#include "kit/WindowSkin.h"

#include "ui_frmOption.h"

#include <QFont>

#include <exception>

namespace quorin {

namespace {

using Button = kit::UserPrompts::Button;

// entry is the text shown in the category list; title is the heading shown above the page.
struct Category
{
    QString entry;
    QString title;
};

// The position in this array is used directly as the page index of stackFrames, so its order must
// match the pages of the form.
const Category Categories[] = {
    {QStringLiteral("General"), QStringLiteral("General")},
    {QStringLiteral("Backup Settings"), QStringLiteral("Backup")},
    {QStringLiteral("Restore Settings"), QStringLiteral("Restore")},
    {QStringLiteral("Auto Exclude"), QStringLiteral("Exclude")},
};

} // namespace

frmOption::frmOption(cProgramSettings &settings, kit::UserPrompts &prompts, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::frmOption>()), m_settings(settings),
      m_prompts(prompts)
{
    ui->setupUi(this);
    QFont titleFont = ui->lblTitle->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    ui->lblTitle->setFont(titleFont);
    for (const Category &category : Categories)
        ui->lstCategory->addItem(category.entry);
    connect(ui->lstCategory, &QListWidget::currentRowChanged, this, &frmOption::lstCategory_Click);
    connect(ui->slideThread, &QSlider::valueChanged, this, &frmOption::slideThread_Change);
    // The path field is enabled exactly while the custom-location radio button is checked.
    connect(ui->optCustomizedTempLoc, &QRadioButton::toggled, ui->txtTempLocation,
            &QLineEdit::setEnabled);
    connect(ui->cmdBrowse, &QPushButton::clicked, this, &frmOption::cmdBrowse_Click);
    connect(ui->cmdOK, &QPushButton::clicked, this, &frmOption::cmdOK_Click);
    connect(ui->cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Set after the connection, so lstCategory_Click shows page 0 and its title.
    ui->lstCategory->setCurrentRow(0);
    SetValues(OptionValues::Load(m_settings));
    fillAutoExcludes();
    kit::SetWindowIcons(*this, QStringLiteral("BACKUP"), false);
}

frmOption::~frmOption() = default;

void frmOption::fillAutoExcludes()
{
    // Each auto-exclude becomes a row showing the extension and description, with the extension
    // also stored as the row's user data.
    for (const cGlobalExclude &exclude : kit::Values().autoExcludes) {
        auto *row =
            new QTreeWidgetItem(ui->lstAutoExclude, {exclude.sExtension, exclude.sDescription});
        row->setData(0, Qt::UserRole, exclude.sExtension);
    }
    ui->lstAutoExclude->resizeColumnToContents(0);
}

void frmOption::lstCategory_Click(int index)
{
    // A row of -1 (no current row) or beyond the categories leaves the page and title as they are.
    if (index < 0 || index >= int(std::size(Categories)))
        return;
    ui->stackFrames->setCurrentIndex(index);
    ui->lblTitle->setText(Categories[index].title);
}

void frmOption::slideThread_Change(int level)
{
    const QString text = OptionValues::ThreadPriorityText(level);
    // An empty text for the level leaves the label's previous text.
    if (!text.isEmpty())
        ui->lblThread->setText(text);
}

OptionValues frmOption::Values() const
{
    OptionValues values;
    values.logViewerExec = ui->txtLogViewerExec->text();
    values.launchWinStartup = ui->chkLaunchWinStartup->checkState() == Qt::Checked;
    values.showSplashScreen = ui->chkShowSplashScreen->checkState() == Qt::Checked;
    values.showQuitMessage = ui->chkShowQuitMessage->checkState() == Qt::Checked;
    values.useGrid = ui->chkUseGrid->checkState() == Qt::Checked;
    values.showWelcome = ui->chkShowWelcome->checkState() == Qt::Checked;
    values.threadPriority = ui->slideThread->value();
    values.customTempLocation = ui->optCustomizedTempLoc->isChecked();
    values.tempLocation = ui->txtTempLocation->text();
    values.verifyBackup = ui->optVerify->isChecked();
    // Always-overwrite is derived only from the ask radio button: it is true whenever "ask" is not
    // checked.
    values.alwaysOverwrite = !ui->optAskOverwrite->isChecked();
    values.enableAutoExclude = ui->chkEnableAutoExclude->checkState() == Qt::Checked;
    return values;
}

void frmOption::SetValues(const OptionValues &values)
{
    ui->chkLaunchWinStartup->setChecked(values.launchWinStartup);
    ui->chkShowSplashScreen->setChecked(values.showSplashScreen);
    ui->chkShowQuitMessage->setChecked(values.showQuitMessage);
    ui->chkUseGrid->setChecked(values.useGrid);
    ui->chkShowWelcome->setChecked(values.showWelcome);
    ui->txtLogViewerExec->setText(values.logViewerExec);
    ui->optCustomizedTempLoc->setChecked(values.customTempLocation);
    ui->optAutoSelectTempLoc->setChecked(!values.customTempLocation);
    // The field is cleared when the location is automatic, so Values then returns an empty path
    // unless the user types one after choosing custom.
    ui->txtTempLocation->setText(values.customTempLocation ? values.tempLocation : QString());
    ui->txtTempLocation->setEnabled(values.customTempLocation);
    ui->optVerify->setChecked(values.verifyBackup);
    ui->optNoVerify->setChecked(!values.verifyBackup);
    ui->optAlwaysOverwrite->setChecked(values.alwaysOverwrite);
    ui->optAskOverwrite->setChecked(!values.alwaysOverwrite);
    ui->slideThread->setValue(values.threadPriority);
    // Called directly because setValue emits valueChanged only when the value changes, so a slider
    // already at this level would otherwise leave the label stale.
    slideThread_Change(values.threadPriority);
    ui->chkEnableAutoExclude->setChecked(values.enableAutoExclude);
}

void frmOption::cmdBrowse_Click()
{
    // The callback sets the path only when a file was chosen; a cancelled choice leaves the field
    // as it was.
    m_question = m_prompts.chooseFile(this, QStringLiteral("Select Log Viewer"),
                                      QStringLiteral("/usr/bin"), QStringLiteral("All files (*)"),
                                      [this](const std::optional<QString> &file) {
                                          if (file)
                                              ui->txtLogViewerExec->setText(*file);
                                      });
}

void frmOption::cmdOK_Click()
{
    // Nothing outside the dialog changes until the store has the new options: a failed save
    // leaves the shared settings, the autostart entry and the job list as they were.
    const OptionValues values = Values();
    // Work on a copy; the launch option is set separately, before Store writes the remaining
    // values into the copy.
    cProgramSettings edited = m_settings;
    edited.setLaunchWinStartup(values.launchWinStartup);
    values.Store(edited);
    try {
        // Either Save or Load throwing lands in the catch block, so the copy is assigned only
        // after a save and reload that both succeed.
        edited.Save();
        edited.Load();
    } catch (const std::exception &e) {
        kit::ReportWindowError(e);
        m_prompts.tell(this, {QStringLiteral("Ferrovale"),
                              QStringLiteral("The options could not be saved.\n") +
                                  QString::fromUtf8(e.what()),
                              {Button::Ok},
                              kit::UserPrompts::Icon::Critical});
        return; // the dialog stays open with what the user chose
    }
    m_settings = edited;
    // The options stay saved either way; an entry that cannot be written or removed is said,
    // as it would start the scheduler at login, or not, against what the option now says.
    const bool launch = m_settings.LaunchWinStartup();
    // The autostart entry follows the option just saved; a failure is only reported, and the
    // dialog still closes.
    if (!(launch ? AutostartEntry::Create() : AutostartEntry::Remove()))
        m_prompts.tell(this, {QStringLiteral("Ferrovale"),
                              launch ? QStringLiteral("Unable to create shortcut")
                                     : QStringLiteral("Unable to delete shortcut"),
                              {Button::Ok}});
    // The grid-line signal goes out before accept, while the dialog still exists.
    emit GridLinesChanged(m_settings.UseGrid());
    accept();
}

} // namespace quorin
