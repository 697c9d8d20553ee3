#pragma once
// The encryption page: whether the archive is encrypted, how (traditional zip or AES 128, 192,
// 256) and with which password, typed twice. Passwords are taken as typed, blanks kept; one made
// of blanks only counts as missing. While the method page asks for a self-restorable archive,
// moving to an AES method shows a warning, since such an archive cannot use AES; the windows
// refuse to save that pair (selfRestoreConflict).

#include "jobeditor/pages/PageInterfaces.h"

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

// The password check alone: secured, first box, second box.
CheckResult checkPasswords(bool secured, const QString &first, const QString &second);

// A self-restorable archive asked for together with AES: the message, else none.
CheckResult selfRestoreConflict(const MethodPage &method, const EncryptionPage &encryption);

class ctrlBackupMethod2 : public QWidget, public EncryptionPage
{
    Q_OBJECT
public:
    explicit ctrlBackupMethod2(kit::ValidationMessages &messages, QWidget *parent = nullptr);
    ~ctrlBackupMethod2() override;

    bool Secured() const override;
    void setSecured(bool secured) override;
    int EncryptionMethod() const override;
    void setEncryptionMethod(int method) override;
    QString Password() const override;
    void setPassword(const QString &password) override;
    void setSelfRestorable(bool selfRestorable) override { m_selfRestorable = selfRestorable; }
    bool SelfRestorable() const { return m_selfRestorable; }
    CheckResult Check() const override;
    // Empties both password boxes (the window is closing).
    void ClearPasswords();

private:
    void pShowEncryptionControls();
    void pShowSecurityLevel(int position);

    std::unique_ptr<Ui::ctrlBackupMethod2> ui;
    kit::ValidationMessages &m_messages;
    bool m_selfRestorable = false;
};

} // namespace quorin::jobeditor
