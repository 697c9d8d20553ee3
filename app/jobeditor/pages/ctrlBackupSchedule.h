#pragma once
// The schedule page: on demand, or once, daily, weekly or monthly at a time of day. Setting a
// value has the same visible effect as the user's click: the schedule frame shows while "On
// schedule" is chosen, and the panel of the chosen frequency with it. The run-once date is a
// date picker that shows the year in full and starts at today.
//
// Check refuses a weekly schedule without a day, and only while "On schedule" is chosen: an
// on-demand job stores no days, and a message about a hidden box could not be acted on.

#include "jobeditor/pages/PageInterfaces.h"

#include <QWidget>

#include <memory>

class QCheckBox;

namespace Ui {
class ctrlBackupSchedule;
}

namespace quorin::jobeditor {

struct ScheduleValues
{
    bool onDemand = true;
    int scheduleType = 0;
    int daysTicked = 0; // day boxes not clear (a partly ticked box counts)
};
CheckResult checkSchedule(const ScheduleValues &values);

class ctrlBackupSchedule : public QWidget, public SchedulePage
{
    Q_OBJECT
public:
    explicit ctrlBackupSchedule(QWidget *parent = nullptr);
    ~ctrlBackupSchedule() override;

    bool OnDemand() const override;
    void setOnDemand(bool onDemand) override;
    int ScheduleType() const override;
    void setScheduleType(int type) override;
    QString StartTime() const override;
    void setStartTime(const QString &time) override;
    int DayOfMonth() const override;
    void setDayOfMonth(int day) override;
    QDate DateRunAtOnce() const override;
    void setDateRunAtOnce(const QDate &date) override;
    int Weekday(Qt::DayOfWeek day) const override;
    void setWeekday(Qt::DayOfWeek day, int value) override;
    CheckResult Check() const override;

private:
    void showChosenPanels();
    QCheckBox *dayBox(Qt::DayOfWeek day) const;

    std::unique_ptr<Ui::ctrlBackupSchedule> ui;
};

} // namespace quorin::jobeditor
