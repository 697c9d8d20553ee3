#pragma once
// The name page: the job's name and its description. The name box drops every character a
// job name may never hold however it arrives (typed, pasted, dropped); Check judges the name
// with the job library's rule and refuses a name that is stored already. In the editor the
// name box is made unavailable once the job is loaded.

#include "jobeditor/pages/PageInterfaces.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class ctrlBackupName;
}

namespace quorin::jobeditor {

// The name check alone: the message for a name, or none. `stored` answers whether a job of
// exactly that name is stored.
CheckResult checkJobName(const QString &name, const std::function<bool(const QString &)> &stored);

class ctrlBackupName : public QWidget, public NamePage
{
    Q_OBJECT
public:
    static constexpr int DescriptionLength = 42;

    explicit ctrlBackupName(QWidget *parent = nullptr);
    ~ctrlBackupName() override;

    QString JobName() const override;
    void setJobName(const QString &name) override;
    QString JobDescription() const override;
    void setJobDescription(const QString &description) override;
    void setJobNameReadOnly(bool readOnly) override;
    void SetFocusJobName();
    // Asks the job store (the data folder's) whether the name is taken; throws JobStoreError
    // when the store cannot be read.
    CheckResult Check() const override;

private:
    void keepNameAllowed();
    void keepDescriptionShort();

    std::unique_ptr<Ui::ctrlBackupName> ui;
};

} // namespace quorin::jobeditor
