#include "job/cScheduleRun.h"

#include "job/SqlStatement.h"
#include "job/cErrorReporter.h"
#include "job/cJobStore.h"

#include "core/JobNameRules.h"
#include "core/LaunchToken.h"
#include "core/QuorinPaths.h"

#include <QFile>
#include <QProcess>
#include <QTimeZone>

#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <map>

#include <sys/types.h>

namespace quorin {

namespace {

// Engine processes started detached (they are not our children and outlive us). A process is
// known by its id and its start time, so a process id used again by another program after
// the engine ended is not taken for the engine.
class DetachedEngineProcesses : public cScheduleRun::EngineProcesses
{
public:
    std::optional<qint64> Start(const QString &program, const QStringList &arguments) override
    {
        qint64 pid = 0;
        if (!QProcess::startDetached(program, arguments, QString(), &pid) || pid <= 0)
            return std::nullopt;
        // A process that has already ended has no start time: it counts as ended.
        if (const auto started = startTime(pid))
            m_started[pid] = *started;
        return pid;
    }

    bool IsRunning(qint64 id) override
    {
        const auto it = m_started.find(id);
        if (it == m_started.end())
            return false;
        const auto now = startTime(id);
        if (!now || *now != it->second) {
            m_started.erase(it);
            return false;
        }
        return true;
    }

    void Stop(qint64 id) override
    {
        if (IsRunning(id))
            ::kill(pid_t(id), SIGTERM);
    }

private:
    // The start time (in clock ticks since boot) of a live process, from /proc/<pid>/stat;
    // std::nullopt when there is no such process or it has ended (a zombie waiting for its
    // parent counts as ended).
    static std::optional<QByteArray> startTime(qint64 pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QByteArray line = stat.readAll();
        // "pid (name) state ppid ..."; the name may hold blanks and brackets.
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0)
            return std::nullopt;
        const QList<QByteArray> fields = line.mid(close + 2).simplified().split(' ');
        // Field 3 of the line is the state (index 0 here), field 22 the start time (index 19).
        if (fields.size() < 20)
            return std::nullopt;
        const QByteArray state = fields.at(0);
        if (state == "Z" || state == "X" || state == "x")
            return std::nullopt;
        return fields.at(19);
    }

    std::map<qint64, QByteArray> m_started;
};

// The schedule fields a mark was taken for: when they change, the job counts from then on.
QString signatureOf(const cJobSchedule &entry)
{
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(int(entry.ScheduleKind()))
        .arg(entry.StartTime().trimmed())
        .arg(int(entry.WeeklyDays()))
        .arg(int(entry.DayOfMonth()))
        .arg(entry.DateRunAtOnce().isValid() ? entry.DateRunAtOnce().toString(Qt::ISODate)
                                             : QString());
}

// The wall clock (date and time of day) of a moment in the zone the reference time is in,
// as a time without daylight-saving changes, so due times can be compared on it.
QDateTime wallClockOf(const QDateTime &moment, const QDateTime &reference)
{
    QDateTime local;
    switch (reference.timeSpec()) {
    case Qt::TimeZone:
        local = moment.toTimeZone(reference.timeZone());
        break;
    case Qt::UTC:
        local = moment.toUTC();
        break;
    case Qt::OffsetFromUTC:
        local = moment.toOffsetFromUtc(reference.offsetFromUtc());
        break;
    default:
        local = moment.toLocalTime();
        break;
    }
    return QDateTime(local.date(), local.time(), Qt::UTC);
}

} // namespace

// The marks, one row per job, in their own SQLite file.
class cScheduleRun::MarkStore
{
public:
    explicit MarkStore(const QString &path)
    {
        const QByteArray file = QFile::encodeName(path);
        if (sqlite3_open_v2(file.constData(), &m_db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                            nullptr) != SQLITE_OK) {
            const QString error =
                m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
            sqlite3_close(m_db);
            m_db = nullptr;
            throw JobStoreError(QStringLiteral("The schedule marks \"%1\" cannot be opened: %2")
                                    .arg(path, error)
                                    .toStdString());
        }
        try {
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
            sqlite3_busy_timeout(m_db, 15000);
            SqlStatement::exec(m_db, "CREATE TABLE IF NOT EXISTS schedule_marks ("
                                     " job_name TEXT PRIMARY KEY NOT NULL,"
                                     " checked_ms INTEGER NOT NULL,"
                                     " signature TEXT NOT NULL)");
            SqlStatement::exec(m_db, "PRAGMA user_version = 1");
        } catch (...) {
            sqlite3_close(m_db);
            m_db = nullptr;
            throw;
        }
    }
    ~MarkStore() { sqlite3_close(m_db); }
    MarkStore(const MarkStore &) = delete;
    MarkStore &operator=(const MarkStore &) = delete;

