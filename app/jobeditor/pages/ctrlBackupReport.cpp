/*
 * Maps the report page's five check boxes one-to-one onto ReportValues and back, with no checks or
 * side effects between them.
 */
#include "jobeditor/pages/ctrlBackupReport.h"

#include "ui_ctrlBackupReport.h"

namespace quorin::jobeditor {

ctrlBackupReport::ctrlBackupReport(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::ctrlBackupReport>())
{
    ui->setupUi(this);
}

ctrlBackupReport::~ctrlBackupReport() = default;

ReportValues ctrlBackupReport::values() const
{
    // The brace order must follow the field order of ReportValues, as setValues below names them.
    return {ui->chkRptListBackup->isChecked(), ui->chkRptListNotBackup->isChecked(),
            ui->chkRptError->isChecked(), ui->chkRptWarning->isChecked(),
            ui->chkRptSummary->isChecked()};
}

void ctrlBackupReport::setValues(const ReportValues &values)
{
    ui->chkRptListBackup->setChecked(values.RptListBackup);
    ui->chkRptListNotBackup->setChecked(values.RptListNotBackup);
    ui->chkRptError->setChecked(values.RptError);
    ui->chkRptWarning->setChecked(values.RptWarning);
    ui->chkRptSummary->setChecked(values.RptSummary);
}

} // namespace quorin::jobeditor
