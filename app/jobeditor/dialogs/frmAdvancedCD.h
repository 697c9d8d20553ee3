#pragma once
// The CD/DVD settings of a CD/DVD destination: four check boxes the job stores as "0" or "1".
// Each destination page owns one, so a new job starts from the initial settings. OK only hides
// it; every change stays.

#include "jobeditor/pages/PageInterfaces.h"

#include <QDialog>

#include <memory>

namespace Ui {
class frmAdvancedCD;
}

namespace quorin::jobeditor {

class frmAdvancedCD : public QDialog, public AdvancedCDDialog
{
    Q_OBJECT
public:
    explicit frmAdvancedCD(QWidget *parent = nullptr);
    ~frmAdvancedCD() override;

    int EraseCD() const override;
    void setEraseCD(int value) override;
    int FinalizeCD() const override;
    void setFinalizeCD(int value) override;
    int MultipleSessions() const override;
    void setMultipleSessions(int value) override;
    int UseBURN() const override;
    void setUseBURN(int value) override;

private:
    std::unique_ptr<Ui::frmAdvancedCD> ui;
};

} // namespace quorin::jobeditor
