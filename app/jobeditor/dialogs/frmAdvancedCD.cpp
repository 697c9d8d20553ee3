/*
 * Shows and reads the four CD/DVD check boxes, either one at a time as the stored 0/1 ints or all
 * together as the booleans of CDValues.
 */
#include "jobeditor/dialogs/frmAdvancedCD.h"

#include "ui_frmAdvancedCD.h"

#include "jobeditor/pages/BoxValue.h"

namespace quorin::jobeditor {

frmAdvancedCD::frmAdvancedCD(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::frmAdvancedCD>())
{
    ui->setupUi(this);
    // Only OK is connected here; accepting hides the dialog, and the boxes keep their state for
    // the next showing.
    connect(ui->cmdOK, &QPushButton::clicked, this, &QDialog::accept);
}

frmAdvancedCD::~frmAdvancedCD() = default;

int frmAdvancedCD::EraseCD() const
{
    return boxValue(*ui->chkEraseCD);
}

void frmAdvancedCD::setEraseCD(int value)
{
    setBoxValue(*ui->chkEraseCD, value);
}

int frmAdvancedCD::FinalizeCD() const
{
    return boxValue(*ui->chkFinalizeCD);
}

void frmAdvancedCD::setFinalizeCD(int value)
{
    setBoxValue(*ui->chkFinalizeCD, value);
}

int frmAdvancedCD::MultipleSessions() const
{
    return boxValue(*ui->chkMultipleSessions);
}

void frmAdvancedCD::setMultipleSessions(int value)
{
    setBoxValue(*ui->chkMultipleSessions, value);
}

int frmAdvancedCD::UseBURN() const
{
    return boxValue(*ui->chkUseBURN);
}

void frmAdvancedCD::setUseBURN(int value)
{
    setBoxValue(*ui->chkUseBURN, value);
}

CDValues frmAdvancedCD::values() const
{
    CDValues values;
    // Only a box value of exactly 1 counts as ticked; any other value reads as false.
    values.EraseCD = EraseCD() == 1;
    values.FinalizeCD = FinalizeCD() == 1;
    values.MultipleSessions = MultipleSessions() == 1;
    values.UseBURN = UseBURN() == 1;
    return values;
}

void frmAdvancedCD::setValues(const CDValues &values)
{
    // true writes 1 and false writes 0, the same codes values() reads back.
    setEraseCD(values.EraseCD ? 1 : 0);
    setFinalizeCD(values.FinalizeCD ? 1 : 0);
    setMultipleSessions(values.MultipleSessions ? 1 : 0);
    setUseBURN(values.UseBURN ? 1 : 0);
}

} // namespace quorin::jobeditor
