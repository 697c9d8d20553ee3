#include "jobeditor/pages/ctrlBackupSchedule.h"

#include "ui_ctrlBackupSchedule.h"

#include "jobeditor/pages/BoxValue.h"
#include "jobeditor/pages/DateFormat.h"

#include <QButtonGroup>

namespace quorin::jobeditor {

namespace {
constexpr int Once = 0, Daily = 1, Weekly = 2, Monthly = 3;
constexpr int DaysInLongestMonth = 31;
const QString TimeFormat = QStringLiteral("HH:mm");
} // namespace

CheckResult checkSchedule(const ScheduleValues &values)
{
    if (values.onDemand || values.scheduleType != Weekly || values.daysTicked > 0)
        return std::nullopt;
    return ValidationProblem{
        QStringLiteral("When to Back Up"),
        QStringLiteral("Please select which day when you want to run the backup.")};
}

ctrlBackupSchedule::ctrlBackupSchedule(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::ctrlBackupSchedule>())
{
    ui->setupUi(this);
    for (int day = 1; day <= DaysInLongestMonth; ++day)
        ui->cmbMonth->addItem(QString::number(day));
    setUpDatePicker(*ui->ccrpDtp1);
    ui->ccrpDtp1->setDate(QDate::currentDate());
    auto *when = new QButtonGroup(this);
    when->addButton(ui->optScheduleOnDemand);
    when->addButton(ui->optScheduleLater);
    connect(ui->optScheduleLater, &QRadioButton::toggled, this,
            &ctrlBackupSchedule::showChosenPanels);
    connect(ui->cmbScheduleTask, &QComboBox::currentIndexChanged, this,
            &ctrlBackupSchedule::showChosenPanels);
    showChosenPanels();
}

ctrlBackupSchedule::~ctrlBackupSchedule() = default;

void ctrlBackupSchedule::showChosenPanels()
{
    ui->frSchedule->setVisible(ui->optScheduleLater->isChecked());
    const int type = ui->cmbScheduleTask->currentIndex();
    ui->picSchedTaskOnce->setVisible(type == Once);
    ui->picSchedTaskWeekly->setVisible(type == Weekly);
    ui->picSchedTasMonthly->setVisible(type == Monthly);
}

bool ctrlBackupSchedule::OnDemand() const
{
    return ui->optScheduleOnDemand->isChecked();
}

void ctrlBackupSchedule::setOnDemand(bool onDemand)
{
    (onDemand ? ui->optScheduleOnDemand : ui->optScheduleLater)->setChecked(true);
}

int ctrlBackupSchedule::ScheduleType() const
{
    return ui->cmbScheduleTask->currentIndex();
}

void ctrlBackupSchedule::setScheduleType(int type)
{
    if (type >= Once && type <= Monthly)
        ui->cmbScheduleTask->setCurrentIndex(type);
}

QString ctrlBackupSchedule::StartTime() const
{
    return ui->ccrpDtp2->time().toString(TimeFormat);
}

void ctrlBackupSchedule::setStartTime(const QString &time)
{
    QTime parsed = QTime::fromString(time, TimeFormat);
    if (!parsed.isValid())
        parsed = QTime::fromString(time, QStringLiteral("H:mm"));
    if (parsed.isValid())
        ui->ccrpDtp2->setTime(parsed);
}

int ctrlBackupSchedule::DayOfMonth() const
{
    return ui->cmbMonth->currentText().toInt();
}

void ctrlBackupSchedule::setDayOfMonth(int day)
{
    if (day >= 1 && day <= DaysInLongestMonth)
        ui->cmbMonth->setCurrentIndex(day - 1);
}

QDate ctrlBackupSchedule::DateRunAtOnce() const
{
    return ui->ccrpDtp1->date();
}

void ctrlBackupSchedule::setDateRunAtOnce(const QDate &date)
{
    if (date.isValid())
        ui->ccrpDtp1->setDate(date);
}

QCheckBox *ctrlBackupSchedule::dayBox(Qt::DayOfWeek day) const
{
    QCheckBox *const boxes[] = {ui->chkMonday, ui->chkTuesday,  ui->chkWednesday, ui->chkThursday,
                                ui->chkFriday, ui->chkSaturday, ui->chkSunday};
    return boxes[day - Qt::Monday];
}

int ctrlBackupSchedule::Weekday(Qt::DayOfWeek day) const
{
    return boxValue(*dayBox(day));
}

void ctrlBackupSchedule::setWeekday(Qt::DayOfWeek day, int value)
{
    setBoxValue(*dayBox(day), value);
}

CheckResult ctrlBackupSchedule::Check() const
{
    ScheduleValues values{OnDemand(), ScheduleType(), 0};
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day)
        values.daysTicked += Weekday(Qt::DayOfWeek(day)) != 0 ? 1 : 0;
    auto result = checkSchedule(values);
    if (result)
        result->box = ui->txtDay;
    return result;
}

} // namespace quorin::jobeditor
