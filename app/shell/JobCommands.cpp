/*
 * Runs the main window's job commands. Each command asks its questions through the injected
 * prompts and continues from the chosen button. It then calls cJobStore, JobHistory, the job
 * editor, the peer link or the report viewer. Afterwards it announces the outcome through signals,
 * mostly ListChanged. The callbacks that can run after a dialog or process outlives this object
 * hold a QPointer and do nothing once it is gone. m_question holds the handle of the latest
 * question, so each new confirmation or name prompt replaces the earlier handle.
 */
#include "shell/JobCommands.h"

#include "shell/PeerLink.h"
#include "shell/WindowLaunchers.h"

#include "catalog/JobHistory.h"
#include "core/JobNameRules.h"
#include "ipc/IpcMessage.h"
#include "job/cBackupReport.h"
#include "job/JobNameBudget.h"
#include "job/cJobStore.h"
#include "job/cProgramSettings.h"
#include "kit/WindowErrors.h"

#include <QPointer>
#include <QProcess>

#include <exception>

namespace quorin {

namespace {

using Button = kit::UserPrompts::Button;
// Appended to each refusal sentence, which becomes the new prompt for the name.
const QString AnotherName = QStringLiteral("\nPlease input another name.");

// A process of its own, with no parent: a viewer still open when the program ends goes on.
// It holds none of the program's pipes, so its own children never keep it waited for.
bool startWatched(const QString &program, const QStringList &arguments,
                  std::function<void(const QString &how)> endedBadly)
{
    // The process has no parent and is deleted only by its own finished handler, or right away
    // when it fails to start.
    auto *process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments);
    // All three standard streams go to the null device, so the viewer shares no pipe with this
    // program.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
    // A program that has not started within five seconds counts as a failure and is deleted
    // unwatched.
    if (!process->waitForStarted(5000)) {
        delete process;
        return false;
    }
    // The process itself is the context object, so the handler lives exactly as long as the
    // process.
    QObject::connect(
        process, &QProcess::finished, process,
        [process, endedBadly = std::move(endedBadly)](int exitCode, QProcess::ExitStatus status) {
            // A crash is reported as "a signal", whatever exit code comes with it; otherwise only
            // a nonzero code is reported, for example "exit status 3".
            if (endedBadly && status == QProcess::CrashExit)
                endedBadly(QStringLiteral("a signal"));
            else if (endedBadly && exitCode != 0)
                endedBadly(QStringLiteral("exit status %1").arg(exitCode));
            process->deleteLater();
        });
    return true;
}

} // namespace

JobCommands::JobCommands(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
    // An empty startDetached is replaced by startWatched, so pMenuReportView can always call it.
    if (!m_services.startDetached)
        m_services.startDetached = startWatched;
}

JobCommands::~JobCommands() = default;

QString JobCommands::StartOnDemandText(const QString &jobName)
{
    // The job name is the single argument of a StartOnDemand message.
    return IpcMessage::compose(IpcWords::StartOnDemand, {jobName});
}

void JobCommands::confirm(const QString &title, const QString &text, std::function<void()> onYes)
{
    m_question = m_services.prompts.ask(
        m_services.window,
        {title, text, {Button::Yes, Button::No}, kit::UserPrompts::Icon::Question},
        [onYes = std::move(onYes)](Button chosen) {
            // No, or any other answer, does nothing.
            if (chosen == Button::Yes)
                onYes();
        });
}

void JobCommands::tellFailure(const QString &title, const QString &text)
{
    m_services.prompts.tell(m_services.window,
                            {title, text, {Button::Ok}, kit::UserPrompts::Icon::Critical});
}

void JobCommands::failed(const QString &title, const QString &what, const std::exception &error,
                         const std::source_location &where)
{
    kit::ReportWindowError(error, where);
    // The user sees the command's own sentence, then the exception's text on the next line.
    tellFailure(title, what + QLatin1Char('\n') + QString::fromUtf8(error.what()));
}

void JobCommands::pMenuNewBackup()
{
    // The editor callback may run after this object is gone; the QPointer then turns it into a
    // no-op.
    QPointer<JobCommands> self(this);
    m_services.editor.OpenNewBackupWizard(m_services.window, [self](bool saved) {
        if (self && saved)
            emit self->ListChanged();
    });
}

void JobCommands::pMenuOpenJob(const QString &jobName)
{
    if (jobName.isEmpty())
        return;
    QPointer<JobCommands> self(this);
    m_services.editor.OpenJobEditor(m_services.window, jobName, [self](bool saved) {
        if (self && saved)
            emit self->ListChanged();
    });
}

void JobCommands::pMenuRunBackup(const QString &jobName)
{
    if (jobName.isEmpty())
        return;
    confirm(QStringLiteral("Run Backup"), QStringLiteral("Run backup [%1] ?").arg(jobName),
            [this, jobName] {
                QPointer<JobCommands> self(this);
                // The failure callback may arrive later, so it checks self before telling the user
                // the run did not start.
                m_services.peers.SendToSchedulerStarting(
                    StartOnDemandText(jobName), [self, jobName] {
                        if (self)
                            self->tellFailure(
                                QStringLiteral("Run Backup"),
                                QStringLiteral(
                                    "The scheduler QuorinSchedule is not running and could not be "
                                    "started, so the backup [%1] was not started.")
                                    .arg(jobName));
                    });
                // RunConfirmed does not wait for the failure callback; it is emitted once the send
                // has been requested.
                emit RunConfirmed(jobName);
            });
}

void JobCommands::pMenuCopyJob(const QString &jobName)
{
    if (!jobName.isEmpty())
        askNewName(jobName, false, QStringLiteral("Please input new backup name."));
}

