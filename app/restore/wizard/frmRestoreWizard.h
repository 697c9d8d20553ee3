#pragma once
// The "Restore Wizard": eight pages on one window through which the user restores files from the
// backup sets of one job (welcome, job, summary, destination, overwrite policy, backup sets,
// filters, final summary; RestoreWizardFlow says the order, buttons and checks). The short road
// is welcome, job, summary and Restore with the defaults; Advanced... opens the other pages.
//
// Restore runs the destination check again (an empty or relative folder never reaches the run),
// hides the wizard and, half a second later, hands the choices on (RestoreRequested); whoever
// opened the wizard runs the restore and closes the wizard when the run has ended. A preview
// still being built then is dropped. Cancel closes it without a restore.
//
// Keys: Enter does what the default button shows (Next, else Restore) on every page, wherever the
// focus is; Escape cancels; Space presses the focused button and, on a set's row of the grid,
// toggles that set's tick.
//
// Every question goes through the injected prompts and validation messages. Nothing here throws.

#include "restore/wizard/RestoreWizardFlow.h"
#include "restore/wizard/BackupSetModel.h"

#include "kit/ImageLists.h"
#include "kit/UserPrompts.h"
#include "kit/mPopUpBalloon.h"

#include <QDialog>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <memory>

namespace Ui {
class frmRestoreWizard;
}

namespace quorin::kit {
class frmSelectFolder2;
}

namespace quorin::restore {

class frmRestoreFilter;
class frmRestorePreview;

class frmRestoreWizard : public QDialog
{
    Q_OBJECT

public:
    static constexpr int RestoreDelayMs = 500; // tmrRestore

    frmRestoreWizard(kit::UserPrompts &prompts, kit::ValidationMessages &validation,
                     QWidget *parent = nullptr);
    ~frmRestoreWizard() override;

    // The job to preselect; Form_Load reads it.
    void SetJobName(const QString &jobName) { m_preselected = jobName; }
    // Form_Load: the job list from the store, the destinations, the first page.
    void Form_Load();

    // BackupSetName: the job chosen, set each time the summary page is entered.
    QString BackupSetName() const { return m_backupSetName; }
    WizardStep Step() const { return m_step; }
    WizardValues Values() const;
    BackupSetModel &Sets() { return m_sets; }
    frmRestoreFilter &IncludeFilter() { return *m_includeFilter; }
    frmRestoreFilter &ExcludeFilter() { return *m_excludeFilter; }
    frmRestorePreview *Preview() const { return m_preview.get(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // The choices of a Restore, handed on once the wizard is hidden.
    void RestoreRequested(const quorin::restore::RestoreChoices &choices);

private:
    void connectControls();
    void pShowPage(WizardStep step);
    bool pEnterPage(WizardStep step);
    void pFillSummary(QLabel &from, QLabel &to, QLabel &overwrite);
    void pShowHeader(WizardStep step);
    void keepFocusOnThePage(QPushButton *defaultButton);
    bool pCheck(const std::optional<WizardProblem> &problem);
    void cmdNext_Click();
    void cmdPrevious_Click();
    void cmdFinish_Click();
    void tmrRestore_Timer();
    void cmbDestination_Click();
    void cmdChooseFolder_Click();
    void optType_Click();
    void chkFilter_Click();
    void cmdChangeFilter_Click(frmRestoreFilter &dialog, bool include);
    void cmdPreview_Click();
    void showPreview(std::unique_ptr<struct PreviewTree> tree);

    std::unique_ptr<Ui::frmRestoreWizard> ui;
    kit::UserPrompts &m_prompts;
    kit::ValidationMessages &m_validation;
    BackupSetModel m_sets;
    kit::cVBALImageList m_banners;
    std::unique_ptr<frmRestoreFilter> m_includeFilter;
    std::unique_ptr<frmRestoreFilter> m_excludeFilter;
    std::unique_ptr<kit::frmSelectFolder2> m_folderPicker;
    std::unique_ptr<frmRestorePreview> m_preview;
    QTimer m_tmrRestore;
    QString m_preselected;
    QString m_backupSetName;
    WizardStep m_step = WizardStep::Welcome;
    bool m_restoreChosen = false; // Restore was pressed: a preview still being built is dropped
};

} // namespace quorin::restore
