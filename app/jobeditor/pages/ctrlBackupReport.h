#pragma once
// The report page: what the report of each run lists, one check box each.

#include "jobeditor/JobValues.h"

#include <QWidget>

#include <memory>

namespace Ui {
class ctrlBackupReport;
}

namespace quorin::jobeditor {

class ctrlBackupReport : public QWidget
{
    Q_OBJECT
public:
    explicit ctrlBackupReport(QWidget *parent = nullptr);
    ~ctrlBackupReport() override;

    ReportValues values() const;
    void setValues(const ReportValues &values);

private:
    std::unique_ptr<Ui::ctrlBackupReport> ui;
};

} // namespace quorin::jobeditor
