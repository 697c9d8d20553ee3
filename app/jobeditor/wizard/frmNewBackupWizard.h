#pragma once
// The new-backup wizard: a welcome step, the seven pages of a job (name, source, destination,
// method, encryption, schedule, report), a step with three quick choices of what to back up,
// and two summaries from which the job is saved: the short one after the destination, the full
// one after "Advanced...". The way through the steps is WizardSteps'.
//
// Save runs every page's check, whichever way the summary was reached; the first that fails
// shows its page and message. A new job's name that is stored meanwhile is refused by the store
// itself. A save that fails is shown and the wizard stays on its step; JobUpdated is true only
// after a real save. Closing the window empties its password boxes.

#include "jobeditor/CheckRunner.h"
#include "jobeditor/EditorStore.h"
#include "jobeditor/StepBanner.h"
#include "jobeditor/WindowPages.h"
#include "jobeditor/EditorServices.h"
#include "jobeditor/wizard/WizardSteps.h"
#include "jobeditor/wizard/WizardTexts.h"

#include <QDialog>

#include <memory>
#include <optional>

namespace Ui {
class frmNewBackupWizard;
}

namespace quorin::jobeditor {

class frmNewBackupWizard : public QDialog
{
    Q_OBJECT
public:
    // `userFolders`: the desktop and documents folders of "My documents and settings"; the
    // user's own when not given.
    frmNewBackupWizard(EditorServices services, QWidget *parent = nullptr,
                       std::optional<QStringList> userFolders = std::nullopt);
    ~frmNewBackupWizard() override;

    bool JobUpdated() const { return m_jobUpdated; }
    int Step() const { return int(m_step); }
    QuickChoice Choice() const;

    ctrlBackupName &NamePage() { return *m_pages.name; }
    ctrlBackupSource &SourcePage() { return *m_pages.source; }
    ctrlBackupDestination &DestinationPage() { return *m_pages.destination; }
    ctrlBackupMethod1 &MethodPage() { return *m_pages.method; }
    ctrlBackupMethod2 &EncryptionPage() { return *m_pages.encryption; }
    ctrlBackupSchedule &SchedulePage() { return *m_pages.schedule; }
    ctrlBackupReport &ReportPage() { return *m_pages.report; }

protected:
    void done(int result) override;

private:
    void makePages();
    void cmdNext_Click();
    void cmdPrevious_Click();
    void cmdAdvanced_Click();
    // Enters a step once the check before it passes.
    bool go(WizardStep step);
    // Enters a step without its check, with the buttons it has when entered from `from`.
    void enter(WizardStep step, WizardStep from);
    CheckRunner::Check checkOf(JobPage page) const;
    std::optional<WizardStep> applyQuickChoice();
    void fillSummaries();
    void cmdFinish_Click();

    std::unique_ptr<Ui::frmNewBackupWizard> ui;
    EditorServices m_services;
    QStringList m_userFolders;
    EditorStore m_store;
    StepBanner m_banner;
    WindowPages m_pages;
    CheckRunner m_checks;
    WizardStep m_step = WizardStep::Welcome;
    WizardButtons m_buttons;
    std::optional<QuickChoice> m_applied; // the quick choice whose lines the source page holds
    bool m_jobUpdated = false;
};

} // namespace quorin::jobeditor
