#pragma once
// Old versions of a copy or full backup: whether each run's archive carries a time stamp and how
// many of them are kept. The method page owns one, so a new job starts from the initial
// settings. OK only hides it; every change stays. Ticking "Store backup with timestamp" while no
// option is chosen chooses "Keep all versions", so what is saved is what the user sees.

#include "jobeditor/JobValues.h"

#include <QDialog>

#include <memory>

class QAbstractButton;

namespace Ui {
class frmTimeStamp;
}

namespace quorin::jobeditor {

class frmTimeStamp : public QDialog
{
    Q_OBJECT
public:
    explicit frmTimeStamp(QWidget *parent = nullptr);
    ~frmTimeStamp() override;

    TimeStampValues values() const;
    // Off clears the box and chooses "Keep all versions", so ticking it alone keeps all.
    void setValues(const TimeStampValues &values);

    int TimeStamp() const;
    void setTimeStamp(int value);
    bool KeepAll() const;
    void setKeepAll(bool selected);
    bool KeepVersion() const;
    void setKeepVersion(bool selected);
    bool KeepDays() const;
    void setKeepDays(bool selected);
    int HowMany() const;
    void setHowMany(int index);
    int HowLong() const;
    void setHowLong(int index);

private:
    void pUpdateTimeStampControls();
    void pUpdateKeepControls();
    void select(QAbstractButton &option, bool selected);

    std::unique_ptr<Ui::frmTimeStamp> ui;
};

} // namespace quorin::jobeditor
