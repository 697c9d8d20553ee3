#include "jobeditor/pages/ctrlBackupReport.h"

#include "ui_ctrlBackupReport.h"

#include "jobeditor/pages/BoxValue.h"

namespace quorin::jobeditor {

ctrlBackupReport::ctrlBackupReport(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::ctrlBackupReport>())
{
    ui->setupUi(this);
}

ctrlBackupReport::~ctrlBackupReport() = default;

int ctrlBackupReport::RptListBackup() const
{
    return boxValue(*ui->chkRptListBackup);
}
void ctrlBackupReport::setRptListBackup(int value)
{
    setBoxValue(*ui->chkRptListBackup, value);
}
int ctrlBackupReport::RptListNotBackup() const
{
    return boxValue(*ui->chkRptListNotBackup);
}
void ctrlBackupReport::setRptListNotBackup(int value)
{
    setBoxValue(*ui->chkRptListNotBackup, value);
}
int ctrlBackupReport::RptError() const
{
    return boxValue(*ui->chkRptError);
}
void ctrlBackupReport::setRptError(int value)
{
    setBoxValue(*ui->chkRptError, value);
}
int ctrlBackupReport::RptWarning() const
{
    return boxValue(*ui->chkRptWarning);
}
void ctrlBackupReport::setRptWarning(int value)
{
    setBoxValue(*ui->chkRptWarning, value);
}
int ctrlBackupReport::RptSummary() const
{
    return boxValue(*ui->chkRptSummary);
}
void ctrlBackupReport::setRptSummary(int value)
{
    setBoxValue(*ui->chkRptSummary, value);
}

} // namespace quorin::jobeditor
