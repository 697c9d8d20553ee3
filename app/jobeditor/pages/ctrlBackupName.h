#pragma once
// The name page: the job's name and its description. The name box drops every character a
// job name may never hold however it arrives (typed, pasted, dropped); the description box
// takes at most 42 characters as they are typed, and shows a stored longer one as it is. In the
// editor the name box is made unavailable once the job is loaded.

#include "jobeditor/JobChecks.h"
#include "jobeditor/JobValues.h"

#include <QWidget>

#include <memory>

namespace Ui {
class ctrlBackupName;
}

namespace quorin::jobeditor {

class ctrlBackupName : public QWidget
{
    Q_OBJECT
public:
    static constexpr int DescriptionLength = 42;

    explicit ctrlBackupName(QWidget *parent = nullptr);
    ~ctrlBackupName() override;

    NameValues values() const;
    void setValues(const NameValues &values);
    QWidget *boxOf(ProblemBox box) const;

    QString JobName() const { return values().JobName; }
    void setJobName(const QString &name);
    QString JobDescription() const { return values().JobDescription; }
    void setJobDescription(const QString &description);
    void setJobNameReadOnly(bool readOnly);
    void SetFocusJobName();

private:
    void keepNameAllowed();
    void keepDescriptionShort();

    std::unique_ptr<Ui::ctrlBackupName> ui;
    QString m_typedFrom; // the description as last set from outside
};

} // namespace quorin::jobeditor
