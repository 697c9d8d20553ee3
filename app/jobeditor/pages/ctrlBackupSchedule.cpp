/*
 * Edits when a job runs: two radio buttons choose on demand or later, a combo box chooses the
 * frequency, and showChosenPanels shows the schedule frame and the one matching panel. values
 * reads the widgets into ScheduleValues, and setValues writes them back while m_settingValues is
 * raised. userChangedWhen therefore marks m_whenChanged only for the user's own edits to the
 * choice, the frequency, the date or the time.
 */
#include "jobeditor/pages/ctrlBackupSchedule.h"

#include "ui_ctrlBackupSchedule.h"

#include "jobeditor/pages/DateFormat.h"

#include <QButtonGroup>

#include <algorithm>

namespace quorin::jobeditor {

namespace {
// These match the frequency combo box's indices; Daily has no panel of its own.
constexpr int Once = 0, Daily = 1, Weekly = 2, Monthly = 3;
constexpr int DaysInLongestMonth = 31;
const QString TimeFormat = QStringLiteral("HH:mm");
} // namespace

ctrlBackupSchedule::ctrlBackupSchedule(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::ctrlBackupSchedule>())
{
    ui->setupUi(this);
    // Item i holds day i+1, which setValues relies on when it picks index DayOfMonth - 1.
    for (int day = 1; day <= DaysInLongestMonth; ++day)
        ui->cmbMonth->addItem(QString::number(day));
    setUpDatePicker(*ui->ccrpDtp1);
    ui->ccrpDtp1->setDate(QDate::currentDate());
    // Makes the two options exclusive within a group of their own.
    auto *when = new QButtonGroup(this);
    when->addButton(ui->optScheduleOnDemand);
    when->addButton(ui->optScheduleLater);
    connect(ui->optScheduleLater, &QRadioButton::toggled, this,
            &ctrlBackupSchedule::showChosenPanels);
    connect(ui->cmbScheduleTask, &QComboBox::currentIndexChanged, this,
            &ctrlBackupSchedule::showChosenPanels);
    showChosenPanels();
    // Connected only after the date is set to today and the panels are shown, so building the page
    // never counts as a user change.
    connect(ui->optScheduleLater, &QRadioButton::toggled, this,
            &ctrlBackupSchedule::userChangedWhen);
    connect(ui->cmbScheduleTask, &QComboBox::currentIndexChanged, this,
            &ctrlBackupSchedule::userChangedWhen);
    connect(ui->ccrpDtp1, &QDateEdit::dateChanged, this, &ctrlBackupSchedule::userChangedWhen);
    connect(ui->ccrpDtp2, &QTimeEdit::timeChanged, this, &ctrlBackupSchedule::userChangedWhen);
}

ctrlBackupSchedule::~ctrlBackupSchedule() = default;

void ctrlBackupSchedule::userChangedWhen()
{
    if (!m_settingValues)
        m_whenChanged = true;
}

void ctrlBackupSchedule::showChosenPanels()
{
    ui->frSchedule->setVisible(ui->optScheduleLater->isChecked());
    const int type = ui->cmbScheduleTask->currentIndex();
    ui->picSchedTaskOnce->setVisible(type == Once);
    ui->picSchedTaskWeekly->setVisible(type == Weekly);
    ui->picSchedTasMonthly->setVisible(type == Monthly);
}

ScheduleValues ctrlBackupSchedule::values() const
{
    ScheduleValues values;
    values.OnDemand = ui->optScheduleOnDemand->isChecked();
    // An index of -1 from an empty combo box is clamped to Once.
    values.type = ScheduleType(std::clamp(ui->cmbScheduleTask->currentIndex(), Once, Monthly));
    const QTime time = ui->ccrpDtp2->time();
    // Seconds are dropped, keeping only hour and minute.
    values.StartTime = QTime(time.hour(), time.minute());
    values.DateRunAtOnce = ui->ccrpDtp1->date();
    // Read from the item's text; with no current item the text is empty and gives 0.
    values.DayOfMonth = ui->cmbMonth->currentText().toInt();
    for (int day = 0; day < 7; ++day)
        values.weekdays[day] = dayBox(day)->checkState() != Qt::Unchecked;
    values.whenChanged = m_whenChanged;
    return values;
}

void ctrlBackupSchedule::setValues(const ScheduleValues &values)
{
    m_settingValues = true;
    setOnDemand(values.OnDemand);
    setScheduleType(int(values.type));
    // An invalid time or date, or a day outside 1..31, leaves what the widget already shows.
    if (values.StartTime.isValid())
        ui->ccrpDtp2->setTime(values.StartTime);
    if (values.DateRunAtOnce.isValid())
        ui->ccrpDtp1->setDate(values.DateRunAtOnce);
    if (values.DayOfMonth >= 1 && values.DayOfMonth <= DaysInLongestMonth)
        ui->cmbMonth->setCurrentIndex(values.DayOfMonth - 1);
    for (int day = 0; day < 7; ++day)
        dayBox(day)->setChecked(values.weekdays[day]);
    // Copied from the values, so a stored whenChanged of true stays true after setValues.
    m_whenChanged = values.whenChanged;
    m_settingValues = false;
}

void ctrlBackupSchedule::setOnDemand(bool onDemand)
{
    (onDemand ? ui->optScheduleOnDemand : ui->optScheduleLater)->setChecked(true);
}

void ctrlBackupSchedule::setScheduleType(int type)
{
    // Other numbers are ignored and the combo box keeps its index.
    if (type >= Once && type <= Monthly)
        ui->cmbScheduleTask->setCurrentIndex(type);
}

QCheckBox *ctrlBackupSchedule::dayBox(int day) const
{
    QCheckBox *const boxes[] = {ui->chkMonday, ui->chkTuesday,  ui->chkWednesday, ui->chkThursday,
                                ui->chkFriday, ui->chkSaturday, ui->chkSunday};
    return boxes[day];
}

QWidget *ctrlBackupSchedule::boxOf(ProblemBox box) const
{
    switch (box) {
    case ProblemBox::WeekDays:
        // Weekday problems point at txtDay, not at any single day box.
        return ui->txtDay;
    case ProblemBox::OnceDate:
        return ui->ccrpDtp1;
    default:
        return nullptr;
    }
}

} // namespace quorin::jobeditor
