#pragma once
// The job commands of the main window: new backup, edit, run, copy, rename, delete,
// enable/disable, view and clear reports. Each takes the job name the window passes (the
// selected job); an empty name does nothing. Questions go through the prompt interface and
// never block; after a change the window reloads its list (ListChanged), which sends "reload".
//
//  - Copy and Rename ask for the new name until it is one the job library accepts and no job
//    has: an unsafe name gets the library's own sentence, a taken one "already exists".
//  - Rename carries the job's history (catalogs, reports) to the new name in one step.
//  - Run asks the scheduler to run the job; when the scheduler is not running it is started,
//    and when it cannot be reached the user is told that the backup did not start.
//  - The report viewer is started without a shell, with the report's path as one argument;
//    a viewer that ends with an exit status other than 0 (xdg-open without a viewer for text
//    files) is named to the user with its exit status.
// A failure of the job store or of the report viewer is logged and shown to the user.
//
// Nothing here throws.

#include "job/cJobSchedule.h"
#include "kit/UserPrompts.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <source_location>

class QWidget;

namespace quorin {

class JobEditorLauncher;
class PeerLink;
class cProgramSettings;

class JobCommands : public QObject
{
    Q_OBJECT

public:
    // Starts a program that may outlive the window; false when it could not be started.
    // `endedBadly` runs when it ends with an exit status other than 0 or by a signal, with the
    // words for how it ended ("exit status 3").
    using StartDetached = std::function<bool(const QString &program, const QStringList &arguments,
                                             std::function<void(const QString &how)> endedBadly)>;

    struct Services
    {
        kit::UserPrompts &prompts;
        PeerLink &peers;
        JobEditorLauncher &editor;
        const cProgramSettings &options;
        QWidget *window = nullptr;
        // Starts the report viewer; a watched process of its own when empty.
        StartDetached startDetached = {};
    };

    explicit JobCommands(Services services, QObject *parent = nullptr);
    ~JobCommands() override;

    void pMenuNewBackup();
    void pMenuOpenJob(const QString &jobName);
    void pMenuRunBackup(const QString &jobName);
    void pMenuCopyJob(const QString &jobName);
    void pMenuRenameJob(const QString &jobName);
    void pMenuRemoveJob(const QString &jobName);
    // `entry`: the job as the list last read it (nullptr when it is not in the list).
    void pMenuSuspendJob(const QString &jobName, const cJobSchedule *entry);
    void pMenuReportView(const QString &reportFile);
    void pMenuReportDelete(const QString &jobName);

    // The text the run command sends to the scheduler.
    static QString StartOnDemandText(const QString &jobName);

signals:
    // A job was created, changed, copied, renamed, deleted, enabled or disabled.
    void ListChanged();
    // The job the user selected has a new name.
    void JobRenamed(const QString &oldName, const QString &newName);
    // The Disable command takes the look of the job's new state.
    void DisableStateChanged(bool disabled);
    // The user confirmed a run of the job.
    void RunConfirmed(const QString &jobName);

private:
    // `typed`: the name the user gave last, shown again after a refusal.
    void askNewName(const QString &jobName, bool rename, const QString &prompt,
                    const QString &typed = QString());
    void takeNewName(const QString &jobName, bool rename, const QString &newName);
    void confirm(const QString &title, const QString &text, std::function<void()> onYes);
    void tellFailure(const QString &title, const QString &text);
    // Logs the error under the caller's name and tells the user what failed and why.
    void failed(const QString &title, const QString &what, const std::exception &error,
                const std::source_location &where = std::source_location::current());

    Services m_services;
    kit::UserPrompts::QuestionHandle m_question;
};

} // namespace quorin
