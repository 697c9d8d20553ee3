// The schedule runner: due times on a zone's wall clock (month ends, leap days, both
// daylight-saving changes, missed runs, disabled jobs), one run at a time, reloads, and real
// detached engine processes.

#include "scheduler/tests/FakeEngineProcesses.h"
#include "scheduler/tests/TestJobs.h"

#include "job/cErrorReporter.h"
#include "job/cJobStore.h"
#include "job/cScheduleRun.h"

#include "core/QuorinPaths.h"
#include "testsupport/SteppingClock.h"
#include "testsupport/TempTree.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

#include <memory>

#include <csignal>
#include <sys/types.h>

using namespace quorin;
using namespace quorin::test;

namespace {

// Shared setup for the runner tests: a temporary data folder, a stepping clock that the tests move
// by hand, and fake engine processes that only record starts.
class RunnerFixture : public ::testing::Test
{
protected:
    // Builds a runner on the fixture's clock and on whatever processes points to now; a test that
    // replaces processes must make its runner afterwards for the runner to use the new fake.
    std::unique_ptr<cScheduleRun> makeRunner()
    {
        cScheduleRun::Options options;
        options.enginePath = QStringLiteral("/opt/quorin/qorBackup");
        options.clock = clock;
        // An hour-long timer never fires during a test, so runs start only through the explicit
        // CheckSchedules, StartScheduling, ReloadSchedules or RunNow calls.
        options.checkInterval = std::chrono::hours(1); // the tests check by hand
        // A 1 ms poll lets the runner notice an ended fake engine almost at once, which keeps the
        // waitFor loops short.
        options.pollInterval = std::chrono::milliseconds(1);
        options.processes = processes;
        return std::make_unique<cScheduleRun>(std::move(options));
    }

    // Ends the fake engine's run and waits until the runner has seen it end.
    void endRun(cScheduleRun &runner)
    {
        // endAll empties the fake's running set; the runner sees that on its next poll and clears
        // RunningJob, which is what waitFor waits for.
        processes->endAll();
        ASSERT_TRUE(waitFor([&] { return runner.RunningJob().isEmpty(); }));
    }

