#pragma once
// The main window "Quorin Ferrovale": the job list, the job commands with their menus, command
// bar and popup menu, and the status panel that follows a running backup or restore. A view over
// the job list model, the run monitor and the job commands; it holds no job logic of its own.
//
// The selection follows the job, not the row: after a reload, copy, rename or delete the panel
// and the commands act on the job the user selected (under its new name after a rename), or on
// nothing once it is gone.
//
// Closing the window ends the program (Closed is emitted after "position.config" was written);
// while a restore runs the window first stops it and closes only once it has ended.

#include "shell/DestinationPrompt.h"
#include "shell/JobCommands.h"
#include "shell/JobListModel.h"
#include "shell/RunMonitor.h"

#include "kit/UserPrompts.h"
#include "kit/cSizeMoveHelper.h"

#include <QMainWindow>
#include <QPointer>

#include <chrono>
#include <memory>

namespace Ui {
class frmStart;
}

namespace quorin {

class JobEditorLauncher;
class JobMenus;
class PeerLink;
class RestoreLauncher;
class cProgramSettings;

class frmStart : public QMainWindow
{
    Q_OBJECT

public:
    struct Services
    {
        kit::UserPrompts &prompts;
        PeerLink &peers;
        JobEditorLauncher &editor;
        RestoreLauncher &restore;
        cProgramSettings &options;
        // Tests pass their own clock, process starter, drive check and engine wait.
        kit::cStartEnd::Clock clock = {};
        JobCommands::StartDetached startDetached = {};
        DestinationPrompt::DriveStatus driveStatus = {};
        std::chrono::milliseconds engineWait = DestinationPrompt::EngineWait;
        // Whether an engine still runs; without it only "backupdone" ends a followed run.
        RunMonitor::EngineRunning engineRunning = {};
    };

    static constexpr int MinimumWidth = 375;
    static constexpr int MinimumHeight = 530;

    explicit frmStart(Services services, QWidget *parent = nullptr);
    ~frmStart() override;

    // A message that reached the endpoint "Quorin Ferrovale": the engine's run words, and the
    // scheduler's "showwindow" (the tray's Open), which brings the window back.
    void MessageReceived(const QString &sender, const QString &text);
    // Un-minimises, raises and focuses the window.
    void BringToFront();

    // pRefreshJobList: reloads the list from the store; with sendReload "reload" goes to the
    // scheduler.
    void pRefreshJobList(bool sendReload);
    // pGetSelectedJobName: the selected job, empty when none is selected (or it is gone).
    QString pGetSelectedJobName() const;
    // Selects the job's row (as a click would); false when it is not in the list.
    bool SelectJob(const QString &jobName);

    JobListModel &jobList() { return m_jobList; }
    RunMonitor &runMonitor() { return m_monitor; }
    JobMenus &menus() { return *m_menus; }
    bool restoreOpen() const { return m_restoreOpen; }

signals:
    // The window has closed for good: the program ends.
    void Closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pInitGrid();
    void pCreateStatusImageList();
    void pGetPosition();
    void pSavePosition();
    void connectCommands();
    void connectMonitor();
    void connectGrid();
    void onAction(const QString &name, const std::function<void()> &handler);

    void pShowJobDescription();
    void pSetDisableCaption(const QString &jobName);
    void pSetReportMenuEnabled(const QString &jobName);
    void pShowPopupMenu(const QPoint &globalPos);
    void pShowPanel();
    void selectionChanged();
    void selectRow(const QString &jobName);

    void cmdStop_Click();
    void pMenuOptions();
    void pMenuAbout();
    void pMenuRestoreWizard(const QString &jobName);
    void restoreFinished();

    std::unique_ptr<Ui::frmStart> ui;
    Services m_services;
    JobListModel m_jobList;
    RunMonitor m_monitor;
    JobCommands m_commands;
    DestinationPrompt m_destination;
    JobMenus *m_menus = nullptr;
    kit::cSizeMoveHelper m_c;
    QString m_selectedJob;
    bool m_restoreOpen = false;
    bool m_closeAfterRestore = false;
    std::shared_ptr<kit::RestoreControl> m_frmRestore;
    QPointer<QDialog> m_help;
};

} // namespace quorin
