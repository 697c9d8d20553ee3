#pragma once
// The schedule page: on demand, or once, daily, weekly or monthly at a time of day. Setting a
// value has the same visible effect as the user's click: the schedule frame shows while "On
// schedule" is chosen, and the panel of the chosen frequency with it. The run-once date is a
// date picker that shows the year in full and starts at today.
//
// Its values say whether the user changed the run-once date, the start time or the kind of
// schedule since the values were last set (a moment in the past is refused only then).

#include "jobeditor/JobChecks.h"
#include "jobeditor/JobValues.h"

#include <QWidget>

#include <memory>

class QCheckBox;

namespace Ui {
class ctrlBackupSchedule;
}

namespace quorin::jobeditor {

class ctrlBackupSchedule : public QWidget
{
    Q_OBJECT
public:
    explicit ctrlBackupSchedule(QWidget *parent = nullptr);
    ~ctrlBackupSchedule() override;

    ScheduleValues values() const;
    void setValues(const ScheduleValues &values);
    QWidget *boxOf(ProblemBox box) const;

    void setOnDemand(bool onDemand);
    // 0 Once, 1 Daily, 2 Weekly, 3 Monthly.
    void setScheduleType(int type);

private:
    void showChosenPanels();
    QCheckBox *dayBox(int day) const; // 0 Monday .. 6 Sunday
    void userChangedWhen();

    bool m_settingValues = false;
    bool m_whenChanged = false;

    std::unique_ptr<Ui::ctrlBackupSchedule> ui;
};

} // namespace quorin::jobeditor
