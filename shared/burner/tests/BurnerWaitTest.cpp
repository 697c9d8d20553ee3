// Bounded waits and the branches only a scripted burner can show.

#include "burner/BurnerWait.h"
#include "burner/tests/FakeDiscBurner.h"
#include "testsupport/SteppingClock.h"
#include "testsupport/TempTree.h"

#include <gtest/gtest.h>

using namespace quorin;
using std::chrono::milliseconds;
using Ending = FakeDiscBurner::Ending;

namespace {

// Each test starts with the fake's default writer selected. request() builds a one-file burn into
// the folder backup, and wait() runs a BurnerWait over the shared burner, appending each status
// its callback receives to seen.
class BurnerWaitTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(burner.selectWriter(QStringLiteral("/dev/sr0"))); }

    // The file holds bytes copies of 'z', so its size sets how much room the fake's image estimate
    // asks for.
    BurnRequest request(qint64 bytes = 10000)
    {
        BurnRequest r;
        r.files = {tree.file(QStringLiteral("local/Job.zip"), QByteArray(bytes, 'z'))};
        r.folderName = QStringLiteral("backup");
        return r;
    }

    BurnerWaitResult wait(Clock &clock, BurnerWaitLimits limits = {})
    {
        BurnerWait w(burner, clock, limits);
        return w.waitForJob([this](const BurnerStatus &s) { seen.append(s); });
    }

    // Every disc built here is erasable. Simulation is on by default, so test burns are accepted
    // unless a case turns it off.
    static DiscMedia disc(qint64 freeBytes, DiscStatus status = DiscStatus::Blank,
                          bool simulate = true)
    {
        DiscMedia m;
        m.status = status;
        m.erasable = true;
        m.canSimulate = simulate;
        m.freeBytes = freeBytes;
        return m;
    }

    test::TempTree tree;
    FakeDiscBurner burner;
    test::SteppingClock clock;
    QList<BurnerStatus> seen;
};

} // namespace

TEST_F(BurnerWaitTest, BurnEndsAsTheBurnerReports)
{
    using S = BurnerState;
    const struct
    {
        const char *name;
        QList<BurnerState> states;
        Ending ending;
        BurnerWaitResult expected;
    } cases[] = {
        {"closing track then idle",
         {S::Preparing, S::Writing, S::Writing, S::ClosingTrack},
         Ending::Success,
         BurnerWaitResult::Succeeded},
        {"never closing track",
         {S::Preparing, S::Writing, S::Writing},
         Ending::Success,
         BurnerWaitResult::Succeeded},
        {"no states at all", {}, Ending::Success, BurnerWaitResult::Succeeded},
        {"fails midway", {S::Preparing, S::Writing}, Ending::Failure, BurnerWaitResult::Failed},
        {"never finishes", {S::Preparing, S::Writing}, Ending::Never, BurnerWaitResult::TimedOut},
        {"stuck closing track",
         {S::Writing, S::ClosingTrack},
         Ending::Never,
         BurnerWaitResult::TimedOut},
    };
    // Each case queues exactly one plan and startBurn takes it, so the queue is empty before the
    // next case. Aborts are compared as a difference because the fixture's burner lives across all
    // cases.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        FakeDiscBurner::BurnPlan plan;
        plan.states = c.states;
        plan.ending = c.ending;
        burner.queueBurn(plan);
        const int abortsBefore = burner.aborts();
        ASSERT_TRUE(burner.startBurn(request()));
        EXPECT_EQ(wait(clock), c.expected);

        // The last status must be finished in every case, including a timeout, where the fake
        // finishes with failure on the poll after the abort.
        const BurnerStatus last = seen.constLast();
        EXPECT_TRUE(last.finished);
        EXPECT_EQ(last.succeeded(), c.expected == BurnerWaitResult::Succeeded);
        // A timeout must abort exactly once; success and failure must not abort at all.
        EXPECT_EQ(burner.aborts() - abortsBefore, c.expected == BurnerWaitResult::TimedOut ? 1 : 0);
        // With Ending::Failure the fake shows the burn-error state for one poll before finishing,
        // so the second-to-last status seen carries that text.
        if (c.ending == Ending::Failure) {
            EXPECT_EQ(seen.at(seen.size() - 2).stateText(),
                      QStringLiteral("Being aborted, burn error"));
            EXPECT_FALSE(last.error.isEmpty());
        }
        if (c.expected == BurnerWaitResult::Succeeded) {
            // The fake sets bytesWritten to the full image size only when a non-test burn
            // succeeds.
            EXPECT_EQ(last.bytesWritten, last.imageBytes);
        }
        // None of these are test burns, so every progress text must carry the writing-stage
        // suffix.
        for (const BurnerStatus &s : std::as_const(seen))
            EXPECT_TRUE(s.progressText().endsWith(QStringLiteral(" (Writing Stage)")));
    }
}

