/*
 * Runs the encryption page: a check box turns encryption on and shows the frame holding the method
 * slider and the two password boxes, and the slider position 1..4 names the method through the
 * Methods table. EncryptionMethod folds the check box and the slider into one number, 0 meaning
 * unencrypted, which values and setValues use. The AES warning goes through the shared
 * ValidationMessages and fires only while setSelfRestorable(true) is in force; the slider signals
 * decide when, so a drag warns at most once, on release.
 */
#include "jobeditor/pages/ctrlBackupMethod2.h"

#include "ui_ctrlBackupMethod2.h"

#include "kit/mPopUpBalloon.h"

#include <array>

namespace quorin::jobeditor {

namespace {

// Position 1 is traditional zip and positions 2..4 are AES, which isAes relies on.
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

ctrlBackupMethod2::ctrlBackupMethod2(kit::ValidationMessages &messages, QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::ctrlBackupMethod2>()), m_messages(messages)
{
    ui->setupUi(this);
    ui->txtEncryptionWarning->hide();
    connect(ui->chkSecured, &QCheckBox::toggled, this, &ctrlBackupMethod2::pShowEncryptionControls);
    connect(ui->sldSecurityLevel, &QSlider::valueChanged, this,
            &ctrlBackupMethod2::pShowSecurityLevel);
    // The position at press time lets the release handler tell a real move from a press and
    // release on the same spot.
    connect(ui->sldSecurityLevel, &QSlider::sliderPressed, this,
            [this] { m_pressedAt = ui->sldSecurityLevel->value(); });
    connect(ui->sldSecurityLevel, &QSlider::sliderReleased, this, [this] {
        if (ui->sldSecurityLevel->value() != m_pressedAt)
            warnAboutAes();
    });
    // Matches the frame to the check box's starting state, since toggled fires only on a later
    // change.
    pShowEncryptionControls();
    // The label is also set directly because setValue sends no valueChanged when the slider
    // already sits at 1.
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
    // While the box is unticked the slider's position is ignored, so unticking alone makes the
    // method 0.
    return Secured() ? ui->sldSecurityLevel->value() : 0;
}

void ctrlBackupMethod2::setEncryptionMethod(int method)
{
    // 0 only unticks; the slider keeps its last position for when encryption is turned back on.
    if (method == 0) {
        setSecured(false);
        return;
    }
    setSecured(true);
    ui->sldSecurityLevel->setValue(method);
}

EncryptionValues ctrlBackupMethod2::values() const
{
    return {static_cast<quorin::EncryptionMethod>(EncryptionMethod()), ui->txtPassword1->text(),
            ui->txtPassword2->text()};
}

void ctrlBackupMethod2::setValues(const EncryptionValues &values)
{
    if (!values.secured()) {
        setSecured(false);
        return;
    }
    setEncryptionMethod(toInt(values.method));
    ui->txtPassword1->setText(values.Password);
    ui->txtPassword2->setText(values.PasswordAgain);
}

QWidget *ctrlBackupMethod2::boxOf(ProblemBox box) const
{
    switch (box) {
    case ProblemBox::Password1:
        return ui->txtPassword1;
    case ProblemBox::Password2:
        return ui->txtPassword2;
    // Boxes this page does not hold give nullptr.
    default:
        return nullptr;
    }
}

void ctrlBackupMethod2::setPassword(const QString &password)
{
    ui->txtPassword1->setText(password);
    ui->txtPassword2->setText(password);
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
    // A drag warns once, when the slider is let go on an AES method.
    if (!ui->sldSecurityLevel->isSliderDown())
        warnAboutAes();
}

void ctrlBackupMethod2::warnAboutAes()
{
    // Both conditions must hold; a traditional zip method, or any method while the archive is not
    // self-restorable, passes silently.
    if (m_selfRestorable && isAes(ui->sldSecurityLevel->value()))
        m_messages.ShowValidationMessage(ui->sldSecurityLevel, QStringLiteral("Encryption"),
                                         AesWarning);
}

} // namespace quorin::jobeditor
