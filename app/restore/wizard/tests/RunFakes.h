#pragma once
// Stand-ins for what the restore run talks to: the status panel (records every call) and the
// overwrite and password dialogs (every question recorded, answered by the test).

#include "restore/wizard/RestoreDialogs.h"

#include "kit/RestoreStatus.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace quorin::test {

class RecordingPanel : public kit::RestoreStatusPanel
{
public:
    void restoreStarted(const QString &jobName) override
    {
        calls << QStringLiteral("started:") + jobName;
    }
    void restoreOperation(const QString &text) override { operation = text; }
    void restoreBytes(double value, std::optional<int> percentDone) override
    {
        bytes = value;
        percent = percentDone;
    }
    void restoreEnded(const QString &resultText, bool clearBytes) override
    {
        calls << QStringLiteral("ended:%1%2")
                     .arg(resultText, clearBytes ? QStringLiteral(" (bytes cleared)") : QString());
    }

    QStringList calls;
    QString operation;
    double bytes = 0;
    std::optional<int> percent;
};

class ScriptedRestoreDialogs : public restore::RestoreDialogs
{
public:
    struct Asked
    {
        bool password = false; // else the overwrite question
        QString caption;
        restore::PasswordRequest request; // of a password question
        bool open = true;
        std::function<void(restore::OverwriteAnswer)> answered;
        std::function<void(std::optional<QString>)> entered;
    };

    Handle askOverwrite(QWidget *parent, const QString &caption,
                        std::function<void(restore::OverwriteAnswer)> answered) override;
    Handle askPassword(QWidget *parent, const restore::PasswordRequest &request,
                       std::function<void(std::optional<QString>)> entered) override;

    // The newest open question; nullptr when none is.
    std::shared_ptr<Asked> current() const;
    bool answerOverwrite(restore::OverwriteAnswer answer);
    bool answerPassword(const std::optional<QString> &password);

    std::vector<std::shared_ptr<Asked>> asked;
};

} // namespace quorin::test
