#include "jobeditor/pages/ctrlBackupMethod2.h"

#include "ui_ctrlBackupMethod2.h"

#include "kit/mPopUpBalloon.h"

#include <array>

namespace quorin::jobeditor {

namespace {

constexpr std::array<const char *, 4> Methods = {"Weak (Traditional zip)", "AES 128-bit (Winzip 9)",
                                                 "AES 192-bit (Winzip 9)",
                                                 "AES 256-bit (Winzip 9)"};
const QString PasswordTitle = QStringLiteral("Password");
const QString AesWarning =
    QStringLiteral("AES encryption is not supported in Self-Restorable Backup.");

bool isAes(int method)
{
    return method >= 2 && method <= 4;
}

} // namespace

QString encryptionMethodName(int method)
{
    return method >= 1 && method <= int(Methods.size()) ? QLatin1String(Methods[method - 1])
                                                        : QString();
}

CheckResult checkPasswords(bool secured, const QString &first, const QString &second)
{
    if (!secured)
        return std::nullopt;
    if (first.trimmed().isEmpty())
        return ValidationProblem{PasswordTitle, QStringLiteral("Please input password."), nullptr,
                                 false};
    if (first == second)
        return std::nullopt;
    return ValidationProblem{PasswordTitle, QStringLiteral("Both passwords are not the same."),
                             nullptr, false};
}

CheckResult selfRestoreConflict(const MethodPage &method, const EncryptionPage &encryption)
{
    if (method.SelfRestore() != 1 || !isAes(encryption.EncryptionMethod()))
        return std::nullopt;
    return ValidationProblem{
        QStringLiteral("Encryption"),
        AesWarning + QStringLiteral("\n\nChoose \"Weak (Traditional zip)\" here, or clear "
                                    "\"Create a Self-Restorable Backup\" on the method page."),
        nullptr, false};
}

ctrlBackupMethod2::ctrlBackupMethod2(kit::ValidationMessages &messages, QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::ctrlBackupMethod2>()), m_messages(messages)
{
    ui->setupUi(this);
    ui->txtEncryptionWarning->hide();
    connect(ui->chkSecured, &QCheckBox::toggled, this, &ctrlBackupMethod2::pShowEncryptionControls);
    connect(ui->sldSecurityLevel, &QSlider::valueChanged, this,
            &ctrlBackupMethod2::pShowSecurityLevel);
    pShowEncryptionControls();
    ui->sldSecurityLevel->setValue(1);
    ui->lblSecurityLevel->setText(encryptionMethodName(1));
}

ctrlBackupMethod2::~ctrlBackupMethod2() = default;

bool ctrlBackupMethod2::Secured() const
{
    return ui->chkSecured->isChecked();
}

void ctrlBackupMethod2::setSecured(bool secured)
{
    ui->chkSecured->setChecked(secured);
}

int ctrlBackupMethod2::EncryptionMethod() const
{
    return Secured() ? ui->sldSecurityLevel->value() : 0;
}

void ctrlBackupMethod2::setEncryptionMethod(int method)
{
    if (method == 0) {
        setSecured(false);
        return;
    }
    setSecured(true);
    ui->sldSecurityLevel->setValue(method);
}

QString ctrlBackupMethod2::Password() const
{
    const QString first = ui->txtPassword1->text();
    return first == ui->txtPassword2->text() ? first : QString();
}

void ctrlBackupMethod2::setPassword(const QString &password)
{
    ui->txtPassword1->setText(password);
    ui->txtPassword2->setText(password);
}

CheckResult ctrlBackupMethod2::Check() const
{
    auto result = checkPasswords(Secured(), ui->txtPassword1->text(), ui->txtPassword2->text());
    if (result)
        result->box =
            result->text.startsWith(QStringLiteral("Both")) ? ui->txtPassword2 : ui->txtPassword1;
    return result;
}

void ctrlBackupMethod2::ClearPasswords()
{
    ui->txtPassword1->clear();
    ui->txtPassword2->clear();
}

void ctrlBackupMethod2::pShowEncryptionControls()
{
    ui->frEncryption->setVisible(ui->chkSecured->isChecked());
}

void ctrlBackupMethod2::pShowSecurityLevel(int position)
{
    const QString name = encryptionMethodName(position);
    if (!name.isEmpty())
        ui->lblSecurityLevel->setText(name);
    if (m_selfRestorable && isAes(position))
        m_messages.ShowValidationMessage(ui->sldSecurityLevel, QStringLiteral("Encryption"),
                                         AesWarning);
}

} // namespace quorin::jobeditor
