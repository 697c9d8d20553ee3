#include "jobeditor/frmEditBackup.h"

#include "ui_frmEditBackup.h"

#include "jobeditor/pages/ctrlBackupDestination.h"
#include "jobeditor/pages/ctrlBackupMethod1.h"
#include "jobeditor/pages/ctrlBackupMethod2.h"
#include "jobeditor/pages/ctrlBackupName.h"
#include "jobeditor/pages/ctrlBackupReport.h"
#include "jobeditor/pages/ctrlBackupSchedule.h"
#include "jobeditor/pages/ctrlBackupSource.h"

#include "kit/WindowErrors.h"

#include "job/cJobStore.h"

#include <QTabBar>

#include <array>

namespace quorin::jobeditor {

namespace {

const QString Title = QStringLiteral("Edit Backup");

struct TabRow
{
    frmEditBackup::Tab tab;
    const char *key;
    const char *caption;
    int bannerStep;
};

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
      m_transfer(m_services.databasePath), m_pages(m_services)
{
    ui->setupUi(this);
    pSetupTabs();
    connect(ui->vbalDTabBackup, &QTabWidget::currentChanged, this,
            &frmEditBackup::vbalDTabBackup_TabClick);
    connect(ui->cmdSave, &QPushButton::clicked, this, &frmEditBackup::cmdSave_Click);
    connect(ui->cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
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
        if (row.tab == Tab::Encryption)
            m_pages.encryption->setSelfRestorable(m_pages.method->SelfRestore() == 1);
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
        const cJobStore store(m_services.databasePath.isEmpty() ? cJobStore::DefaultDatabasePath()
                                                                : m_services.databasePath);
        entry = store.GetSchedule(jobName, true);
    } catch (const JobStoreError &error) {
        kit::ReportWindowError(error);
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
    JobPages all = m_pages.pages();
    m_transfer.Load(*entry, all);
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
    if (index >= 0 && index < int(Tabs.size()))
        m_transfer.DisplayTitle(Tabs[index].bannerStep, *ui->banner);
}

void frmEditBackup::cmdSave_Click()
{
    const std::pair<Tab, CheckResult> checks[] = {
        {Tab::Source, m_pages.source->Check()},
        {Tab::Destination, m_pages.destination->Check()},
        {Tab::Encryption, m_pages.encryption->Check()},
        {Tab::Encryption, selfRestoreConflict(*m_pages.method, *m_pages.encryption)},
        {Tab::Schedule, m_pages.schedule->Check()},
    };
    for (const auto &[tab, problem] : checks) {
        if (!problem)
            continue;
        SelectTab(tab);
        m_services.validation->ShowValidationMessage(problem->box, problem->title, problem->text);
        if (problem->moveFocus && problem->box)
            problem->box->setFocus();
        return;
    }
    if (pSaveJobEdit()) {
        m_jobUpdated = true;
        accept();
    }
}

void frmEditBackup::done(int result)
{
    m_pages.ClearPasswords();
    QDialog::done(result);
}

bool frmEditBackup::pSaveJobEdit()
{
    try {
        JobPages all = m_pages.pages();
        m_transfer.Save(false, all);
        return true;
    } catch (const JobStoreError &error) {
        kit::ReportWindowError(error);
        tell(this, QStringLiteral("The backup job could not be saved. Nothing was changed; your "
                                  "changes are still here.\n\n%1")
                       .arg(QString::fromStdString(error.what())));
        return false;
    }
}

} // namespace quorin::jobeditor
