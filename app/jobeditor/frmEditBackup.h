#pragma once
// The job editor: the seven pages of a stored job on seven tabs, with the banner of the chosen
// tab above them. Save runs the checks of the source, destination, encryption and schedule
// pages in that order; the first that fails selects its page's tab and then shows its message
// at its box. When all pass the job is saved through cBackupUI; a save that fails is shown and
// the window stays open with everything the user entered. JobUpdated is true only after a real
// save. Cancel saves nothing.
//
// The destination, method and encryption tabs show placeholders over value stand-ins for now:
// what the job holds there is kept as it is.

#include "jobeditor/cBackupUI.h"
#include "jobeditor/pages/PageStandIns.h"

#include "kit/UserPrompts.h"
#include "kit/mPopUpBalloon.h"

#include <QDialog>

#include <memory>

namespace Ui {
class frmEditBackup;
}

namespace quorin::jobeditor {

class ctrlBackupName;
class ctrlBackupSource;
class ctrlBackupSchedule;
class ctrlBackupReport;

// What an editor window works with; it owns the prompts and the validation messages.
struct EditorServices
{
    std::unique_ptr<kit::UserPrompts> prompts;
    std::unique_ptr<kit::ValidationMessages> validation;
    WindowsVersionCode version = WindowsVersionCode::XP;
    QString databasePath; // the job store; the data folder's when empty
};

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
    ctrlBackupName &NamePage() { return *m_name; }
    ctrlBackupSource &SourcePage() { return *m_source; }
    ctrlBackupSchedule &SchedulePage() { return *m_schedule; }
    ctrlBackupReport &ReportPage() { return *m_report; }
    DestinationValues &DestinationPage() { return m_destination; }
    MethodValues &MethodPage() { return m_method; }
    EncryptionValues &EncryptionPage() { return m_encryption; }

private:
    void pSetupTabs();
    bool pSaveJobEdit();
    void cmdSave_Click();
    void vbalDTabBackup_TabClick(int index);
    JobPages pages();
    void tell(QWidget *parent, const QString &text);

    std::unique_ptr<Ui::frmEditBackup> ui;
    EditorServices m_services;
    cBackupUI m_transfer;
    ctrlBackupName *m_name;
    ctrlBackupSource *m_source;
    DestinationValues m_destination;
    MethodValues m_method;
    EncryptionValues m_encryption;
    ctrlBackupSchedule *m_schedule;
    ctrlBackupReport *m_report;
    QStringList m_loadNotes;
    bool m_jobUpdated = false;
};

} // namespace quorin::jobeditor
