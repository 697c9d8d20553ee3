/*
 * Builds the about box from its form with a 64-pixel picture, a bold product label at 1.3 times
 * its size and the version line. Close accepts the dialog.
 */
#include "shell/frmAboutUs.h"

#include "kit/WindowSkin.h"

#include "icons/BackupIcons.h"

#include "ui_frmAboutUs.h"

#include <QFont>

namespace quorin {

frmAboutUs::frmAboutUs(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::frmAboutUs>())
{
    ui->setupUi(this);
    ui->picAbout->setPixmap(QPixmap::fromImage(BackupIcons::image(QStringLiteral("BACKUP"), 64)));
    QFont product = ui->lblProduct->font();
    product.setBold(true);
    product.setPointSizeF(product.pointSizeF() * 1.3);
    ui->lblProduct->setFont(product);
    ui->lblVersion->setText(QStringLiteral("Version %1").arg(QStringLiteral(QUORIN_VERSION)));
    connect(ui->cmdClose, &QPushButton::clicked, this, &QDialog::accept);
    kit::SetWindowIcons(*this, QStringLiteral("BACKUP"), false);
    // The size is fixed only after the fonts and texts are set, so the enlarged label is measured.
    setFixedSize(sizeHint());
}

frmAboutUs::~frmAboutUs() = default;

} // namespace quorin
