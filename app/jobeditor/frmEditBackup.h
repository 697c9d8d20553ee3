#pragma once
// The job editor: the seven pages of a stored job on seven tabs, with the banner of the chosen
// tab above them. Save runs the checks of the source, destination, encryption and schedule
// pages in that order; the first that fails selects its page's tab and then shows its message
// at its box. When all pass the job is saved through EditorStore; a save that fails is shown and
// the window stays open with everything the user entered. JobUpdated is true only after a real
// save. Cancel saves nothing.
//
// Save also refuses a self-restorable archive together with AES encryption (the encryption tab
// shows why). Closing the window empties its password boxes.

#include "jobeditor/CheckRunner.h"
#include "jobeditor/EditorStore.h"
#include "jobeditor/StepBanner.h"
#include "jobeditor/WindowPages.h"
#include "jobeditor/EditorServices.h"

#include <QDialog>

#include <memory>

namespace Ui {
class frmEditBackup;
}

namespace quorin::jobeditor {

class frmEditBackup : public QDialog
{
    Q_OBJECT
public:
    // The tabs, in their order.
    enum class Tab { Name, Source, Destination, Method, Encryption, Schedule, Report };

    frmEditBackup(EditorServices services, QWidget *parent = nullptr);
    ~frmEditBackup() override;

    // Loads the named job and makes its name read-only. False, with a message over the
    // window's parent, when the job is not stored or cannot be read.
    bool InitJobEdit(const QString &jobName);
    // Tells what could not be read from the stored job, if anything (once the window shows).
    void ShowLoadNotes();
    bool JobUpdated() const { return m_jobUpdated; }

    void SelectTab(Tab tab);
    Tab SelectedTab() const;
    ctrlBackupName &NamePage() { return *m_pages.name; }
    ctrlBackupSource &SourcePage() { return *m_pages.source; }
    ctrlBackupSchedule &SchedulePage() { return *m_pages.schedule; }
    ctrlBackupReport &ReportPage() { return *m_pages.report; }
    ctrlBackupDestination &DestinationPage() { return *m_pages.destination; }
    ctrlBackupMethod1 &MethodPage() { return *m_pages.method; }
    ctrlBackupMethod2 &EncryptionPage() { return *m_pages.encryption; }

protected:
    void done(int result) override;

private:
    void pSetupTabs();
    bool pSaveJobEdit(const JobValues &values);
    void cmdSave_Click();
    void vbalDTabBackup_TabClick(int index);
    void tell(QWidget *parent, const QString &text);

    std::unique_ptr<Ui::frmEditBackup> ui;
    EditorServices m_services;
    EditorStore m_store;
    StepBanner m_banner;
    WindowPages m_pages;
    CheckRunner m_checks;
    QStringList m_loadNotes;
    bool m_jobUpdated = false;
};

} // namespace quorin::jobeditor
