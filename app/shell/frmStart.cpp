/*
 * Runs the main window: a job list model shown in a grid, menus and a command bar wired to job
 * commands, a run monitor that feeds the status panel, and a destination prompt. The constructor
 * builds the grid, loads the job list and the saved window place and draws the banners. It then
 * connects the grid, the commands and the monitor. The selection is tracked by job name in
 * m_selectedJob, so reloads and renames keep the same job selected, and selectionChanged refreshes
 * the description and menus from it. Closing waits for a running restore to abort, then saves the
 * window place.
 */
#include "shell/frmStart.h"

#include "shell/JobMenus.h"
#include "shell/JobListTexts.h"
#include "shell/PanelText.h"
#include "shell/PeerLink.h"
#include "shell/ShellIcons.h"
#include "shell/WindowLaunchers.h"
#include "shell/WindowPlace.h"
#include "shell/frmAboutUs.h"
#include "shell/frmOption.h"
#include "shell/mHelp.h"

#include "core/QuorinPaths.h"
#include "ipc/IpcEndpoints.h"
#include "ipc/IpcMessage.h"
#include "job/cBackupReport.h"
#include "job/cJobStore.h"
#include "job/cProgramSettings.h"
#include "kit/AppValues.h"
#include "kit/ImageLists.h"
#include "kit/PlainText.h"
#include "kit/WindowErrors.h"
#include "kit/WindowSkin.h"

#include "ui_frmStart.h"

#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSignalBlocker>

#include <exception>

namespace quorin {

namespace {

// Only these two version codes get the command bar; every other code passes false to JobMenus.
bool showsCommandBar(WindowsVersionCode code)
{
    return code == WindowsVersionCode::XP || code == WindowsVersionCode::Code7;
}

} // namespace

frmStart::frmStart(Services services, QWidget *parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::frmStart>()), m_services(services),
      m_monitor(services.clock), m_commands({services.prompts, services.peers, services.editor,
                                             services.options, this, services.startDetached}),
      m_destination(services.prompts, this, services.peers, services.driveStatus,
                    services.engineWait)
{
    ui->setupUi(this);
    kit::SetWindowIcons(*this, QStringLiteral("BACKUP"), true);
    pInitGrid();
    // The grid lines follow the saved option at start; later changes arrive through frmOption's
    // GridLinesChanged.
    ui->grdSummary->setShowGrid(m_services.options.UseGrid());
    m_menus = new JobMenus(*this, showsCommandBar(kit::Values().windowsVersion));
    // At start the list is loaded and the scheduler is also told to reload.
    pRefreshJobList(true);
    pGetPosition();
    ui->lblDate->setText(QLocale::c().toString(QDate::currentDate(), QStringLiteral("d MMM yyyy")));
    pCreateStatusImageList();
    ui->picQuorin->setPixmap(ShellIcons::logo(27));
    // Stop keeps its room while hidden, so the panel does not shift when a run starts or ends.
    QSizePolicy stopPolicy = ui->cmdStop->sizePolicy();
    stopPolicy.setRetainSizeWhenHidden(true);
    ui->cmdStop->setSizePolicy(stopPolicy);
    ui->cmdStop->setVisible(false);
    ui->picStatistics->setVisible(false);
    // The commands stay disabled until a job is selected; pShowJobDescription enables them.
    m_menus->SetButtonAndMenuEnabled(false);

    setMinimumSize(MinimumWidth, MinimumHeight - 30);
    m_c.setNoFullDrag(true);
    // The handler raises the width and height it is given to at least MinimumWidth and
    // MinimumHeight, while the widget's own minimum height is 30 pixels lower.
    m_c.setSizingHandler([](int &, int &, int &width, int &height) {
        width = std::max(width, MinimumWidth);
        height = std::max(height, MinimumHeight);
    });
    m_c.Attach(this);

    connectGrid();
    connectCommands();
    connectMonitor();
}

frmStart::~frmStart()
{
    m_c.Detach();
}

bool frmStart::eventFilter(QObject *watched, QEvent *event)
{
    // Entering or moving over the header clears the hovered job and column.
    if (watched == ui->grdSummary->horizontalHeader() &&
        (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove))
        m_jobList.setHot(QString(), 0);
    return QMainWindow::eventFilter(watched, event);
}

void frmStart::pInitGrid()
{
    QTableView *grid = ui->grdSummary;
    grid->setModel(&m_jobList);
    // Rows are 18 pixels high for the 16-pixel icons. The name column takes the remaining width,
    // and the two icon columns are fixed at 32 pixels.
    grid->setIconSize(QSize(16, 16));
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(18);
    QHeaderView *header = grid->horizontalHeader();
    header->setFixedHeight(20);
    header->setHighlightSections(false);
    header->setSectionResizeMode(JobListModel::NameColumn, QHeaderView::Stretch);
    for (int column : {int(JobListModel::ScheduledColumn), int(JobListModel::SuccessfulColumn)}) {
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        header->resizeSection(column, 32);
    }
}

void frmStart::pCreateStatusImageList()
{
    // The list holds 24 x 24 images at 32-bit colour depth, the size the banners use.
    kit::cVBALImageList images;
    images.setIconSizeX(24);
    images.setIconSizeY(24);
    images.setColourDepth(32);
    images.Create();
    // Icons in the install folder's "icon/" take the place of the drawn ones.
    for (const QString &key : {QStringLiteral("STATUS"), QStringLiteral("PROGRESS")}) {
        const QString file =
            QuorinPaths::installPath(QStringLiteral("icon/%1.ico").arg(key.toLower()));
        // When AddFromFile reports failure, the drawn icon is added under the same key.
        if (!images.AddFromFile(file, key))
            images.AddIcon(ShellIcons::bannerIcon(key), key);
    }
    for (QLabel *banner : {ui->picBannerStatus, ui->picBannerProgress}) {
        // Each banner is drawn on a transparent pixmap of the label's minimum size, at the point
        // BannerPosition gives for that height.
        QPixmap picture(banner->minimumSize());
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        const QPoint at = images.BannerPosition(picture.height());
        images.DrawImage(banner == ui->picBannerStatus ? QStringLiteral("STATUS")
                                                       : QStringLiteral("PROGRESS"),
                         painter, at.x(), at.y());
        painter.end();
        banner->setPixmap(picture);
    }
}

// ------------------------------------------------------------------ window place

void frmStart::pGetPosition()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen, a 1024 x 768 screen is assumed for reading the place.
    const QSize screenSize = screen ? screen->availableGeometry().size() : QSize(1024, 768);
    QRect place = WindowPlace::Read(WindowPlace::PositionFile(), screenSize);
    QList<QRect> screens;
    for (const QScreen *each : QGuiApplication::screens())
        screens << each->availableGeometry();
    // The primary screen is put first because OntoAScreen moves a lost window onto the first
    // screen in the list.
    if (screen)
        screens.prepend(screen->availableGeometry());
    place = WindowPlace::OntoAScreen(place, screens);
    resize(place.size());
    move(place.topLeft());
}

