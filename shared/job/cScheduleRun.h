#pragma once
// The schedule runner held by the scheduler: it starts the engine for every job that falls
// due and for every job asked for on demand, one run at a time, and tells its holder when a
// run starts (JobStarted) and when the engine process has ended (JobEnded).
//
// How it decides that a job is due
//  - Each job has a mark: the moment up to which its schedule has been dealt with. A job is
//    due when its next due time after the mark (cJobSchedule::GetNextRunDate) has come. When
//    the run starts, the mark moves to that moment, so however many due times were missed
//    while the computer was off or scheduling was stopped, the job runs once.
//  - Due times are worked out on the wall clock (local date and time of day). A run whose time
//    falls into the hour skipped when clocks go forward runs as soon as that hour is over; the
//    hour repeated when clocks go back does not run a job twice.
//  - A job seen for the first time, and a job whose schedule was edited, count from the moment
//    they are seen: a time already passed does not start them.
//  - A disabled job never starts on schedule; its due times pass without a run (and are not
//    made up when it is enabled again).
//  - The marks are kept in their own small database in the data folder ("schedule.db"), so
//    they survive restarts. They hold job names and moments only.
//
// Runs
//  - One engine process at a time. A job that falls due, or is asked for, while another runs
//    waits its turn; a job that is already running or waiting is not added twice.
//  - The engine is started detached, with the single argument "<launch token>*<job name>". It
//    is not a child that ends with this object: stopping scheduling, destroying the runner or
//    ending the scheduler leaves a running backup alone.
//  - A run on demand of a scheduled job stands for the due times before its start, so a job
//    asked for just before it falls due does not run twice in a row.
//  - Just before a waiting job starts, its entry is read again from the store: a job deleted,
//    or (for a scheduled run) disabled, meanwhile does not start.
//
// Errors of work the runner does on its own (timer checks, starting a waiting job) are
// reported to cErrorReporter; the operations called by the holder throw JobStoreError.

#include "job/cJobSchedule.h"

#include "core/Clock.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quorin {

class cScheduleRun : public QObject
{
    Q_OBJECT

public:
    // How engine processes are started, watched and asked to stop. The real one starts them
    // detached and watches their process id; tests put in a fake.
    class EngineProcesses
    {
    public:
        virtual ~EngineProcesses() = default;
        // Starts the program; an id for the process, or std::nullopt when it could not start.
        virtual std::optional<qint64> Start(const QString &program,
                                            const QStringList &arguments) = 0;
        virtual bool IsRunning(qint64 id) = 0;
        // Asks the process to end (the engine treats it as a stop request).
        virtual void Stop(qint64 id) = 0;
    };

    struct Options
    {
        // Empty texts take the defaults: the install folder's "qorBackup", the job store's
        // database and the data folder's "schedule.db".
        QString enginePath;
        QString storePath;
        QString marksPath;
        // The current local date and time (real time when empty); a clock whose now() is in
        // a given QTimeZone makes the runner work on that zone's wall clock.
        std::shared_ptr<const Clock> clock;
        // How often due times are checked while scheduling, and how often a running engine
        // is looked at.
        std::chrono::milliseconds checkInterval{30000};
        std::chrono::milliseconds pollInterval{1000};
        std::shared_ptr<EngineProcesses> processes;
    };

    explicit cScheduleRun(QObject *parent = nullptr);
    explicit cScheduleRun(Options options, QObject *parent = nullptr);
    ~cScheduleRun() override;
    cScheduleRun(const cScheduleRun &) = delete;
    cScheduleRun &operator=(const cScheduleRun &) = delete;

    // Reads the schedules and starts checking due times at once and then regularly. Throws
    // JobStoreError when the store or the marks cannot be read; scheduling is then off.
    void StartScheduling();
    // Stops checking due times. The running job goes on. dropWaiting true: scheduled runs that
    // wait their turn are dropped too (they count as missed and run when scheduling starts
    // again); runs asked for on demand keep waiting.
    void StopScheduling(bool dropWaiting);
    // Reads the stored schedules again (new, edited, deleted, enabled or disabled jobs) and,
    // while scheduling, checks due times at once. Throws JobStoreError.
    void ReloadSchedules();
    // Asks the running engine to stop. Nothing happens when no job runs.
    void AbortRunningJob();
    // Runs the entry's job now, or as soon as the running one has ended. No entry, or an
    // entry whose job name is not a valid one, starts nothing. Works whether or not
    // scheduling is on; the job's Disabled flag does not matter here.
    void RunNow(const std::optional<cJobSchedule> &entry);

    // Checks due times now, while scheduling (the check timer calls it).
    void CheckSchedules();

    bool IsScheduling() const { return m_checkTimer.isActive(); }
    // The job whose engine runs, or an empty text.
    QString RunningJob() const { return m_running ? m_running->jobName : QString(); }
    QStringList WaitingJobs() const;

signals:
    void JobStarted(const QString &psJobName);
    void JobEnded(const QString &psJobName);

private:
    struct Mark
    {
        qint64 checkedMs = 0; // the moment (ms since the epoch, UTC)
        QString signature;    // the schedule fields it was taken for
    };
    struct Waiting
    {
        QString jobName;
        bool onDemand = false;
    };
    struct Running
    {
        QString jobName;
        qint64 processId = 0;
        bool onDemand = false;
    };
    class MarkStore;

    void loadSchedules();
    MarkStore &marks();
    void setMark(const QString &jobName, const Mark &mark);
    bool isRunningOrWaiting(const QString &jobName) const;
    void startNext();
    bool startOne(const Waiting &waiting);
    void pollRunningJob();
    void reportError(const QString &procedure, const QString &error);

    Options m_options;
    QTimer m_checkTimer;
    QTimer m_pollTimer;
    std::vector<cJobSchedule> m_schedules;
    std::map<QString, Mark> m_marks;
    std::unique_ptr<MarkStore> m_markStore;
    std::deque<Waiting> m_waiting;
    std::optional<Running> m_running;
    bool m_markWriteFailed = false; // the last mark could not be written (reported once)
};

} // namespace quorin
