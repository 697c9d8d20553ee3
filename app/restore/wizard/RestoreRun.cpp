/*
 * Runs a restore on a worker thread while the window's thread shows its progress and questions.
 * RestoreRun lives on the window's thread: Start writes restoreStarted and starts a Worker, whose
 * thread collects the catalog entries, builds the orders and restores them through cQuorinRestore,
 * whose events come back into the Worker. A question event queues a call to RestoreRun and blocks
 * the worker on a condition variable until the reply fills the answer or Stop sets the stopped
 * flag; progress events overwrite the newest Progress and queue showProgress at most once until it
 * is taken. At the end the worker queues finish, which joins the thread, writes restoreEnded and
 * emits Finished. m_lock guards the stop flag, the progress and the overwrite policy shared by
 * both threads.
 */
#include "restore/wizard/RestoreRun.h"

#include "kit/WindowErrors.h"

#include <QPointer>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quorin::restore {

namespace {

using Button = kit::UserPrompts::Button;
const QString RestoreTitle = QStringLiteral("Ferrovale Restore");

} // namespace

// The run's thread: collects, orders and restores; its questions wait here for the answers
// given on the window's thread, or for Stop.
class RestoreRun::Worker : public cQuorinRestoreEvents
{
public:
    // The runner reports its events back to this Worker.
    explicit Worker(RestoreRun &run) : m_run(run), m_runner(*this, run.m_services.newFtpClient) {}

    ~Worker() override
    {
        // Stop comes first so a question waiting for an answer wakes and the runner aborts;
        // joining without it could wait forever on an unanswered question.
        stop();
        if (m_thread.joinable())
            m_thread.join();
    }

    void start()
    {
        m_thread = std::thread([this] { work(); });
    }

    void stop()
    {
        // The runner is aborted outside the lock; the flag is then set under it and every waiting
        // ask is woken.
        m_runner.Abort(true);
        std::lock_guard guard(m_lock);
        m_stopped = true;
        m_answered.notify_all();
    }

    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    // The newest progress, taken by the window's thread.
    struct Progress
    {
        qint64 files = 0;
        double bytes = 0;
        std::optional<int> percent;
        QString operation;
    };
    Progress takeProgress()
    {
        std::lock_guard guard(m_lock);
        // Clearing the flag lets the next post queue a new showProgress.
        m_progressPosted = false;
        return m_progress;
    }

    bool SourceProblem(const QString &, const QString &archivePath) override
    {
        // Blocks this thread until Retry or Cancel is chosen; after Stop the answer is false.
        return ask<bool>(
            [=](RestoreRun &run, auto reply) { run.askSourceProblem(archivePath, reply); }, false);
    }

    void RestoreStatusSimple(const QString &, qint64 filesProcessed, double bytesProcessed, double,
                             double) override
    {
        std::optional<int> percent;
        // A percent only when the total is known, capped at 100: 512 of 2048 bytes gives 25.
        if (m_totalBytes > 0)
            percent = int(std::lround(std::min(100.0, 100.0 * bytesProcessed / m_totalBytes)));
        post(Progress{filesProcessed, bytesProcessed, percent,
                      QStringLiteral("Restoring backup (%1 files)").arg(filesProcessed)});
    }

    bool InsertMediaForRestore(const QString &, const QString &, int diskNumber) override
    {
        return ask<bool>(
            [=](RestoreRun &run, auto reply) { run.askInsertMedia(diskNumber, reply); }, false);
    }

    bool DriveNotReady(const QString &, const QString &driveText) override
    {
        return ask<bool>(
            [=](RestoreRun &run, auto reply) { run.askDriveNotReady(driveText, reply); }, false);
    }

    std::optional<QString> InvalidPassword(const QString &backupFileName,
                                           bool previousWasWrong) override
    {
        const PasswordRequest request{m_run.m_choices.jobName, backupFileName, previousWasWrong};
        return ask<std::optional<QString>>(
            [request](RestoreRun &run, auto reply) { run.askPassword(request, reply); },
            std::nullopt);
    }