    TempTree tree;
    // Shared pointers, because the runner keeps its own reference through Options while the test
    // goes on stepping the clock and reading the recorded starts.
    std::shared_ptr<test::SteppingClock> clock = std::make_shared<test::SteppingClock>();
    std::shared_ptr<FakeEngineProcesses> processes = std::make_shared<FakeEngineProcesses>();
};

// What a Step does to the runner at its time; Restart throws the runner away and makes a new one
// on the same store.
enum class Act {
    Check,   // the regular check
    Restart, // the computer was off: a new runner starts scheduling
    Stop,    // scheduling is switched off
    Start,   // and on again
    Disable, // the job's schedule is switched off (and the runner reloads)
    Enable,
    RunNow, // the user runs the job now
};

// One moment in a case: the clock is set to at, act is performed, and runs says whether exactly
// one engine start (true) or none (false) must follow.
struct Step
{
    QDateTime at;
    Act act;
    bool runs;
};

// One row of the due-time table: job builds the schedule to save, and steps run in order against
// the same store and the same runner unless a step restarts it.
struct DueCase
{
    const char *name;
    std::function<cJobSchedule()> job;
    QDateTime seen; // when scheduling starts and first sees the job
    std::vector<Step> steps;
};

using DueTimes = RunnerFixture;

TEST_F(DueTimes, RunWhenDueAndOnlyThen)
{
    // Each call fixes a time and returns a factory that builds a fresh entry named Job when its
    // case runs, not when the table is built.
    const auto daily = [](const char *time) {
        return [time] {
            return jobEntry(QStringLiteral("Job"), ScheduleKind::Daily, QString::fromLatin1(time));
        };
    };
    // Monthly entries keep jobEntry's default time; the cases below expect a run at an 08:00 check
    // on the due day, so that default is no later than 08:00.
    const auto monthly = [](int day) {
        return [day] {
            cJobSchedule e = jobEntry(QStringLiteral("Job"), ScheduleKind::Monthly);
            e.setDayOfMonth(std::uint8_t(day));
            return e;
        };
    };
    // A once entry needs both the time given to jobEntry and the date set here.
    const auto once = [](QDate date, const char *time) {
        return [date, time] {
            cJobSchedule e =
                jobEntry(QStringLiteral("Job"), ScheduleKind::Once, QString::fromLatin1(time));
            e.setDateRunAtOnce(date);
            return e;
        };
    };

    // Traced for "daily": seen at 07:00, a check at 07:59 finds nothing due, 08:00 runs, 08:30
    // does not repeat it, the next day 07:59:59 is still early, and 08:00:30 is late but runs
    // once.
    const std::vector<DueCase> cases = {
        {"daily",
         daily("08:00"),
         berlin(2027, 1, 31, 7, 0),
         {{berlin(2027, 1, 31, 7, 59), Act::Check, false},
          {berlin(2027, 1, 31, 8, 0), Act::Check, true},
          {berlin(2027, 1, 31, 8, 30), Act::Check, false},
          {berlin(2027, 2, 1, 7, 59, 59), Act::Check, false},
          {berlin(2027, 2, 1, 8, 0, 30), Act::Check, true}}},
        {"daily, seen after today's time",
         daily("08:00"),
         berlin(2027, 1, 31, 9, 0),
         {{berlin(2027, 1, 31, 9, 1), Act::Check, false},
          {berlin(2027, 2, 1, 8, 0), Act::Check, true}}},
        {"weekly on Monday and Friday",
         [] {
             cJobSchedule e =
                 jobEntry(QStringLiteral("Job"), ScheduleKind::Weekly, QStringLiteral("21:45"));
             // Monday comes first: with 3 March 2027 a Wednesday, the runs on the 5th (Friday) and
             // the 8th (Monday) match the first and fifth flags.
             e.SetWeeklyDays(true, false, false, false, true, false, false);
             return e;
         },
         berlin(2027, 3, 3, 10, 0), // a Wednesday
         {{berlin(2027, 3, 4, 22, 0), Act::Check, false},
          {berlin(2027, 3, 5, 21, 45), Act::Check, true},
          {berlin(2027, 3, 6, 21, 45), Act::Check, false},
          {berlin(2027, 3, 8, 21, 44), Act::Check, false},
          {berlin(2027, 3, 8, 21, 46), Act::Check, true}}},
        {"weekly without days never runs",
         [] { return jobEntry(QStringLiteral("Job"), ScheduleKind::Weekly); },
         berlin(2027, 3, 3, 10, 0),
         {{berlin(2027, 3, 10, 10, 0), Act::Check, false}}},
        {"monthly on the 31st runs on each month's last day",
         monthly(31),
         berlin(2027, 1, 31, 9, 0),
         {{berlin(2027, 2, 27, 8, 0), Act::Check, false},
          {berlin(2027, 2, 28, 8, 0), Act::Check, true},
          {berlin(2027, 3, 30, 8, 0), Act::Check, false},
          {berlin(2027, 3, 31, 8, 0), Act::Check, true},
          {berlin(2027, 4, 30, 8, 0), Act::Check, true},
          {berlin(2027, 5, 1, 8, 0), Act::Check, false}}},
        {"monthly on the 30th in a leap February",
         monthly(30),
         berlin(2028, 2, 1, 9, 0),
         {{berlin(2028, 2, 28, 8, 0), Act::Check, false},
          {berlin(2028, 2, 29, 8, 0), Act::Check, true},
          {berlin(2028, 3, 1, 8, 0), Act::Check, false},
          {berlin(2028, 3, 30, 8, 0), Act::Check, true}}},
        {"once on a leap day",
         once(QDate(2028, 2, 29), "12:00"),
         berlin(2028, 2, 1, 9, 0),
         {{berlin(2028, 2, 29, 11, 59), Act::Check, false},
          {berlin(2028, 2, 29, 12, 0), Act::Check, true},
          {berlin(2028, 3, 1, 12, 0), Act::Check, false},
          {berlin(2029, 2, 28, 12, 0), Act::Check, false}}},
        {"once, already past when seen",
         once(QDate(2027, 1, 1), "12:00"),
         berlin(2027, 1, 2, 9, 0),
         {{berlin(2027, 1, 3, 12, 0), Act::Check, false}}},
        // Clocks go forward from 02:00 to 03:00: 02:30 does not exist that night.
        {"daily in the skipped hour",
         daily("02:30"),
         berlin(2027, 3, 27, 12, 0),
         {{berlin(2027, 3, 28, 1, 59), Act::Check, false},
          {berlin(2027, 3, 28, 3, 0), Act::Check, true},
          {berlin(2027, 3, 28, 3, 30), Act::Check, false},
          {berlin(2027, 3, 29, 2, 30), Act::Check, true}}},
        {"monthly on a day whose time is in the skipped hour",
         [] {
             cJobSchedule e =
                 jobEntry(QStringLiteral("Job"), ScheduleKind::Monthly, QStringLiteral("02:30"));
             // 28 March 2027 is the night the clocks go forward, so 02:30 never occurs that day;
             // the run is expected at the first check after the gap, at 03:05.
             e.setDayOfMonth(28);
             return e;
         },
         berlin(2027, 3, 1, 9, 0),
         {{berlin(2027, 3, 28, 1, 0), Act::Check, false},
          {berlin(2027, 3, 28, 3, 5), Act::Check, true},
          {berlin(2027, 4, 28, 2, 30), Act::Check, true}}},
        // Clocks go back from 03:00 to 02:00: 02:30 comes twice (00:30 and 01:30 UTC).
        {"daily in the repeated hour",
         daily("02:30"),
         berlin(2027, 10, 30, 12, 0),
         {{berlinAtUtc(2027, 10, 31, 0, 29), Act::Check, false},
          {berlinAtUtc(2027, 10, 31, 0, 30), Act::Check, true},
          {berlinAtUtc(2027, 10, 31, 1, 30), Act::Check, false},
          {berlinAtUtc(2027, 10, 31, 1, 45), Act::Check, false},
          {berlin(2027, 11, 1, 2, 30), Act::Check, true}}},
        {"missed while the computer was off: runs once at start",
         daily("08:00"),
         berlin(2027, 6, 7, 7, 0),
         {{berlin(2027, 6, 10, 10, 0), Act::Restart, true},
          {berlin(2027, 6, 10, 10, 1), Act::Check, false},
          {berlin(2027, 6, 11, 8, 0), Act::Check, true}}},
        {"missed while scheduling was stopped: runs once when it starts again",
         daily("08:00"),
         berlin(2027, 6, 7, 7, 0),
         {{berlin(2027, 6, 7, 7, 30), Act::Stop, false},
          {berlin(2027, 6, 9, 12, 0), Act::Check, false},
          {berlin(2027, 6, 9, 12, 5), Act::Start, true},
          {berlin(2027, 6, 9, 12, 6), Act::Check, false}}},
        {"disabled job never runs on schedule, and its missed time is not made up",
         daily("08:00"),
         berlin(2027, 6, 7, 7, 0),
         {{berlin(2027, 6, 7, 7, 1), Act::Disable, false},
          {berlin(2027, 6, 7, 8, 0), Act::Check, false},
          {berlin(2027, 6, 8, 10, 0), Act::Restart, false},
          {berlin(2027, 6, 8, 11, 0), Act::Enable, false},
          {berlin(2027, 6, 9, 8, 0), Act::Check, true}}},
        {"run on demand before its time: the due run still comes",
         daily("08:00"),
         berlin(2027, 6, 7, 7, 0),
         {{berlin(2027, 6, 7, 7, 59), Act::RunNow, true},
          {berlin(2027, 6, 7, 8, 0), Act::Check, true}}},
        {"run on demand after its time, before the check: it stands for the due run",
         daily("08:00"),
         berlin(2027, 6, 7, 7, 0),
         {{berlin(2027, 6, 7, 8, 0, 10), Act::RunNow, true},
          {berlin(2027, 6, 7, 8, 0, 30), Act::Check, false},
          {berlin(2027, 6, 8, 8, 0), Act::Check, true}}},
    };

    // Each case gets its own store and its own fake. caseTree is declared before runner, so the
    // runner is destroyed while its data folder still exists.
    for (const DueCase &c : cases) {
        SCOPED_TRACE(c.name);
        TempTree caseTree; // each case has its own data folder
        // Replaced before makeRunner so the new runner records into this case's fake, and starts
        // from earlier cases are not counted.
        processes = std::make_shared<FakeEngineProcesses>();
        saveJob(c.job());
        clock->setNow(c.seen);
        auto runner = makeRunner();
        runner->StartScheduling();
        // Starting to schedule never runs a job at the moment it is first seen; "daily, seen after
        // today's time" and "once, already past" rely on that.
        ASSERT_TRUE(processes->started.empty()) << "ran when first seen";

        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step &step = c.steps[i];
            SCOPED_TRACE(::testing::Message()
                         << "step " << i << " at " << step.at.toString(Qt::ISODate).toStdString());
            // The clock moves before the action, so the runner judges what is due at step.at.
            clock->setNow(step.at);
            // Starts are counted from this step's baseline, so each step asserts exactly 0 or 1
            // new starts whatever came before.
            const size_t before = processes->started.size();
            switch (step.act) {
            case Act::Check:
                runner->CheckSchedules();
                break;
            case Act::Restart:
                // reset destroys the old runner first. The new runner's StartScheduling then sees
                // the time missed since the last look; that is how the 08:00 runs missed before 10
                // June 10:00 become a single run.
                runner.reset();
                runner = makeRunner();
                runner->StartScheduling();
                break;
            case Act::Stop:
                runner->StopScheduling(true);
                break;
            case Act::Start:
                runner->StartScheduling();
                break;
            case Act::Disable:
                // The store is changed first; the runner learns of the change only through the
                // ReloadSchedules call after it.
                cJobStore().DisableJobSchedule(QStringLiteral("Job"));
                runner->ReloadSchedules();
                break;
            case Act::Enable:
                cJobStore().EnableJobSchedule(QStringLiteral("Job"));
                runner->ReloadSchedules();
                break;
            case Act::RunNow:
                // GetSchedule returns an optional that is passed through as is;
                // RunNowStartsOnlyKnownValidJobsAndWorksWhileStopped shows that an empty one
                // starts nothing.
                runner->RunNow(cJobStore().GetSchedule(QStringLiteral("Job")));
                break;
            }
            // The expected count is unsigned to match the size_t difference.
            EXPECT_EQ(processes->started.size() - before, step.runs ? 1u : 0u);
            // Every step ends with the runner idle, so the next step never finds a run still going
            // with its own job queued behind it.
            endRun(*runner);
        }
    }
}

