#pragma once
// The options dialog "Ferrovale Options": the eleven program settings on four pages (General,
// Backup Settings, Restore Settings, Auto Exclude). OK saves the settings and, only once they are
// saved, takes them into the shared settings, writes or removes the autostart entry of the
// scheduler and gives the job list its grid lines; a save that fails changes nothing outside the
// dialog. Cancel and the close box change nothing. It sends no message: the engine and the
// scheduler read the saved settings when they next load them.

#include "shell/OptionValues.h"

#include "kit/UserPrompts.h"

#include <QDialog>

#include <memory>

namespace Ui {
class frmOption;
}

namespace quorin {

class cProgramSettings;

class frmOption : public QDialog
{
    Q_OBJECT

public:
    frmOption(cProgramSettings &settings, kit::UserPrompts &prompts, QWidget *parent = nullptr);
    ~frmOption() override;

    // What the controls hold.
    OptionValues Values() const;
    void SetValues(const OptionValues &values);

signals:
    // OK: the job list shows grid lines exactly when showGrid.
    void GridLinesChanged(bool showGrid);

private:
    void lstCategory_Click(int index);
    void slideThread_Change(int level);
    void cmdBrowse_Click();
    void cmdOK_Click();
    void fillAutoExcludes();

    std::unique_ptr<Ui::frmOption> ui;
    cProgramSettings &m_settings;
    kit::UserPrompts &m_prompts;
    kit::UserPrompts::QuestionHandle m_question;
};

} // namespace quorin