void frmStart::pSavePosition()
{
    // The normal place, also when the window is minimised or maximised.
    QRect place(pos(), size());
    if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) {
        const QRect normal = normalGeometry();
        if (normal.isValid())
            place = QRect(normal.topLeft() - (geometry().topLeft() - pos()), normal.size());
    }
    // A place that cannot be written is dropped without notice.
    WindowPlace::Write(WindowPlace::PositionFile(), place);
}

void frmStart::closeEvent(QCloseEvent *event)
{
    // The close is postponed: restoreFinished sees m_closeAfterRestore and calls close again, and
    // by then m_frmRestore is empty, so the window closes normally.
    if (m_monitor.restoreRunning() && m_frmRestore) {
        // The restore stops cleanly first; the window closes once it has ended.
        m_closeAfterRestore = true;
        m_frmRestore->AbortRestore();
        event->ignore();
        return;
    }
    m_c.Detach();
    pSavePosition();
    m_destination.Close();
    event->accept();
    // Closed is emitted only after the place is saved and the event accepted.
    emit Closed();
}

// ------------------------------------------------------------------ job list

void frmStart::pRefreshJobList(bool sendReload)
{
    std::vector<cJobSchedule> jobs;
    try {
        // If the store fails, the error is reported and an empty list is loaded, so the grid
        // empties.
        jobs = cJobStore().GetSchedules();
    } catch (const std::exception &e) {
        kit::ReportWindowError(e);
    }
    // The name is copied before reload so the same job can be selected again afterwards.
    const QString selected = m_selectedJob;
    m_jobList.reload(std::move(jobs));
    if (!selected.isEmpty())
        selectRow(selected);
    // Callers pass false when the reload itself came from a run message, so the scheduler is told
    // to reload only for changes made here.
    if (sendReload)
        m_services.peers.SendToScheduler(IpcWords::Reload);
}