using RunnerQueue = RunnerFixture;

// Due and on-demand runs wait their turn; nothing runs twice at once; a job deleted or
// disabled while it waits does not start.
TEST_F(RunnerQueue, OneRunAtATime)
{
    // All four daily jobs come due at the same check. Alpha starts and the rest wait in name
    // order, not saving order: Delta, saved after Gamma, waits before it.
    for (const char *name : {"Alpha", "Beta", "Gamma", "Delta"})
        saveJob(jobEntry(QString::fromLatin1(name), ScheduleKind::Daily, QStringLiteral("08:00")));
    saveJob(jobEntry(QStringLiteral("Manual"), ScheduleKind::OnDemand));
    clock->setNow(berlin(2027, 5, 3, 7, 0));
    auto runner = makeRunner();
    QSignalSpy started(runner.get(), &cScheduleRun::JobStarted);
    QSignalSpy ended(runner.get(), &cScheduleRun::JobEnded);
    runner->StartScheduling();

    clock->setNow(berlin(2027, 5, 3, 8, 0));
    runner->CheckSchedules();
    ASSERT_EQ(processes->jobs(), QStringList{QStringLiteral("Alpha")});
    EXPECT_EQ(runner->WaitingJobs(), (QStringList{"Beta", "Delta", "Gamma"}));
    // Asked for again while running or waiting: not added twice.
    runner->RunNow(cJobStore().GetSchedule(QStringLiteral("Alpha")));
    runner->RunNow(cJobStore().GetSchedule(QStringLiteral("Beta")));
    runner->RunNow(cJobStore().GetSchedule(QStringLiteral("Manual")));
    // A second check at the same time does not queue the 08:00 jobs again, because each has
    // already run or is waiting.
    runner->CheckSchedules();
    EXPECT_EQ(runner->WaitingJobs(), (QStringList{"Beta", "Delta", "Gamma", "Manual"}));
    // Still one start: the queue moves only when the running job ends.
    EXPECT_EQ(processes->started.size(), 1u);

    // Deleted and disabled while waiting.
    cJobStore().DeleteJob(QStringLiteral("Beta"));
    // The next starts show both are passed over: after Alpha comes Gamma, then Manual.
    cJobStore().DisableJobSchedule(QStringLiteral("Delta"));

    processes->endAll();
    // Each endAll lets exactly one waiting job start once the runner has polled.
    ASSERT_TRUE(waitFor([&] { return processes->started.size() == 2; }));
    EXPECT_EQ(processes->jobs(), (QStringList{"Alpha", "Gamma"}));
    processes->endAll();
    ASSERT_TRUE(waitFor([&] { return processes->started.size() == 3; }));
    processes->endAll();
    ASSERT_TRUE(waitFor([&] { return runner->RunningJob().isEmpty(); }));
    EXPECT_EQ(processes->jobs(), (QStringList{"Alpha", "Gamma", "Manual"}));

    QStringList startedNames, endedNames;
    // The first argument of each signal is the job name; there is one JobEnded per JobStarted, in
    // the same order.
    for (const auto &s : started)
        startedNames << s.at(0).toString();
    for (const auto &e : ended)
        endedNames << e.at(0).toString();
    EXPECT_EQ(startedNames, (QStringList{"Alpha", "Gamma", "Manual"}));
    EXPECT_EQ(endedNames, startedNames);
    // Every start is "<launch token>*<job name>" as one argument, to the engine path.
    for (const auto &s : processes->started) {
        EXPECT_EQ(s.program, QStringLiteral("/opt/quorin/qorBackup"));
        ASSERT_EQ(s.arguments.size(), 1);
        EXPECT_TRUE(s.arguments[0].startsWith(QStringLiteral("QuorinRun01*")));
    }

    // A job that comes due again while it still runs does not run again right after.
    runner->RunNow(cJobStore().GetSchedule(QStringLiteral("Alpha")));
    // A day later all four daily jobs are due again. Reload queues only Gamma: Alpha is still
    // running, Beta is deleted and Delta is disabled.
    clock->setNow(berlin(2027, 5, 4, 8, 0));
    runner->ReloadSchedules();
    EXPECT_EQ(runner->RunningJob(), QStringLiteral("Alpha"));
    EXPECT_EQ(runner->WaitingJobs(), (QStringList{"Gamma"}));
}