    bool ReplacingFile(const ReplacingFileInfo &file) override
    {
        {
            std::lock_guard guard(m_lock);
            // When the policy already decides, no dialog is shown; read under the lock because
            // askOverwrite's callback changes the policy on the window's thread.
            if (!m_run.m_policy.asks())
                return m_run.m_policy.replaces();
        }
        const QString target = file.targetPath;
        return ask<bool>([=](RestoreRun &run, auto reply) { run.askOverwrite(target, reply); },
                         false);
    }

    void RestoreOperation(const QString &text) override
    {
        post(Progress{0, 0, std::nullopt, text});
    }

    void TransferProgress(qint64 done, qint64 total) override
    {
        std::optional<int> percent;
        // Integer division: 3 of 7 gives 300 / 7, which is 42.
        if (total > 0)
            percent = int(std::min<qint64>(100, done * 100 / total));
        // An empty operation keeps the previous text (see post).
        post(Progress{0, double(done), percent, {}});
    }

    std::mutex &lock() { return m_lock; }
    bool stopped()
    {
        std::lock_guard guard(m_lock);
        return m_stopped;
    }

private:
    // Sends the question to the window's thread and waits for its answer; Stop answers stopped.
    template <typename T>
    T ask(std::function<void(RestoreRun &, std::function<void(T)>)> question, T whenStopped)
    {
        // Shared so the reply, which can still be called after ask returned on Stop, writes into
        // storage that is still alive.
        auto answer = std::make_shared<std::optional<T>>();
        std::unique_lock lock(m_lock);
        // The check and the wait hold the same lock, so a Stop between them cannot be missed.
        if (m_stopped)
            return whenStopped;
        // Runs on the window's thread: stores the answer under the lock and wakes this thread.
        auto reply = [this, answer](T value) {
            std::lock_guard guard(m_lock);
            *answer = std::move(value);
            m_answered.notify_all();
        };
        // A question that comes after Stop is never shown.
        QMetaObject::invokeMethod(
            &m_run,
            [this, question, reply] {
                if (!stopped())
                    question(m_run, reply);
            },
            Qt::QueuedConnection);
        // The predicate is checked again on each wake, so spurious wakes are harmless.
        m_answered.wait(lock, [&] { return m_stopped || answer->has_value(); });
        // An answer that arrived is used even if Stop came too.
        return answer->has_value() ? **answer : whenStopped;
    }

    // Keeps the newest progress; one call at a time waits on the window's thread.
    void post(Progress progress)
    {
        std::lock_guard guard(m_lock);
        if (progress.operation.isEmpty())
            progress.operation = m_progress.operation;
        m_progress = std::move(progress);
        // Only the first post since takeProgress queues showProgress; later ones just overwrite
        // m_progress, so the window reads the newest.
        if (std::exchange(m_progressPosted, true))
            return;
        QMetaObject::invokeMethod(&m_run, &RestoreRun::showProgress, Qt::QueuedConnection);
    }

    void work();
    // Restores the orders in turn up to the first that does not succeed; notTried gets the
    // catalogs of the later orders that had files to restore.
    ResultCode restoreOrders(const std::vector<cRestoreJob> &orders, QStringList &notTried);
    // The reason of a failed set followed by the sets the run did not come to.
    static QString withLaterSets(const QString &reason, const QStringList &catalogs);

    RestoreRun &m_run;
    cQuorinRestore m_runner;
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_answered;
    bool m_stopped = false;
    Progress m_progress;
    bool m_progressPosted = false;
    double m_totalBytes = 0;
};

