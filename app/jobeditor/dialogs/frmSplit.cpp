/*
 * Holds a destination's split settings in its own controls: a check box turns splitting on, two
 * exclusive options choose a fixed size or the available space, and the size list's "Other" entry
 * enables a typed size with its unit. Each toggle runs SplitChange or pUpdateSplitSizeControls,
 * which decide which controls are enabled. values() and setValues() convert between the controls
 * and SplitValues, shifting the size list's position by one to get the size code.
 */
#include "jobeditor/dialogs/frmSplit.h"

#include "ui_frmSplit.h"

#include <QRegularExpressionValidator>

#include <algorithm>

namespace quorin::jobeditor {

frmSplit::frmSplit(bool spanningAvailable, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::frmSplit>()), m_spanningAvailable(spanningAvailable)
{
    ui->setupUi(this);
    // Digits only; an empty box still passes.
    ui->txtOtherSize->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    connect(ui->chkSplit, &QCheckBox::toggled, this, &frmSplit::SplitChange);
    connect(ui->optSplitFixedSize, &QRadioButton::toggled, this,
            &frmSplit::pUpdateSplitSizeControls);
    connect(ui->cmbSplitSize, &QComboBox::currentIndexChanged, this,
            &frmSplit::pUpdateSplitSizeControls);
    // Only switching on is handled here, because pUpdateSplitSizeControls never disables the size
    // list itself.
    connect(ui->optSplitAvailSpace, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            optSplitAvailSpace_Click();
    });
    connect(ui->cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    // Brings the initial enabled states in line before the dialog is first shown.
    SplitChange();
}

frmSplit::~frmSplit() = default;

int frmSplit::Split() const
{
    return ui->chkSplit->isChecked() ? 1 : 0;
}

void frmSplit::setSplit(int value)
{
    ui->chkSplit->setChecked(value == 1);
}

bool frmSplit::FixedSize() const
{
    return ui->optSplitFixedSize->isChecked();
}

void frmSplit::setFixedSize(bool selected)
{
    ui->optSplitFixedSize->setChecked(selected);
}

bool frmSplit::AvailableSpace() const
{
    return ui->optSplitAvailSpace->isChecked();
}

void frmSplit::setAvailableSpace(bool selected)
{
    ui->optSplitAvailSpace->setChecked(selected);
}

int frmSplit::SizeIndex() const
{
    return ui->cmbSplitSize->currentIndex();
}

void frmSplit::setSizeIndex(int index)
{
    // An index outside the list, such as -1 from a size code of 0, is ignored and the list keeps
    // its position.
    if (index >= 0 && index < ui->cmbSplitSize->count())
        ui->cmbSplitSize->setCurrentIndex(index);
}

QString frmSplit::OtherSize() const
{
    return ui->txtOtherSize->text();
}

void frmSplit::setOtherSize(const QString &size)
{
    ui->txtOtherSize->setText(size);
}

int frmSplit::MetricIndex() const
{
    return ui->cmbSizeMetric->currentIndex();
}

void frmSplit::setMetricIndex(int index)
{
    if (index >= 0 && index < ui->cmbSizeMetric->count())
        ui->cmbSizeMetric->setCurrentIndex(index);
}

void frmSplit::setSpanningAvailable(bool available)
{
    m_spanningAvailable = available;
    // Rerun so that a checked "Use available space" falls back to Fixed size when spanning is
    // withdrawn.
    SplitChange();
}

// Both option buttons cleared together needs the group's exclusivity off for a moment.
void frmSplit::SplitChange()
{
    const bool split = ui->chkSplit->isChecked();
    // After this branch exactly one option is checked: Fixed size, unless "Use available space" is
    // checked and allowed.
    if (split) {
        ui->optSplitAvailSpace->setEnabled(m_spanningAvailable);
        if (!m_spanningAvailable && ui->optSplitAvailSpace->isChecked())
            ui->optSplitFixedSize->setChecked(true);
        if (!ui->optSplitAvailSpace->isChecked())
            ui->optSplitFixedSize->setChecked(true);
        ui->optSplitFixedSize->setEnabled(true);
    } else {
        ui->optSplitFixedSize->setEnabled(false);
        ui->optSplitAvailSpace->setEnabled(false);
        ui->grpSplitOptions->setExclusive(false);
        ui->optSplitFixedSize->setChecked(false);
        ui->optSplitAvailSpace->setChecked(false);
        ui->grpSplitOptions->setExclusive(true);
        ui->cmbSplitSize->setEnabled(false);
    }
    pUpdateSplitSizeControls();
    // pUpdateSplitSizeControls leaves the size list enabled as it was, so with available space
    // chosen it is disabled here.
    if (split && ui->optSplitAvailSpace->isChecked())
        optSplitAvailSpace_Click();
}

void frmSplit::pUpdateSplitSizeControls()
{
    const bool split = ui->chkSplit->isChecked();
    bool other = false;
    if (split && ui->optSplitFixedSize->isChecked()) {
        ui->cmbSplitSize->setEnabled(true);
        // With "Other" (position 10) chosen, the typed size, its unit and its label are enabled;
        // any other position disables them.
        other = ui->cmbSplitSize->currentIndex() == OtherIndex;
    }
    ui->txtOtherSize->setEnabled(other);
    ui->cmbSizeMetric->setEnabled(other);
    ui->lblOtherSize->setEnabled(other);
}

void frmSplit::optSplitAvailSpace_Click()
{
    ui->cmbSplitSize->setEnabled(false);
    ui->txtOtherSize->setEnabled(false);
    ui->cmbSizeMetric->setEnabled(false);
    ui->lblOtherSize->setEnabled(false);
}

SplitValues frmSplit::values() const
{
    // Size codes are positions plus one: position 10 ("Other") gives code 11. A metric position of
    // -1 is stored as 0.
    return {Split() == 1, AvailableSpace(), SplitCode(SizeIndex() + 1), OtherSize(),
            SplitMetric(std::max(0, MetricIndex()))};
}

// The size list keeps its position whatever is chosen; then the box and the option.
void frmSplit::setValues(const SplitValues &values)
{
    setSizeIndex(toInt(values.size) - 1);
    setOtherSize(values.OtherSize);
    setMetricIndex(toInt(values.OtherMetric));
    setSplit(values.Split ? 1 : 0);
    if (!values.Split)
        return;
    // A stored available-space choice falls back to Fixed size in a dialog without spanning.
    if (values.AvailableSpace && m_spanningAvailable)
        setAvailableSpace(true);
    else
        setFixedSize(true);
}

} // namespace quorin::jobeditor
