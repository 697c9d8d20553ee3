#pragma once
// The CD/DVD settings of a CD/DVD destination: four check boxes the job stores as "0" or "1".
// Each destination page owns one, so a new job starts from the initial settings. OK only hides
// it; every change stays.

#include "jobeditor/JobValues.h"

#include <QDialog>

#include <memory>

namespace Ui {
class frmAdvancedCD;
}

namespace quorin::jobeditor {

class frmAdvancedCD : public QDialog
{
    Q_OBJECT
public:
    explicit frmAdvancedCD(QWidget *parent = nullptr);
    ~frmAdvancedCD() override;

    // The four boxes (the CD/DVD frame's own two stay as they are).
    CDValues values() const;
    void setValues(const CDValues &values);

    int EraseCD() const;
    void setEraseCD(int value);
    int FinalizeCD() const;
    void setFinalizeCD(int value);
    int MultipleSessions() const;
    void setMultipleSessions(int value);
    int UseBURN() const;
    void setUseBURN(int value);

private:
    std::unique_ptr<Ui::frmAdvancedCD> ui;
};

} // namespace quorin::jobeditor
