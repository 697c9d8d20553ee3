#pragma once
// The report page: what the report of each run lists. Each value is its check box, 0 or 1.

#include "jobeditor/pages/PageInterfaces.h"

#include <QWidget>

#include <memory>

namespace Ui {
class ctrlBackupReport;
}

namespace quorin::jobeditor {

class ctrlBackupReport : public QWidget, public ReportPage
{
    Q_OBJECT
public:
    explicit ctrlBackupReport(QWidget *parent = nullptr);
    ~ctrlBackupReport() override;

    int RptListBackup() const override;
    void setRptListBackup(int value) override;
    int RptListNotBackup() const override;
    void setRptListNotBackup(int value) override;
    int RptError() const override;
    void setRptError(int value) override;
    int RptWarning() const override;
    void setRptWarning(int value) override;
    int RptSummary() const override;
    void setRptSummary(int value) override;

private:
    std::unique_ptr<Ui::ctrlBackupReport> ui;
};

} // namespace quorin::jobeditor