TEST_F(RunnerQueue, RunNowStartsOnlyKnownValidJobsAndWorksWhileStopped)
{
    cJobSchedule disabled = jobEntry(QStringLiteral("Off"), ScheduleKind::Daily);
    saveJob(disabled);
    cJobStore().DisableJobSchedule(QStringLiteral("Off"));
    clock->setNow(berlin(2027, 5, 3, 7, 0));
    auto runner = makeRunner();

    // None of these may start anything: no schedule at all, an empty name, and a name containing
    // "*", the character that separates the token from the job name in the engine argument.
    runner->RunNow(std::nullopt);
    runner->RunNow(jobEntry(QString(), ScheduleKind::OnDemand));
    runner->RunNow(jobEntry(QStringLiteral("a*b"), ScheduleKind::OnDemand));
    EXPECT_TRUE(processes->started.empty());
    // RunNow does not switch scheduling on as a side effect.
    EXPECT_FALSE(runner->IsScheduling());

    // On demand, a job whose schedule is off still runs.
    runner->RunNow(cJobStore().GetSchedule(QStringLiteral("Off")));
    EXPECT_EQ(processes->jobs(), QStringList{QStringLiteral("Off")});
    endRun(*runner);

    // The engine cannot be started: reported, nothing raised, the next job still runs.
    processes->failStart = true;
    // Created after the first run has ended, so the spy counts only the failed attempt.
    QSignalSpy started(runner.get(), &cScheduleRun::JobStarted);
    runner->RunNow(cJobStore().GetSchedule(QStringLiteral("Off")));
    EXPECT_EQ(started.size(), 0);
    EXPECT_TRUE(runner->RunningJob().isEmpty());
    // The failure shows only in the error log; RunningJob stays empty, so the queue is free for
    // the next job.
    EXPECT_TRUE(TempTree::read(cErrorReporter::LogFile()).contains("could not be started"));
}