TEST_F(BurnerWaitTest, NeverFinishingBurnerEndsAtTheStallLimit)
{
    FakeDiscBurner::BurnPlan plan;
    plan.ending = Ending::Never;
    burner.queueBurn(plan);
    ASSERT_TRUE(burner.startBurn(request()));
    BurnerWaitLimits limits;
    limits.pollInterval = milliseconds(100);
    limits.stallTimeout = milliseconds(5000);
    EXPECT_EQ(wait(clock, limits), BurnerWaitResult::TimedOut);
    // The plan's four states, then 5 s without change, then one poll for the abort.
    EXPECT_EQ(clock.elapsed(), milliseconds(4 * 100 - 100 + 5000 + 100));
    EXPECT_EQ(burner.aborts(), 1);
    // The fake turns its abort into a failed finish on the next poll, and that is the last status
    // seen.
    EXPECT_EQ(seen.constLast().failed, true);
}

// The 1 MiB file makes the image large enough that bytesWritten, imageBytes times k over 200,
// differs at every writing poll. The stall limit therefore never trips, and the total limit ends
// the wait first.
TEST_F(BurnerWaitTest, ProgressingBurnerEndsAtTheTotalLimit)
{
    FakeDiscBurner::BurnPlan plan;
    plan.states = QList<BurnerState>(200, BurnerState::Writing);
    plan.states.append(BurnerState::ClosingTrack);
    burner.queueBurn(plan);
    ASSERT_TRUE(burner.startBurn(request(1 << 20)));
    BurnerWaitLimits limits;
    limits.stallTimeout = milliseconds(1000);
    limits.totalTimeout = milliseconds(3000); // fewer polls than the plan has states
    EXPECT_EQ(wait(clock, limits), BurnerWaitResult::TimedOut);
    EXPECT_EQ(burner.aborts(), 1);
}

// Runs on the real clock, so the short limits bound the time this test spends. Both a hung burn
// and a hung erase must time out.
TEST_F(BurnerWaitTest, RealTimeWaitOnAHungBurnerEndsWithFailure)
{
    SystemClock systemClock;
    BurnerWaitLimits limits;
    limits.pollInterval = milliseconds(10);
    limits.stallTimeout = milliseconds(200);
    limits.abortGrace = milliseconds(200);

    FakeDiscBurner::BurnPlan burn;
    burn.ending = Ending::Never;
    burner.queueBurn(burn);
    ASSERT_TRUE(burner.startBurn(request()));
    EXPECT_EQ(wait(systemClock, limits), BurnerWaitResult::TimedOut);

    FakeDiscBurner::ErasePlan erase;
    erase.ending = Ending::Never;
    burner.queueErase(erase);
    ASSERT_TRUE(burner.startErase());
    EXPECT_EQ(wait(systemClock, limits), BurnerWaitResult::TimedOut);
    // The fake ends an aborted job on its next poll, so this status() call sees a failed finish
    // whether or not the wait polled again after aborting.
    EXPECT_TRUE(burner.status().failed);
}

TEST_F(BurnerWaitTest, EraseBranches)
{
    const struct
    {
        const char *name;
        bool erasable;
        FakeDiscBurner::ErasePlan plan;
        bool starts;
        BurnerWaitResult expected;
        DiscStatus after;
    } cases[] = {
        {"erases",
         true,
         {true, 3, Ending::Success},
         true,
         BurnerWaitResult::Succeeded,
         DiscStatus::Blank},
        {"erase fails",
         true,
         {true, 1, Ending::Failure},
         true,
         BurnerWaitResult::Failed,
         DiscStatus::Appendable},
        {"does not start",
         true,
         {false, 0, Ending::Success},
         false,
         BurnerWaitResult::Failed,
         DiscStatus::Appendable},
        {"not erasable", false, {}, false, BurnerWaitResult::Failed, DiscStatus::Appendable},
        {"never ends",
         true,
         {true, 0, Ending::Never},
         true,
         BurnerWaitResult::TimedOut,
         DiscStatus::Appendable},
    };
    // Each case starts from an appendable disc with 1 MiB free, and only a successful erase makes
    // it blank. The not-erasable case still queues a default plan, because startErase takes a plan
    // before it checks whether the disc can be erased.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DiscMedia m = disc(1 << 20, DiscStatus::Appendable);
        m.erasable = c.erasable;
        burner.setMedia(m);
        burner.queueErase(c.plan);
        EXPECT_EQ(burner.startErase(), c.starts);
        // A refused start leaves a finished, failed status with a message, and the wait then
        // reports that as Failed.
        if (!c.starts) {
            EXPECT_FALSE(burner.status().error.isEmpty());
        }
        EXPECT_EQ(wait(clock), c.expected);
        EXPECT_EQ(burner.media().status, c.after);
    }
}

