#pragma once
// The new-backup wizard: a welcome step, the seven pages of a job (name, source, destination,
// method, encryption, schedule, report), a step with three quick choices of what to back up,
// and two summaries from which the job is saved: the short one after the destination, the full
// one after "Advanced...". The way through the steps is WizardSteps'.
//
// Save runs every page's check, whichever way the summary was reached; the first that fails
// shows its page and message. A save that fails is shown and the wizard stays on its step;
// JobUpdated is true only after a real save. Closing the window empties its password boxes.

#include "jobeditor/WindowPages.h"
#include "jobeditor/EditorServices.h"
#include "jobeditor/cBackupUI.h"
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
    QString SavedJobName() const { return m_savedName; }
    int Step() const { return m_steps.Step(); }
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
    WizardSteps::Hooks stepHooks();
    bool runCheck(WizardSteps::Check check);
    CheckResult checkOf(WizardSteps::Check check) const;
    void showProblem(const ValidationProblem &problem);
    std::optional<int> applyQuickChoice();
    void showStep(int step);
    void fillSummaries();
    void cmdFinish_Click();

    std::unique_ptr<Ui::frmNewBackupWizard> ui;
    EditorServices m_services;
    QStringList m_userFolders;
    cBackupUI m_transfer;
    WizardSteps m_steps;
    WindowPages m_pages;
    std::optional<QuickChoice> m_applied; // the quick choice whose lines the source page holds
    bool m_jobUpdated = false;
    QString m_savedName;
};

} // namespace quorin::jobeditor
