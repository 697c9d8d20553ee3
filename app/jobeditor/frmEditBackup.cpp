/*
 * Shows a stored job's pages on tabs and saves them back. The constructor builds the tabs from the
 * Tabs table. InitJobEdit loads the job through EditorStore into the pages. Save reads the pages
 * into JobValues, runs them through CheckRunner, and then stores them with EditorStore from a
 * callback of SaveWithFolder.
 */
#include "jobeditor/frmEditBackup.h"

#include "ui_frmEditBackup.h"

#include "jobeditor/pages/ctrlBackupDestination.h"
#include "jobeditor/pages/ctrlBackupMethod1.h"
#include "jobeditor/pages/ctrlBackupMethod2.h"
#include "jobeditor/pages/ctrlBackupName.h"
#include "jobeditor/pages/ctrlBackupReport.h"
#include "jobeditor/pages/ctrlBackupSchedule.h"
#include "jobeditor/pages/ctrlBackupSource.h"

#include "kit/DefaultButton.h"
#include "kit/WindowErrors.h"

#include "jobeditor/cBackupUI.h"

#include "job/JobStoreError.h"

#include <QTabBar>

#include <array>

namespace quorin::jobeditor {

namespace {

const QString Title = QStringLiteral("Edit Backup");

// key names the page widget ("tab" + key) and is stored as the tab's data; bannerStep is what
// StepBanner::DisplayTitle receives for that tab.
struct TabRow
{
    frmEditBackup::Tab tab;
    const char *key;
    const char *caption;
    int bannerStep;
};

// Row i must hold Tab(i): tabs are added in this order, and SelectTab, SelectedTab and the banner
// lookup all treat the tab index as a Tab.
constexpr std::array<TabRow, 7> Tabs = {{
    {frmEditBackup::Tab::Name, "BNAME", "Name", 2},
    {frmEditBackup::Tab::Source, "BSOURCE", "Source", 4},
    {frmEditBackup::Tab::Destination, "BDESTINATION", "Destination", 5},
    {frmEditBackup::Tab::Method, "BMETHOD", "Method", 7},
    {frmEditBackup::Tab::Encryption, "BENCRYPTION", "Encryption", 8},
    {frmEditBackup::Tab::Schedule, "BSCHEDULE", "Schedule", 9},
    {frmEditBackup::Tab::Report, "BREPORT", "Report", 10},
}};

} // namespace

frmEditBackup::frmEditBackup(EditorServices services, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::frmEditBackup>()), m_services(std::move(services)),
      m_store(m_services.databasePath), m_pages(m_services),
      m_checks(*this, Title, *m_services.prompts, *m_services.validation, m_pages)
{
    ui->setupUi(this);
    pSetupTabs();
    // Enter always does what the default button (Save) shows.
    kit::enterGoesToTheDefaultButton(*this);
    connect(ui->vbalDTabBackup, &QTabWidget::currentChanged, this,
            &frmEditBackup::vbalDTabBackup_TabClick);
    connect(ui->cmdSave, &QPushButton::clicked, this, &frmEditBackup::cmdSave_Click);
    connect(ui->cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The tabs were added before currentChanged was connected, so the first tab's banner is shown
    // by hand.
    vbalDTabBackup_TabClick(0);
}

frmEditBackup::~frmEditBackup() = default;

void frmEditBackup::pSetupTabs()
{
    const auto widgets = m_pages.widgets();
    for (const TabRow &row : Tabs) {
        QWidget *page = widgets[int(row.tab)];
        page->setObjectName(QStringLiteral("tab") + QLatin1String(row.key));
        const int index = ui->vbalDTabBackup->addTab(page, QLatin1String(row.caption));
        ui->vbalDTabBackup->tabBar()->setTabData(index, QLatin1String(row.key));
        // The encryption page gets the method page's self-restore setting as it stands at setup.
        if (row.tab == Tab::Encryption)
            m_pages.encryption->setSelfRestorable(m_pages.method->values().SelfRestore);
    }
}

void frmEditBackup::tell(QWidget *parent, const QString &text)
{
    m_services.prompts->tell(parent, {Title, text});
}

bool frmEditBackup::InitJobEdit(const QString &jobName)
{
    std::optional<cJobSchedule> entry;
    try {
        entry = m_store.Load(jobName);
    } catch (const JobStoreError &error) {
        kit::ReportWindowError(error);
        // The window is not shown yet, so messages go over its parent.
        tell(parentWidget(), QStringLiteral("The backup job \"%1\" could not be read.\n\n%2")
                                 .arg(jobName, QString::fromStdString(error.what())));
        return false;
    }
    if (!entry) {
        tell(parentWidget(), QStringLiteral("The backup job \"%1\" is no longer stored: it was "
                                            "deleted or renamed.")
                                 .arg(jobName));
        return false;
    }
    // cBackupUI::Values also receives what the pages show now, which at this point are their
    // initial values.
    m_pages.setValues(cBackupUI::Values(*entry, m_pages.values()));
    m_pages.name->setJobNameReadOnly(true);
    m_loadNotes = entry->StoredValueProblems();
    if (entry->Job().HasUnreadablePassword())
        m_loadNotes << entry->Job().UnreadablePasswordReason();
    return true;
}

void frmEditBackup::ShowLoadNotes()
{
    if (m_loadNotes.isEmpty())
        return;
    tell(this, QStringLiteral(
                   "Some stored settings of this job could not be read:\n\n%1\n\nThe pages show "
                   "their initial values in their place; Save stores what the pages show.")
                   .arg(m_loadNotes.join(QLatin1Char('\n'))));
}

void frmEditBackup::SelectTab(Tab tab)
{
    ui->vbalDTabBackup->setCurrentIndex(int(tab));
}

frmEditBackup::Tab frmEditBackup::SelectedTab() const
{
    return Tab(ui->vbalDTabBackup->currentIndex());
}

void frmEditBackup::vbalDTabBackup_TabClick(int index)
{
    // currentChanged reports -1 when no tab is current.
    if (index >= 0 && index < int(Tabs.size()))
        m_banner.DisplayTitle(Tabs[index].bannerStep, *ui->banner);
}

void frmEditBackup::cmdSave_Click()
{
    const JobValues values = m_pages.values();
    const QDateTime now = checkTime(m_services);
    // A JobPage and a Tab with the same number name the same page.
    const auto showPage = [this](JobPage page) {
        SelectTab(Tab(int(page)));
    };
    // The checks run in this order and stop at the first one that fails.
    if (!m_checks.Passes(values,
                         {[](const JobValues &v) { return checkSource(v.source); },
                          [](const JobValues &v) { return checkDestination(v.destination); },
                          &checkEncryption,
                          [now](const JobValues &v) {
                              return checkSchedule(v.schedule, now);
                          }},
                         showPage))
        return;
    m_checks.SaveWithFolder(
        values.destination,
        [this, values] {
            if (pSaveJobEdit(values)) {
                m_jobUpdated = true;
                accept();
            }
        },
        showPage);
}

void frmEditBackup::done(int result)
{
    // Save, Cancel and every other way of closing end here, so the password boxes are emptied each
    // time.
    m_pages.ClearPasswords();
    QDialog::done(result);
}

bool frmEditBackup::pSaveJobEdit(const JobValues &values)
{
    try {
        m_store.SaveEdited(values);
        return true;
    } catch (const std::exception &error) {
        m_checks.TellFailure(error, QStringLiteral("The backup job could not be saved. Nothing "
                                                   "was changed; your changes are still here."));
        return false;
    }
}

} // namespace quorin::jobeditor