    std::map<QString, Mark> loadAll() const
    {
        std::map<QString, Mark> marks;
        SqlStatement select(m_db, "SELECT job_name, checked_ms, signature FROM schedule_marks");
        while (select.step())
            marks[select.text(0)] = Mark{select.integer(1), select.text(2)};
        return marks;
    }

    void put(const QString &jobName, const Mark &mark)
    {
        SqlStatement(
            m_db, "INSERT INTO schedule_marks (job_name, checked_ms, signature) VALUES (?1, ?2, ?3)"
                  " ON CONFLICT(job_name) DO UPDATE SET checked_ms = excluded.checked_ms,"
                  " signature = excluded.signature")
            .bind(1, jobName)
            .bind(2, std::int64_t(mark.checkedMs))
            .bind(3, mark.signature)
            .run();
    }

    void remove(const QString &jobName)
    {
        SqlStatement(m_db, "DELETE FROM schedule_marks WHERE job_name = ?1").bind(1, jobName).run();
    }

private:
    sqlite3 *m_db = nullptr;
};

cScheduleRun::cScheduleRun(QObject *parent) : cScheduleRun(Options{}, parent)
{}

cScheduleRun::cScheduleRun(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options))
{
    if (m_options.enginePath.isEmpty())
        m_options.enginePath = QuorinPaths::installPath(QStringLiteral("qorBackup"));
    if (m_options.storePath.isEmpty())
        m_options.storePath = cJobStore::DefaultDatabasePath();
    if (m_options.marksPath.isEmpty())
        m_options.marksPath = QuorinPaths::dataPath(QStringLiteral("schedule.db"));
    if (!m_options.clock)
        m_options.clock = std::make_shared<SystemClock>();
    if (!m_options.processes)
        m_options.processes = std::make_shared<DetachedEngineProcesses>();

    m_checkTimer.setInterval(m_options.checkInterval);
    m_pollTimer.setInterval(m_options.pollInterval);
    connect(&m_checkTimer, &QTimer::timeout, this, &cScheduleRun::CheckSchedules);
    connect(&m_pollTimer, &QTimer::timeout, this, &cScheduleRun::pollRunningJob);
}

// A running engine is left alone: it is detached and ends by itself.
cScheduleRun::~cScheduleRun() = default;

cScheduleRun::MarkStore &cScheduleRun::marks()
{
    if (!m_markStore) {
        auto store = std::make_unique<MarkStore>(m_options.marksPath);
        m_marks = store->loadAll();
        m_markStore = std::move(store);
    }
    return *m_markStore;
}

void cScheduleRun::StartScheduling()
{
    marks();
    loadSchedules();
    m_checkTimer.start();
    CheckSchedules();
}

void cScheduleRun::StopScheduling(bool dropWaiting)
{
    m_checkTimer.stop();
    if (dropWaiting)
        std::erase_if(m_waiting, [](const Waiting &w) { return !w.onDemand; });
}

void cScheduleRun::ReloadSchedules()
{
    loadSchedules();
    if (IsScheduling())
        CheckSchedules();
}

void cScheduleRun::loadSchedules()
{
    m_schedules = cJobStore(m_options.storePath).GetSchedules();
    if (!m_markStore)
        return;
    // Forget the marks of jobs that are gone.
    for (auto it = m_marks.begin(); it != m_marks.end();) {
        const bool known =
            std::any_of(m_schedules.begin(), m_schedules.end(),
                        [&](const cJobSchedule &s) { return s.Job().JobName() == it->first; });
        if (known) {
            ++it;
            continue;
        }
        try {
            m_markStore->remove(it->first);
        } catch (const JobStoreError &e) {
            reportError(QStringLiteral("ReloadSchedules"), QString::fromStdString(e.what()));
        }
        it = m_marks.erase(it);
    }
}

void cScheduleRun::AbortRunningJob()
{
    if (m_running)
        m_options.processes->Stop(m_running->processId);
}

void cScheduleRun::RunNow(const std::optional<cJobSchedule> &entry)
{
    if (!entry)
        return;
    const QString name = entry->Job().JobName();
    if (!JobNameRules::isValid(name) || isRunningOrWaiting(name))
        return;
    m_waiting.push_back(Waiting{name, true});
    startNext();
}

QStringList cScheduleRun::WaitingJobs() const
{
    QStringList names;
    for (const Waiting &w : m_waiting)
        names << w.jobName;
    return names;
}

