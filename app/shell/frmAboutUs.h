#pragma once
// The about box "About Ferrovale": the product line, the version and Close.

#include <QDialog>

#include <memory>

namespace Ui {
class frmAboutUs;
}

namespace quorin {

class frmAboutUs : public QDialog
{
    Q_OBJECT

public:
    explicit frmAboutUs(QWidget *parent = nullptr);
    ~frmAboutUs() override;

private:
    std::unique_ptr<Ui::frmAboutUs> ui;
};

} // namespace quorin
