#pragma once
// The encryption page: whether the archive is encrypted, how (traditional zip or AES 128, 192,
// 256) and with which password, typed twice. Passwords are taken as typed, blanks kept; one made
// of blanks only counts as missing. While the method page asks for a self-restorable archive,
// moving to an AES method shows a warning (once for a drag, when the slider is let go), since such
// an archive cannot use AES; the windows
// refuse to save that pair (checkSelfRestore).

#include "jobeditor/JobChecks.h"
#include "jobeditor/JobValues.h"

#include <QWidget>

#include <memory>

namespace Ui {
class ctrlBackupMethod2;
}

namespace quorin::kit {
class ValidationMessages;
}

namespace quorin::jobeditor {

// The name of an encryption method 1..4; empty outside.
QString encryptionMethodName(int method);

class ctrlBackupMethod2 : public QWidget
{
    Q_OBJECT
public:
    explicit ctrlBackupMethod2(kit::ValidationMessages &messages, QWidget *parent = nullptr);
    ~ctrlBackupMethod2() override;

    EncryptionValues values() const;
    // Not secured leaves the method and the password boxes as they are.
    void setValues(const EncryptionValues &values);
    QWidget *boxOf(ProblemBox box) const;

    bool Secured() const;
    void setSecured(bool secured);
    // 0 when not secured, else 1..4; setting a value other than 0 secures.
    int EncryptionMethod() const;
    void setEncryptionMethod(int method);
    // Both boxes.
    void setPassword(const QString &password);
    void setSelfRestorable(bool selfRestorable) { m_selfRestorable = selfRestorable; }
    bool SelfRestorable() const { return m_selfRestorable; }
    // Empties both password boxes (the window is closing).
    void ClearPasswords();

private:
    void pShowEncryptionControls();
    void pShowSecurityLevel(int position);
    void warnAboutAes();

    std::unique_ptr<Ui::ctrlBackupMethod2> ui;
    kit::ValidationMessages &m_messages;
    bool m_selfRestorable = false;
    int m_pressedAt = 0; // the slider's position when a drag began
};

} // namespace quorin::jobeditor
