#pragma once
// Old versions of a copy or full backup: whether each run's archive carries a time stamp and how
// many of them are kept. The method page owns one, so a new job starts from the initial
// settings. OK only hides it; every change stays. Ticking "Store backup with timestamp" while no
// option is chosen chooses "Keep all versions", so what is saved is what the user sees.

#include "jobeditor/pages/PageInterfaces.h"

#include <QDialog>

#include <memory>

class QAbstractButton;

namespace Ui {
class frmTimeStamp;
}

namespace quorin::jobeditor {

class frmTimeStamp : public QDialog, public TimeStampDialog
{
    Q_OBJECT
public:
    explicit frmTimeStamp(QWidget *parent = nullptr);
    ~frmTimeStamp() override;

    int TimeStamp() const override;
    void setTimeStamp(int value) override;
    bool KeepAll() const override;
    void setKeepAll(bool selected) override;
    bool KeepVersion() const override;
    void setKeepVersion(bool selected) override;
    bool KeepDays() const override;
    void setKeepDays(bool selected) override;
    int HowMany() const override;
    void setHowMany(int index) override;
    int HowLong() const override;
    void setHowLong(int index) override;

private:
    void pUpdateTimeStampControls();
    void pUpdateKeepControls();
    void select(QAbstractButton &option, bool selected);

    std::unique_ptr<Ui::frmTimeStamp> ui;
};

} // namespace quorin::jobeditor