TEST_F(RunnerQueue, ReloadReadsNewAndEditedSchedules)
{
    clock->setNow(berlin(2027, 5, 3, 7, 0));
    auto runner = makeRunner();
    runner->StartScheduling();

    // Saved after the runner read the store: known only after ReloadSchedules.
    saveJob(jobEntry(QStringLiteral("Late"), ScheduleKind::Daily, QStringLiteral("07:30")));
    clock->setNow(berlin(2027, 5, 3, 7, 10));
    // Reloaded at 07:10, while 07:30 is still ahead, so Late is not treated as missed and runs at
    // the 07:30 check.
    runner->ReloadSchedules();
    clock->setNow(berlin(2027, 5, 3, 7, 30));
    runner->CheckSchedules();
    EXPECT_EQ(processes->jobs(), QStringList{QStringLiteral("Late")});
    endRun(*runner);

    // Edited to a time that has passed today: it counts from the edit, so it does not run now.
    saveJob(jobEntry(QStringLiteral("Late"), ScheduleKind::Weekly, QStringLiteral("06:00")));
    // Saved twice: first with the new kind and time, then read back to set all seven days; the
    // dereference relies on Late having just been saved.
    cJobSchedule weekly = *cJobStore().GetSchedule(QStringLiteral("Late"));
    weekly.SetWeeklyDays(true, true, true, true, true, true, true);
    saveJob(weekly);
    clock->setNow(berlin(2027, 5, 3, 9, 0));
    // At 09:00 the new 06:00 time has passed today, but the edit is the starting point, so the
    // count stays at 1 and the next run comes at 06:00 the following day.
    runner->ReloadSchedules();
    EXPECT_EQ(processes->started.size(), 1u);
    clock->setNow(berlin(2027, 5, 4, 6, 0));
    runner->CheckSchedules();
    EXPECT_EQ(processes->started.size(), 2u);
}

