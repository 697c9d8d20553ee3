/*
 * Keeps a job's time-stamp settings in its own controls. A box turns time stamps on, three
 * exclusive options choose to keep all versions, a number of versions or a number of days, and two
 * lists hold those numbers from 1 to 7. Toggling the box or an option reruns the enabling of the
 * lists. values() and setValues() convert between the controls and TimeStampValues.
 */
#include "jobeditor/dialogs/frmTimeStamp.h"

#include "ui_frmTimeStamp.h"

#include "jobeditor/pages/BoxValue.h"

namespace quorin::jobeditor {

frmTimeStamp::frmTimeStamp(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::frmTimeStamp>())
{
    ui->setupUi(this);
    // Position n holds the count n+1, which values() and setValues() rely on.
    for (int count = 1; count <= 7; ++count) {
        ui->cmbHowMany->addItem(QString::number(count));
        ui->cmbHowLong->addItem(QString::number(count));
    }
    connect(ui->chkTimeStamp, &QCheckBox::toggled, this, &frmTimeStamp::pUpdateTimeStampControls);
    for (QAbstractButton *option : ui->grpKeep->buttons())
        connect(option, &QAbstractButton::toggled, this, &frmTimeStamp::pUpdateKeepControls);
    connect(ui->cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    pUpdateTimeStampControls();
}

frmTimeStamp::~frmTimeStamp() = default;

int frmTimeStamp::TimeStamp() const
{
    return boxValue(*ui->chkTimeStamp);
}

void frmTimeStamp::setTimeStamp(int value)
{
    setBoxValue(*ui->chkTimeStamp, value);
}

bool frmTimeStamp::KeepAll() const
{
    return ui->optKeepAll->isChecked();
}

void frmTimeStamp::setKeepAll(bool selected)
{
    select(*ui->optKeepAll, selected);
}

bool frmTimeStamp::KeepVersion() const
{
    return ui->optKeepVersion->isChecked();
}

void frmTimeStamp::setKeepVersion(bool selected)
{
    select(*ui->optKeepVersion, selected);
}

bool frmTimeStamp::KeepDays() const
{
    return ui->optKeepDays->isChecked();
}

void frmTimeStamp::setKeepDays(bool selected)
{
    select(*ui->optKeepDays, selected);
}

int frmTimeStamp::HowMany() const
{
    return ui->cmbHowMany->currentIndex();
}

void frmTimeStamp::setHowMany(int index)
{
    if (index >= 0 && index < ui->cmbHowMany->count())
        ui->cmbHowMany->setCurrentIndex(index);
}

int frmTimeStamp::HowLong() const
{
    return ui->cmbHowLong->currentIndex();
}

void frmTimeStamp::setHowLong(int index)
{
    if (index >= 0 && index < ui->cmbHowLong->count())
        ui->cmbHowLong->setCurrentIndex(index);
}

TimeStampValues frmTimeStamp::values() const
{
    TimeStampValues values;
    // Both counts are kept whatever the mode; for example, position 2 in either list gives 3.
    values.KeepVersions = HowMany() + 1;
    values.KeepDays = HowLong() + 1;
    // A partly ticked box (value 2) also counts as off.
    if (TimeStamp() != 1)
        values.mode = TimeStampMode::Off;
    else if (KeepVersion())
        values.mode = TimeStampMode::KeepVersions;
    else if (KeepDays())
        values.mode = TimeStampMode::KeepDays;
    else
        values.mode = TimeStampMode::KeepAll;
    return values;
}

void frmTimeStamp::setValues(const TimeStampValues &values)
{
    // Set first, because ticking the box chooses "Keep all" when no option is checked; the switch
    // below then overrides that choice.
    setTimeStamp(values.mode == TimeStampMode::Off ? 0 : 1);
    switch (values.mode) {
    case TimeStampMode::Off:
    case TimeStampMode::KeepAll:
        setKeepAll(true);
        break;
    case TimeStampMode::KeepVersions:
        setKeepVersion(true);
        break;
    case TimeStampMode::KeepDays:
        setKeepDays(true);
        break;
    }
    // Counts outside 1..7 are ignored by the setters, and the lists keep their positions.
    setHowMany(values.KeepVersions - 1);
    setHowLong(values.KeepDays - 1);
}

// Clearing the selected option leaves none selected, which the group allows only for a moment.
void frmTimeStamp::select(QAbstractButton &option, bool selected)
{
    if (selected) {
        option.setChecked(true);
        return;
    }
    ui->grpKeep->setExclusive(false);
    option.setChecked(false);
    ui->grpKeep->setExclusive(true);
}

void frmTimeStamp::pUpdateTimeStampControls()
{
    const bool on = ui->chkTimeStamp->isChecked();
    for (QWidget *control :
         {static_cast<QWidget *>(ui->optKeepAll), static_cast<QWidget *>(ui->optKeepVersion),
          static_cast<QWidget *>(ui->optKeepDays), static_cast<QWidget *>(ui->lblTimestamp1),
          static_cast<QWidget *>(ui->lblTimestamp2)})
        control->setEnabled(on);
    // The options keep their selection while disabled, so ticking the box again restores it.
    if (!on) {
        ui->cmbHowMany->setEnabled(false);
        ui->cmbHowLong->setEnabled(false);
        return;
    }
    // Checking an option here emits toggled, which already runs pUpdateKeepControls. The call
    // below covers an option that was already checked and so emitted nothing.
    if (!ui->grpKeep->checkedButton())
        ui->optKeepAll->setChecked(true);
    pUpdateKeepControls();
}

void frmTimeStamp::pUpdateKeepControls()
{
    // Skipped while the box is off, so toggling an option then cannot enable a list. Also skipped
    // during select's moment with no option checked.
    if (!ui->chkTimeStamp->isChecked() || !ui->grpKeep->checkedButton())
        return;
    ui->cmbHowMany->setEnabled(ui->optKeepVersion->isChecked());
    ui->cmbHowLong->setEnabled(ui->optKeepDays->isChecked());
}

} // namespace quorin::jobeditor