void RestoreRun::Worker::work()
{
    const RestoreChoices &choices = m_run.m_choices;
    ResultCode result = ResultCode::NothingToRestore;
    QString reason;
    QString notRestored;
    // Without catalogs nothing is collected and the result stays NothingToRestore.
    if (!choices.catalogs.isEmpty()) {
        const CollectedEntries collected =
            CollectEntries(choices.catalogs, choices.includeFilter, choices.excludeFilter);
        // Any unreadable catalog fails the whole run before a file is written.
        if (!collected.unreadable.isEmpty()) {
            kit::ReportModuleError(
                QStringLiteral(
                    "The catalogs %1 of the job %2 cannot be read; nothing was restored.")
                    .arg(collected.unreadable.join(QStringLiteral(", ")), choices.jobName));
            result = ResultCode::Failed;
            reason = cQuorinRestore::UnreadableCatalog();
        } else {
            const auto entries = EntriesToRestore(collected.entries, choices.setChoice);
            // The bytes of every entry to restore, the base of the percent in RestoreStatusSimple.
            for (const cCatalogEntry *entry : entries)
                m_totalBytes += double(entry->SizeBytes());
            QStringList notTried;
            result = restoreOrders(
                MakeOrders(choices.jobName, choices.catalogs, entries, choices.destination),
                notTried);
            reason = m_runner.LastReason();
            // Later sets are listed only on failure, not on abort or other results.
            if (result == ResultCode::Failed && !notTried.isEmpty())
                reason = withLaterSets(reason, notTried);
            notRestored = m_runner.NotRestoredText();
        }
    }
    // finish runs on the window's thread; the values are copied because work returns right after.
    QMetaObject::invokeMethod(
        &m_run,
        [run = &m_run, result, reason, notRestored] { run->finish(result, reason, notRestored); },
        Qt::QueuedConnection);
}

ResultCode RestoreRun::Worker::restoreOrders(const std::vector<cRestoreJob> &orders,
                                             QStringList &notTried)
{
    m_runner.InitRestore();
    for (auto order = orders.begin(); order != orders.end(); ++order) {
        // Orders without entries are skipped, neither restored nor counted as not tried.
        if (order->Selection.IncludeEntries().isEmpty())
            continue;
        // Stop is checked between orders; within an order the runner's own abort ends it.
        if (m_runner.Aborted())
            return ResultCode::Aborted;
        const ResultCode result = m_runner.Restore(*order);
        if (result != ResultCode::Success) {
            // Only later orders that have entries are listed.
            for (auto later = std::next(order); later != orders.end(); ++later)
                if (!later->Selection.IncludeEntries().isEmpty())
                    notTried << later->CatalogFilename;
            return result;
        }
    }
    return ResultCode::Success;
}

QString RestoreRun::Worker::withLaterSets(const QString &reason, const QStringList &catalogs)
{
    const QString sets = QStringLiteral("the later sets were not restored: %1")
                             .arg(catalogs.join(QStringLiteral(", ")));
    // Example: reason "disk full" with a.cat and b.cat gives "disk full; the later sets were not
    // restored: a.cat, b.cat".
    return reason.isEmpty() ? sets : reason + QStringLiteral("; ") + sets;
}

// ---------------------------------------------------------------- the window's thread

RestoreRun::RestoreRun(RestoreChoices choices, Services services, QObject *parent)
    : QObject(parent), m_choices(std::move(choices)), m_services(std::move(services)),
      m_policy(m_choices.overwrite)
{}

RestoreRun::~RestoreRun()
{
    // The open question is closed first so its callback cannot reach a run being destroyed; then
    // the worker stops and is joined.
    m_question.reset();
    m_worker.reset(); // stops the thread and waits for it
}

void RestoreRun::Start()
{
    // A second Start does nothing.
    if (m_started)
        return;
    m_started = true;
    m_services.panel.restoreStarted(m_choices.jobName);
    m_worker = std::make_unique<Worker>(*this);
    m_worker->start();
}

bool RestoreRun::Running() const
{
    return m_started && !m_finished;
}

void RestoreRun::AbortRestore()
{
    // Nothing to stop before Start or after finish.
    if (!Running() || !m_worker)
        return;
    // Closing the question drops its answer; stop then wakes the waiting worker, which takes its
    // stopped value.
    m_question.reset();
    m_worker->stop();
}