// Real engine processes, started detached: the argument arrives as one, the end is seen, an
// abort ends the run, and a runner that goes away leaves a running backup alone.
TEST(RunnerProcesses, DetachedEngine)
{
    TempTree tree;
    saveJob(jobEntry(QStringLiteral("My Job"), ScheduleKind::OnDemand));
    // The argument's prefix comes from this file: fields[3] below expects this content before the
    // "*".
    tree.file(QStringLiteral("home/launch-token"), "Tok4567890A");
    const QString runs = QuorinPaths::dataPath(QStringLiteral("engine-runs.txt"));
    const QString hold = tree.file(QStringLiteral("home/engine-hold"), "");

    cScheduleRun::Options options;
    options.enginePath = QStringLiteral(STANDIN_ENGINE);
    options.pollInterval = std::chrono::milliseconds(10);
    auto runner = std::make_unique<cScheduleRun>(std::move(options));
    QSignalSpy ended(runner.get(), &cScheduleRun::JobEnded);

    runner->RunNow(cJobStore().GetSchedule(QStringLiteral("My Job")));
    ASSERT_TRUE(waitFor([&] { return TempTree::read(runs).contains("start"); }));
    // Each start line has four tab-separated fields. Field 2 is the argument count and field 3 the
    // argument, so "1" shows that the blank in "My Job" did not split it.
    const QList<QByteArray> fields = TempTree::read(runs).trimmed().split('\t');
    ASSERT_EQ(fields.size(), 4);
    EXPECT_EQ(fields[2], "1");
    EXPECT_EQ(fields[3], "Tok4567890A*My Job");
    EXPECT_EQ(runner->RunningJob(), QStringLiteral("My Job"));
    QFile::remove(hold);
    ASSERT_TRUE(waitFor([&] { return ended.size() == 1; }));
    EXPECT_TRUE(TempTree::read(runs).contains("end"));

    // Abort: the engine is asked to stop and its end is reported.
    QFile::remove(runs);
    // Recreated because it was removed to end the first run.
    tree.file(QStringLiteral("home/engine-hold"), "");
    runner->RunNow(cJobStore().GetSchedule(QStringLiteral("My Job")));
    ASSERT_TRUE(waitFor([&] { return TempTree::read(runs).contains("start"); }));
    runner->AbortRunningJob();
    ASSERT_TRUE(waitFor([&] { return ended.size() == 2; }));
    // JobEnded still arrives, but the log has no "end" line: the engine was stopped before
    // finishing its run.
    EXPECT_FALSE(TempTree::read(runs).contains("end"));

    // The runner goes away while the engine runs: the engine finishes its run.
    QFile::remove(runs);
    runner->RunNow(cJobStore().GetSchedule(QStringLiteral("My Job")));
    ASSERT_TRUE(waitFor([&] { return TempTree::read(runs).contains("start"); }));
    // The runner is destroyed while the engine runs. After the hold file goes, the engine still
    // writes its "end" line, so it was not stopped along with the runner.
    runner.reset();
    QFile::remove(hold);
    EXPECT_TRUE(waitFor([&] { return TempTree::read(runs).contains("end"); }));
}

} // namespace