TEST_F(BurnerWaitTest, RoomMustExceedThePartAndRetryMeasuresAgain)
{
    // The part must be strictly smaller than the free room.
    const DiscMedia exact = disc(4096);
    EXPECT_FALSE(exact.hasRoomFor(4096));
    EXPECT_TRUE(exact.hasRoomFor(4095));
    EXPECT_EQ(exact.freeBlocks(), 2);

    // A disc too small, then (after the user changed it) a bigger one.
    burner.setMedia(disc(20000));
    // setMedia leaves one small disc and queueMedia puts a bigger one behind it. The first reading
    // takes the small disc off the queue, and every later reading answers the remaining big one.
    burner.queueMedia(disc(10 << 20));
    EXPECT_FALSE(burner.media().hasRoomFor(200000));
    EXPECT_TRUE(burner.media().hasRoomFor(200000));
    EXPECT_TRUE(burner.media().hasRoomFor(200000)); // the last medium stays
}

TEST_F(BurnerWaitTest, BurnerRefusesWhatDoesNotFit)
{
    burner.setMedia(disc(100000));
    // 200000 file bytes plus the session overhead exceed the 100000 free bytes, so the fake
    // refuses before any job runs.
    EXPECT_FALSE(burner.startBurn(request(200000)));
    EXPECT_TRUE(burner.status().error.contains(QStringLiteral("not enough room")));
    // The refusal leaves a finished, failed status, so the wait ends as Failed at once.
    EXPECT_EQ(wait(clock), BurnerWaitResult::Failed);

    // Burns use up the room and leave the disc appendable (or closed when finalized).
    burner.setMedia(disc(1 << 20));
    ASSERT_TRUE(burner.startBurn(request(300000)));
    ASSERT_EQ(wait(clock), BurnerWaitResult::Succeeded);
    const DiscMedia after = burner.media();
    EXPECT_EQ(after.status, DiscStatus::Appendable);
    // Free room shrinks by more than the file alone, because the fake also charges a session
    // overhead and rounds the file up to whole blocks.
    EXPECT_LT(after.freeBytes, (1 << 20) - 300000);
    BurnRequest last = request(300000);
    last.finalize = true;
    ASSERT_TRUE(burner.startBurn(last));
    ASSERT_EQ(wait(clock), BurnerWaitResult::Succeeded);
    EXPECT_EQ(burner.media().status, DiscStatus::Closed);
    // Once the disc is closed, even a 10-byte burn must be refused.
    EXPECT_FALSE(burner.startBurn(request(10)));
}

TEST_F(BurnerWaitTest, TestBurnNeedsAMediumThatSimulates)
{
    burner.setMedia(disc(1 << 20, DiscStatus::Blank, false));
    EXPECT_FALSE(burner.media().canSimulate);
    BurnRequest test = request();
    test.testMode = true;
    EXPECT_FALSE(burner.startBurn(test));
    EXPECT_TRUE(burner.status().error.contains(QStringLiteral("simulate")));

    burner.setMedia(disc(1 << 20));
    ASSERT_TRUE(burner.startBurn(test));
    EXPECT_EQ(wait(clock), BurnerWaitResult::Succeeded);
    // The fake copies testMode into the status when the burn starts, so even the first status seen
    // carries the testing-stage suffix.
    EXPECT_TRUE(seen.constFirst().progressText().endsWith(QStringLiteral(" (Testing Stage)")));
    EXPECT_EQ(burner.media().status, DiscStatus::Blank); // a test burn changes nothing
    // The fake records each request before its checks, so the refused test burn counts too and two
    // requests are expected.
    ASSERT_EQ(burner.burnRequests().size(), 2);
    EXPECT_TRUE(burner.burnRequests().constLast().testMode);
}

TEST_F(BurnerWaitTest, RefusedBurnAndNoJobEndAtOnce)
{
    // With no job started the status is not running, so the wait must return Failed without the
    // clock counting a single wait.
    EXPECT_EQ(wait(clock), BurnerWaitResult::Failed); // nothing started
    EXPECT_EQ(clock.waits(), 0);

    FakeDiscBurner::BurnPlan refused;
    refused.accepted = false;
    burner.queueBurn(refused);
    EXPECT_FALSE(burner.startBurn(request()));
    EXPECT_EQ(wait(clock), BurnerWaitResult::Failed);
    EXPECT_EQ(clock.waits(), 0);

    FakeDiscBurner noDisc;
    ASSERT_TRUE(noDisc.selectWriter(QStringLiteral("/dev/sr0")));
    // A default DiscMedia is not usable, so the burn is refused. /dev/sr9 is neither a listed
    // writer nor a stdio address, so selecting it fails.
    noDisc.setMedia(DiscMedia{});
    EXPECT_FALSE(noDisc.media().usable());
    EXPECT_FALSE(noDisc.startBurn(request()));
    EXPECT_FALSE(noDisc.selectWriter(QStringLiteral("/dev/sr9")));
}