QString frmStart::pGetSelectedJobName() const
{
    // The stored name counts only while the list still has that job; otherwise it is empty, and
    // commands act on no job.
    return m_jobList.rowOf(m_selectedJob) >= 0 ? m_selectedJob : QString();
}

bool frmStart::SelectJob(const QString &jobName)
{
    if (m_jobList.rowOf(jobName) < 0)
        return false;
    selectRow(jobName);
    return true;
}

void frmStart::selectRow(const QString &jobName)
{
    const int row = m_jobList.rowOf(jobName);
    QItemSelectionModel *selection = ui->grdSummary->selectionModel();
    // For a job that is gone, description and menus are refreshed only if a job was selected
    // before.
    if (row < 0) {
        selection->clearSelection();
        if (!m_selectedJob.isEmpty())
            selectionChanged();
        return;
    }
    {
        // Signals are blocked so the selection model does not call selectionChanged a second time.
        // The viewport is repainted by hand, and selectionChanged is then called once directly.
        const QSignalBlocker quiet(selection);
        selection->setCurrentIndex(m_jobList.index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    ui->grdSummary->viewport()->update();
    selectionChanged();
}

void frmStart::selectionChanged()
{
    const QModelIndexList rows = ui->grdSummary->selectionModel()->selectedRows();
    // The first selected row gives the name; no selection gives an empty name.
    m_selectedJob = rows.isEmpty() ? QString() : m_jobList.jobNameAt(rows.first().row());
    pShowJobDescription();
}

void frmStart::pShowJobDescription()
{
    const QString name = pGetSelectedJobName();
    const cJobSchedule *entry = m_jobList.entry(name);
    if (!entry) {
        PanelText::show(*ui->lblDescription, QString());
        m_menus->SetButtonAndMenuEnabled(false);
        return;
    }
    // Long paths are cut at the panel's edge; the tooltip shows them whole.
    PanelText::show(*ui->lblDescription, JobListTexts::Description(*entry));
    pSetDisableCaption(name);
    m_menus->SetButtonAndMenuEnabled(true);
    pSetReportMenuEnabled(name);
}

void frmStart::pSetDisableCaption(const QString &jobName)
{
    // A non-zero Disabled value sets the caption for a disabled job.
    if (const cJobSchedule *entry = m_jobList.entry(jobName))
        m_menus->SetDisableCaption(entry->Disabled() != 0);
}

void frmStart::pSetReportMenuEnabled(const QString &jobName)
{
    m_menus->setReportJob(jobName);
    m_menus->SetReportMenus(cBackupReport::GetReports(jobName));
}

void frmStart::pShowPopupMenu(const QPoint &globalPos)
{
    const QString name = pGetSelectedJobName();
    if (name.isEmpty())
        return;
    // The caption, enabled state and report menus are refreshed before showing, since the popup
    // can open without any change of selection.
    pSetDisableCaption(name);
    m_menus->SetButtonAndMenuEnabled(true);
    pSetReportMenuEnabled(name);
    m_menus->popupMenu()->popup(globalPos);
}

void frmStart::connectGrid()
{
    QTableView *grid = ui->grdSummary;
    connect(grid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &frmStart::selectionChanged);
    connect(grid, &QTableView::doubleClicked, this,
            [this] { m_commands.pMenuOpenJob(pGetSelectedJobName()); });
    connect(grid, &QTableView::entered, this, [this](const QModelIndex &index) {
        m_jobList.setHot(m_jobList.jobNameAt(index.row()), index.column());
    });
    // The pointer on the header puts the hovered row's own icons back.
    grid->horizontalHeader()->installEventFilter(this);
    // A right-click first selects the row under the pointer; a click on empty space opens no menu.
    connect(grid, &QTableView::customContextMenuRequested, this, [this, grid](const QPoint &at) {
        const QModelIndex index = grid->indexAt(at);
        if (!index.isValid())
            return;
        selectRow(m_jobList.jobNameAt(index.row()));
        pShowPopupMenu(grid->viewport()->mapToGlobal(at));
    });
}

// ------------------------------------------------------------------ commands

void frmStart::onAction(const QString &name, const std::function<void()> &handler)
{
    // A name with no matching action is skipped without a connection.
    if (QAction *item = m_menus->action(name))
        connect(item, &QAction::triggered, this, handler);
}

void frmStart::connectCommands()
{
    // The selected job is read when an action triggers, not when it is connected.
    const auto selected = [this] {
        return pGetSelectedJobName();
    };
    // The three names share one handler.
    for (const char *name : {"mnuRunBackup", "mnuPRunBackup", "RUN"})
        onAction(QString::fromLatin1(name),
                 [this, selected] { m_commands.pMenuRunBackup(selected()); });
    // Only this entry raises and activates the window before opening the wizard; BACKUPWIZARD3
    // opens it directly.
    onAction(QStringLiteral("mnuBackupWizard"), [this] {
        raise();
        activateWindow();
        m_commands.pMenuNewBackup();
    });
    onAction(QStringLiteral("BACKUPWIZARD3"), [this] { m_commands.pMenuNewBackup(); });
    for (const char *name : {"mnuEditBackup", "mnuPEditBackup", "OPEN"})
        onAction(QString::fromLatin1(name),
                 [this, selected] { m_commands.pMenuOpenJob(selected()); });
    for (const char *name : {"mnuRestoreWizard", "mnuPRestore", "RESTOREWIZARD"})
        onAction(QString::fromLatin1(name), [this, selected] { pMenuRestoreWizard(selected()); });
    onAction(QStringLiteral("mnuCopyBackup"),
             [this, selected] { m_commands.pMenuCopyJob(selected()); });
    onAction(QStringLiteral("mnuRenameBackup"),
             [this, selected] { m_commands.pMenuRenameJob(selected()); });
    for (const char *name : {"mnuDeleteBackup", "DELETE"})
        onAction(QString::fromLatin1(name),
                 [this, selected] { m_commands.pMenuRemoveJob(selected()); });
    for (const char *name : {"mnuDisableBackup", "DISABLE"})
        onAction(QString::fromLatin1(name), [this, selected] {
            // entry is null when no job is selected, and it is passed on as it is.
            m_commands.pMenuSuspendJob(selected(), m_jobList.entry(selected()));
        });
    onAction(QStringLiteral("mnuClearReport"),
             [this, selected] { m_commands.pMenuReportDelete(selected()); });
    onAction(QStringLiteral("mnuRefresh"), [this] { pRefreshJobList(true); });
    onAction(QStringLiteral("mnuExit"), [this] { close(); });
    for (const char *name : {"mnuOptions", "OPTIONS"})
        onAction(QString::fromLatin1(name), [this] { pMenuOptions(); });
    onAction(QStringLiteral("mnuAboutFerrovale"), [this] { pMenuAbout(); });
    onAction(QStringLiteral("mnuContents"),
             [this] { m_help = mHelp::ShowHelp(this, m_services.prompts, m_help); });
    connect(m_menus, &JobMenus::ReportChosen, &m_commands, &JobCommands::pMenuReportView);

    // Every list change reloads the grid and tells the scheduler to reload.
    connect(&m_commands, &JobCommands::ListChanged, this, [this] { pRefreshJobList(true); });
    connect(&m_commands, &JobCommands::JobRenamed, this,
            [this](const QString &oldName, const QString &newName) {
                // The stored name follows the rename, so a later refresh selects the renamed job
                // again.
                if (m_selectedJob == oldName)
                    m_selectedJob = newName;
            });
    connect(&m_commands, &JobCommands::DisableStateChanged, m_menus, &JobMenus::SetDisableCaption);
    connect(&m_commands, &JobCommands::RunConfirmed, this, &frmStart::pSetReportMenuEnabled);
    connect(ui->cmdStop, &QPushButton::clicked, this, &frmStart::cmdStop_Click);
}

void frmStart::pMenuRestoreWizard(const QString &jobName)
{
    // m_restoreOpen allows only one restore wizard at a time; restoreFinished clears it.
    if (m_restoreOpen) {
        m_services.prompts.tell(
            this, {QStringLiteral("Ferrovale"),
                   QStringLiteral("A restore is running. Please wait until it has ended."),
                   {kit::UserPrompts::Button::Ok},
                   kit::UserPrompts::Icon::Information});
        return;
    }
    m_restoreOpen = true;
    // The guarded pointer makes the finished callback do nothing if the window has been destroyed
    // by then.
    QPointer<frmStart> self(this);
    // The run monitor is handed over as the restore's status panel, so restore progress reaches
    // the same panel as backups.
    m_frmRestore = m_services.restore.OpenRestoreWizard(this, jobName, m_monitor, [self] {
        if (self)
            self->restoreFinished();
    });
}

void frmStart::pMenuOptions()
{
    // The dialog deletes itself when closed, and open returns at once; its grid-line signal goes
    // straight to the grid.
    auto *dialog = new frmOption(m_services.options, m_services.prompts, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &frmOption::GridLinesChanged, ui->grdSummary, &QTableView::setShowGrid);
    dialog->open();
}

void frmStart::pMenuAbout()
{
    auto *about = new frmAboutUs(this);
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->setWindowModality(Qt::WindowModal);
    about->open();
}

void frmStart::restoreFinished()
{
    m_restoreOpen = false;
    // Dropping the control lets a later Stop or close find no restore to abort.
    m_frmRestore.reset();
    if (m_closeAfterRestore)
        close();
}

// ------------------------------------------------------------------ run monitor

void frmStart::connectMonitor()
{
    // The failure text is looked up in the store each time it is needed; a store error is reported
    // and gives empty text.
    m_monitor.setFailureReason([](const QString &job) {
        try {
            const auto entry = cJobStore().GetSchedule(job);
            return entry ? JobListTexts::FailureReason(*entry) : QString();
        } catch (const std::exception &e) {
            kit::ReportWindowError(e);
            return QString();
        }
    });
    // The engine check is set only when one was given; otherwise the monitor keeps its own.
    if (m_services.engineRunning)
        m_monitor.setEngineRunning(m_services.engineRunning);
    connect(&m_monitor, &RunMonitor::PanelChanged, this, &frmStart::pShowPanel);
    connect(&m_monitor, &RunMonitor::ReloadList, this, &frmStart::pRefreshJobList);
    connect(&m_monitor, &RunMonitor::DestinationProblemRaised, &m_destination,
            &DestinationPrompt::Open);
    connect(&m_monitor, &RunMonitor::DestinationWaitEnded, &m_destination,
            &DestinationPrompt::Close);
    connect(&m_monitor, &RunMonitor::AnimationChanged, &m_jobList, &JobListModel::setAnimation);
}

void frmStart::MessageReceived(const QString &sender, const QString &text)
{
    // From the scheduler only ShowWindow acts, and its other messages are dropped; messages from
    // every other sender go to the run monitor.
    if (sender == IpcEndpoints::Scheduler) {
        if (text == IpcWords::ShowWindow)
            BringToFront();
        return;
    }
    m_monitor.MessageReceived(sender, text);
}

void frmStart::BringToFront()
{
    // Un-minimised (keeping a maximised window maximised), raised and given the focus.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    // show is needed as well as the state change, in case the window was hidden.
    show();
    raise();
    activateWindow();
}

void frmStart::pShowPanel()
{
    const RunMonitor::Panel panel = m_monitor.panel();
    PanelText::show(*ui->lblName, panel.name);
    kit::showPlainText(*ui->lblMode, panel.mode); // one short word
    PanelText::show(*ui->lblStart, panel.start);
    PanelText::show(*ui->lblBytes, panel.bytes);
    PanelText::show(*ui->lblStatus, panel.status);
    ui->picStatistics->setVisible(panel.statisticsVisible);
    ui->cmdStop->setVisible(panel.stopVisible);
}

void frmStart::cmdStop_Click()
{
    // For a backup, the engine is told to abort and the list is reloaded. For a restore, the
    // control aborts it if one is held. With no run, nothing happens.
    switch (m_monitor.stopTarget()) {
    case RunMonitor::RunKind::Backup:
        m_services.peers.SendToEngine(IpcWords::AbortBackup);
        pRefreshJobList(true);
        break;
    case RunMonitor::RunKind::Restore:
        if (m_frmRestore)
            m_frmRestore->AbortRestore();
        break;
    case RunMonitor::RunKind::None:
        break;
    }
}

} // namespace quorin