QString RestoreRun::ResultText(ResultCode code, const QString &reason, const QString &notRestored)
{
    // The not-restored text is added only to the success and failure texts.
    const QString told = notRestored.isEmpty() ? QString() : QStringLiteral("; ") + notRestored;
    switch (code) {
    case ResultCode::Success:
        return QStringLiteral("Restore is successful") + told;
    case ResultCode::Aborted:
    case ResultCode::DiskInsertAborted:
        // A cancelled disk request reads the same as Stop.
        return QStringLiteral("Restore is aborted by user");
    case ResultCode::NothingToRestore:
        return QStringLiteral("Nothing to restore");
    case ResultCode::ArchiveNotFound:
        return reason.isEmpty()
                   ? QStringLiteral("Backup file couldn't be found or opened")
                   : QStringLiteral("Backup file couldn't be found or opened: ") + reason;
    default:
        return (reason.isEmpty() ? QStringLiteral("Restore failed")
                                 : QStringLiteral("Restore failed: ") + reason) +
               told;
    }
}

void RestoreRun::showProgress()
{
    // A showProgress queued before finish can arrive after it and is then ignored.
    if (m_finished || !m_worker)
        return;
    const Worker::Progress progress = m_worker->takeProgress();
    m_services.panel.restoreOperation(progress.operation);
    m_services.panel.restoreBytes(progress.bytes, progress.percent);
}

void RestoreRun::finish(ResultCode code, const QString &reason, const QString &notRestored)
{
    m_question.reset();
    // work has already queued this call, so its thread is ending and the join is short.
    m_worker->join();
    m_finished = true;
    // Every result but Success is marked as a failure.
    m_services.panel.restoreEnded(ResultText(code, reason, notRestored),
                                  code != ResultCode::Success);
    emit Finished();
}

void RestoreRun::askMessage(const QString &text, QList<Button> buttons, Button yes,
                            std::function<void(bool)> reply)
{
    // The handle is kept so AbortRestore, finish or the destructor can close the question; the
    // reply is true only for the button `yes`.
    m_question = m_services.prompts.ask(
        m_services.window,
        {RestoreTitle, text, std::move(buttons), kit::UserPrompts::Icon::Warning},
        [reply = std::move(reply), yes](Button chosen) { reply(chosen == yes); });
}

void RestoreRun::askSourceProblem(const QString &archivePath, std::function<void(bool)> reply)
{
    askMessage(QStringLiteral("File ") + archivePath +
                   QStringLiteral(" couldn't be found or opened."),
               {Button::Retry, Button::Cancel}, Button::Retry, std::move(reply));
}

void RestoreRun::askInsertMedia(int diskNumber, std::function<void(bool)> reply)
{
    // Disk number 0 asks for the last disk of the set.
    const QString text =
        diskNumber != 0 ? QStringLiteral("Please insert disk #%1 to continue.").arg(diskNumber)
                        : QStringLiteral("This backup file is part of a multi-disk backup file.\r\n"
                                         "Please insert the last disk of the set.");
    askMessage(text, {Button::Ok, Button::Cancel}, Button::Ok, std::move(reply));
}

void RestoreRun::askDriveNotReady(const QString &drive, std::function<void(bool)> reply)
{
    askMessage(QStringLiteral("Drive ") + drive + QStringLiteral(" is not ready."),
               {Button::Retry, Button::Cancel}, Button::Retry, std::move(reply));
}

void RestoreRun::askPassword(const PasswordRequest &request,
                             std::function<void(std::optional<QString>)> reply)
{
    m_question = m_services.dialogs.askPassword(m_services.window, request, std::move(reply));
}

void RestoreRun::askOverwrite(const QString &targetPath, std::function<void(bool)> reply)
{
    const QString caption = QStringLiteral("Do you want to overwrite the existing copy of ") +
                            targetPath + QLatin1Char('?');
    m_question = m_services.dialogs.askOverwrite(
        m_services.window, caption, [this, reply = std::move(reply)](OverwriteAnswer answer) {
            bool replace = false;
            {
                // The policy turns the answer into replace or not; the lock keeps that change
                // apart from ReplacingFile's reads on the run's thread.
                std::lock_guard guard(m_worker->lock());
                replace = m_policy.answered(answer);
            }
            reply(replace);
        });
}

} // namespace quorin::restore
