/*
 * Holds one filter dialog's file-type ticks and custom patterns and turns them into the filter
 * text; the wizard opens it with Show and reads FilterText when finished() comes.
 */
#include "restore/wizard/frmRestoreFilter.h"

#include "ui_frmRestoreFilter.h"

#include <QCheckBox>

namespace quorin::restore {

frmRestoreFilter::frmRestoreFilter(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::frmRestoreFilter>())
{
    ui->setupUi(this);
    connect(ui->chkExtension_6, &QCheckBox::toggled, this, &frmRestoreFilter::chkCustom_Click);
    connect(ui->cmdClose, &QPushButton::clicked, this, &QDialog::accept);
    // Called once so the custom box's enabled state matches the tick the form starts with, before
    // any toggle happens.
    chkCustom_Click();
}

frmRestoreFilter::~frmRestoreFilter() = default;

void frmRestoreFilter::Show()
{
    setWindowModality(Qt::WindowModal);
    // open() returns at once, and the result arrives through finished().
    open();
}

void frmRestoreFilter::chkCustom_Click()
{
    const bool on = ui->chkExtension_6->isChecked();
    ui->txtExtCustom->setEnabled(on);
    ui->lblCustom->setEnabled(on);
}

QStringList frmRestoreFilter::TickedExtensions() const
{
    const QCheckBox *boxes[ExtensionCount] = {ui->chkExtension_0, ui->chkExtension_1,
                                              ui->chkExtension_2, ui->chkExtension_3,
                                              ui->chkExtension_4, ui->chkExtension_5};
    QStringList ticked;
    for (const QCheckBox *box : boxes)
        if (box->isChecked())
            ticked << box->text();
    return ticked;
}

bool frmRestoreFilter::CustomTicked() const
{
    return ui->chkExtension_6->isChecked();
}

QString frmRestoreFilter::CustomText() const
{
    return ui->txtExtCustom->text();
}

QString frmRestoreFilter::BuildFilterText(const QStringList &tickedExtensions, bool customTicked,
                                          const QString &customText)
{
    QString s;
    for (const QString &caption : tickedExtensions)
        s += QLatin1Char(';') + caption;
    const QString custom = customText.trimmed();
    if (customTicked && !custom.isEmpty())
        s += QLatin1Char(';') + custom;
    if (s.isEmpty())
        return {};
    QString text;
    // Example: ticks "*.doc" and "*.txt" with custom " *.a;" give s = ";*.doc;*.txt;*.a;", which
    // mid(1) and split turn into "*.doc", "*.txt", "*.a" and an empty piece, four lines in all,
    // each ending in CR LF.
    for (const QString &piece : s.mid(1).split(QLatin1Char(';')))
        text += piece + QStringLiteral("\r\n");
    return text;
}

} // namespace quorin::restore