bool cScheduleRun::isRunningOrWaiting(const QString &jobName) const
{
    if (m_running && m_running->jobName == jobName)
        return true;
    return std::any_of(m_waiting.begin(), m_waiting.end(),
                       [&](const Waiting &w) { return w.jobName == jobName; });
}

void cScheduleRun::CheckSchedules()
{
    if (!IsScheduling())
        return;
    const QDateTime now = m_options.clock->now();
    const QDateTime nowWall = wallClockOf(now, now);
    const qint64 nowMs = now.toMSecsSinceEpoch();

    for (const cJobSchedule &entry : m_schedules) {
        if (entry.ScheduleKind() == ScheduleKind::OnDemand)
            continue;
        const QString name = entry.Job().JobName();
        const QString signature = signatureOf(entry);
        const auto found = m_marks.find(name);
        if (found == m_marks.end() || found->second.signature != signature) {
            // New or edited: it counts from now.
            setMark(name, Mark{nowMs, signature});
            continue;
        }
        const QDateTime markWall =
            wallClockOf(QDateTime::fromMSecsSinceEpoch(found->second.checkedMs, Qt::UTC), now);
        bool hasNext = false;
        const QDateTime next = entry.GetNextRunDate(true, hasNext, markWall);
        if (!hasNext || next > nowWall)
            continue;
        if (entry.Disabled() != 0 || (m_running && m_running->jobName == name)) {
            // Switched off, or the run going on stands for this one: the due time passes.
            setMark(name, Mark{nowMs, signature});
            continue;
        }
        if (!isRunningOrWaiting(name))
            m_waiting.push_back(Waiting{name, false});
    }
    startNext();
}

void cScheduleRun::setMark(const QString &jobName, const Mark &mark)
{
    m_marks[jobName] = mark;
    try {
        marks().put(jobName, mark);
        m_markWriteFailed = false;
    } catch (const JobStoreError &e) {
        // Kept in memory; reported once until writing works again.
        if (!m_markWriteFailed)
            reportError(QStringLiteral("CheckSchedules"), QString::fromStdString(e.what()));
        m_markWriteFailed = true;
    }
}

void cScheduleRun::startNext()
{
    while (!m_running && !m_waiting.empty()) {
        const Waiting next = m_waiting.front();
        m_waiting.pop_front();
        startOne(next);
    }
}

bool cScheduleRun::startOne(const Waiting &waiting)
{
    std::optional<cJobSchedule> entry;
    try {
        entry = cJobStore(m_options.storePath).GetSchedule(waiting.jobName, true);
    } catch (const std::exception &e) {
        reportError(QStringLiteral("RunJob"), QString::fromStdString(e.what()));
        return false;
    }
    if (!entry)
        return false;
    if (!waiting.onDemand && entry->Disabled() != 0) {
        setMark(waiting.jobName,
                Mark{m_options.clock->now().toMSecsSinceEpoch(), signatureOf(*entry)});
        return false;
    }
    // Whether or not the engine starts, the due times up to now have been dealt with: a failed
    // start is reported, not tried again at every check; and a run on demand that starts after
    // a due time stands for that due run.
    if (entry->ScheduleKind() != ScheduleKind::OnDemand)
        setMark(waiting.jobName,
                Mark{m_options.clock->now().toMSecsSinceEpoch(), signatureOf(*entry)});
    const QStringList arguments{LaunchToken::value() + QLatin1Char('*') + waiting.jobName};
    const std::optional<qint64> id = m_options.processes->Start(m_options.enginePath, arguments);
    if (!id) {
        reportError(QStringLiteral("RunJob"),
                    QStringLiteral("The backup engine \"%1\" could not be started for job \"%2\".")
                        .arg(m_options.enginePath, waiting.jobName));
        return false;
    }
    m_running = Running{waiting.jobName, *id, waiting.onDemand};
    m_pollTimer.start();
    emit JobStarted(waiting.jobName);
    return true;
}

void cScheduleRun::pollRunningJob()
{
    if (!m_running) {
        m_pollTimer.stop();
        return;
    }
    if (m_options.processes->IsRunning(m_running->processId))
        return;
    const QString name = m_running->jobName;
    m_running.reset();
    m_pollTimer.stop();
    emit JobEnded(name);
    startNext();
}

void cScheduleRun::reportError(const QString &procedure, const QString &error)
{
    cErrorReporter::instance().ReportError(true, error, QStringLiteral("cScheduleRun"), procedure);
}

} // namespace quorin