void JobCommands::pMenuRenameJob(const QString &jobName)
{
    if (!jobName.isEmpty())
        askNewName(jobName, true, QStringLiteral("Please input new backup name."));
}

void JobCommands::askNewName(const QString &jobName, bool rename, const QString &prompt,
                             const QString &typed)
{
    const QString title = rename ? QStringLiteral("Rename Backup") : QStringLiteral("Copy Backup");
    m_question =
        m_services.prompts.askText(m_services.window, title, prompt, typed,
                                   [this, jobName, rename](const std::optional<QString> &answer) {
                                       // A cancelled dialog (no value) or an empty answer ends the
                                       // command without a message.
                                       if (answer && !answer->isEmpty())
                                           takeNewName(jobName, rename, *answer);
                                   });
}

void JobCommands::takeNewName(const QString &jobName, bool rename, const QString &newName)
{
    const QString title = rename ? QStringLiteral("Rename Backup") : QStringLiteral("Copy Backup");
    try {
        // The name-budget check runs only when the name rules find nothing, so the user sees one
        // sentence at a time.
        auto problem = JobNameRules::problem(newName);
        if (!problem)
            problem = JobNameBudget::problem(newName);
        if (problem) {
            // Example: a refused name "x/y" reopens the prompt with the refusal text plus
            // AnotherName, and "x/y" prefilled; ListChanged is not emitted on this path.
            askNewName(jobName, rename, *problem + AnotherName, newName);
            return;
        }
        if (cJobStore().JobExists(newName)) {
            askNewName(jobName, rename,
                       QStringLiteral("The new backup name [%1] already exists.").arg(newName) +
                           AnotherName,
                       newName);
            return;
        }
        // A rename goes through JobHistory, not cJobStore, and only a completed rename emits
        // JobRenamed.
        if (rename) {
            JobHistory::RenameJob(jobName, newName);
            emit JobRenamed(jobName, newName);
        } else {
            cJobStore().CopyJob(jobName, newName);
        }
    } catch (const std::exception &e) {
        failed(title,
               QStringLiteral("The backup [%1] could not be %2.")
                   .arg(jobName, rename ? QStringLiteral("renamed") : QStringLiteral("copied")),
               e);
    }
    // Reached after a success and also after a caught failure, so the list is reloaded either way.
    emit ListChanged();
}

void JobCommands::pMenuRemoveJob(const QString &jobName)
{
    if (jobName.isEmpty())
        return;
    confirm(QStringLiteral("Delete Backup"), QStringLiteral("Delete backup [%1] ?").arg(jobName),
            [this, jobName] {
                try {
                    cJobStore().DeleteJob(jobName);
                } catch (const std::exception &e) {
                    failed(QStringLiteral("Delete Backup"),
                           QStringLiteral("The backup [%1] could not be deleted.").arg(jobName), e);
                }
                // The list reloads even when the delete threw.
                emit ListChanged();
            });
}

void JobCommands::pMenuSuspendJob(const QString &jobName, const cJobSchedule *entry)
{
    if (jobName.isEmpty())
        return;
    // With no list entry the job counts as enabled, so the command disables it.
    bool wasDisabled = false;
    if (entry) {
        const ScheduleKind kind = entry->ScheduleKind();
        // On-demand and once-only jobs have no schedule to toggle, so the command only reloads the
        // list.
        if (kind == ScheduleKind::OnDemand || kind == ScheduleKind::Once) {
            emit ListChanged();
            return;
        }
        wasDisabled = entry->Disabled() != 0;
    }
    try {
        if (wasDisabled)
            cJobStore().EnableJobSchedule(jobName);
        else
            cJobStore().DisableJobSchedule(jobName);
        // Emitted only when the store call succeeded. Example: an entry with Disabled() 1 is
        // enabled and the signal carries false.
        emit DisableStateChanged(!wasDisabled);
    } catch (const std::exception &e) {
        failed(QStringLiteral("Ferrovale"),
               QStringLiteral("The schedule of the backup [%1] could not be changed.").arg(jobName),
               e);
    }
    emit ListChanged();
}

void JobCommands::pMenuReportView(const QString &reportFile)
{
    if (reportFile.isEmpty())
        return;
    // A blank setting, even one of spaces only, falls back to xdg-open.
    QString viewer = m_services.options.LogViewerExec().trimmed();
    if (viewer.isEmpty())
        viewer = QStringLiteral("xdg-open");
    const QPointer<JobCommands> self(this);
    // Runs when the viewer ends badly, possibly after this object is gone; the error is still
    // logged even when no dialog can be shown.
    const auto endedBadly = [self, viewer](const QString &how) {
        const QString error = QStringLiteral("The log viewer \"%1\" ended with %2; the report "
                                             "could not be shown.")
                                  .arg(viewer, how);
        kit::ReportWindowError(error);
        if (self)
            self->tellFailure(QStringLiteral("Ferrovale"), error);
    };
    // The report path is ReportFolder() and reportFile joined by plain concatenation, and it is
    // passed as one argument.
    if (m_services.startDetached(viewer, {cBackupReport::ReportFolder() + reportFile}, endedBadly))
        return;
    const QString error = QStringLiteral("The log viewer \"%1\" could not be started.").arg(viewer);
    kit::ReportWindowError(error);
    tellFailure(QStringLiteral("Ferrovale"), error);
}

void JobCommands::pMenuReportDelete(const QString &jobName)
{
    if (jobName.isEmpty())
        return;
    // Clearing runs directly in the Yes callback without a try block, and no signal follows it.
    confirm(QStringLiteral("Ferrovale"), QStringLiteral("Clear your backup reports?"),
            [jobName] { cBackupReport::ClearReports(jobName); });
}

} // namespace quorin
