/*
 * Tests the engine's wait for an answer to a destination question without real sleeping. A
 * stepping clock counts each one-second round and calls a hook during it, and from that hook the
 * tests raise the timer endpoint's signals or send messages through the message endpoints.
 * pBeginDestinationWait must come before pWaitForDestinationAnswer, because beginning a wait drops
 * any answer that came earlier. A last test checks how two 32-bit halves join into one size.
 */
#include "engine/cQuorinBackup.h"
#include "engine/tests/EngineTestAccess.h"

#include "testsupport/MainWindowStub.h"

#include "ipc/IpcEndpoints.h"
#include "ipc/IpcMessage.h"
#include "testsupport/SteppingClock.h"
#include "testsupport/TempTree.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::engine;

namespace {

// Counts the 1-second rounds instead of sleeping them; each round lets events run briefly.
std::shared_ptr<test::SteppingClock> roundClock()
{
    // The clock starts at the current time and records every wait, so a test can read back both
    // how many rounds ran and their summed length, 1000 ms per round.
    return std::make_shared<test::SteppingClock>(QDateTime::currentDateTime(), 0.015);
}

enum class Answer { Cancel, Retry, Stop };

// One scenario: the round in which the hook raises which answer, and what the wait must end with.
struct WaitCase
{
    int answerAtRound; // 0: never
    Answer answer;
    int expectedRounds;
    bool expectedRetry;
};

} // namespace

TEST(DestinationWaitTest, AnswerOrStopEndsTheWaitAndSilenceCountsAsCancel)
{
    test::TempTree tree;
    auto clock = roundClock();
    // Only the clock is given; the run's other four setup parts stay at their defaults.
    cQuorinBackup run({clock, {}, {}, {}, {}});

    const WaitCase cases[] = {
        {3, Answer::Retry, 3, true},
        {1, Answer::Cancel, 1, false},
        {20, Answer::Retry, 20, true},
        {0, Answer::Cancel, 20, false},
        // Stop ends the wait within the round it came in, and no retry follows.
        {2, Answer::Stop, 2, false},
    };
    for (const WaitCase &c : cases) {
        // One run and one clock serve every case. The counted waits and the abort flag are reset
        // before each case, or the rounds and the Stop of earlier cases would carry over.
        clock->forgetWaits();
        run.setAbort(false);
        clock->onWait = [&](int round, std::chrono::milliseconds) {
            // The hook gets each round's number. A Retry raised in round 3 ends the wait after
            // exactly 3 rounds, 3000 ms in all; the silent case (round 0 never comes) runs the
            // full 20 rounds.
            if (round != c.answerAtRound)
                return;
            frmTimer &endpoint = EngineTestAccess::timer(run);
            switch (c.answer) {
            case Answer::Retry:
                emit endpoint.BackupRetry();
                break;
            case Answer::Cancel:
                emit endpoint.BackupCancel();
                break;
            case Answer::Stop:
                emit endpoint.AbortBackup();
                break;
            }
        };
        // Beginning marks the run as waiting, so waitingForAnswer must be true before the wait
        // itself runs.
        run.pBeginDestinationWait();
        EXPECT_TRUE(EngineTestAccess::waitingForAnswer(run));
        run.pWaitForDestinationAnswer();
        EXPECT_EQ(clock->waits(), c.expectedRounds) << c.answerAtRound;
        EXPECT_EQ(clock->waited(), std::chrono::milliseconds(1000) * c.expectedRounds);
        EXPECT_EQ(EngineTestAccess::retryAnswer(run), c.expectedRetry) << c.answerAtRound;
        EXPECT_EQ(run.Abort(), c.answer == Answer::Stop) << c.answerAtRound;
    }
    // The Stop case left the abort set; it is cleared so the check of a late answer starts from a
    // run that is not stopping.
    run.setAbort(false);

    // A late answer is kept until the next wait begins.
    clock->onWait = nullptr;
    // With no hook, the retry arrives outside any wait and is still recorded, until
    // pBeginDestinationWait drops it.
    emit EngineTestAccess::timer(run).BackupRetry();
    EXPECT_TRUE(EngineTestAccess::retryAnswer(run));
    run.pBeginDestinationWait();
    EXPECT_FALSE(EngineTestAccess::retryAnswer(run));
}

TEST(DestinationWaitTest, OnlyTheMainWindowsWholeWordsAnswer)
{
    test::TempTree tree;
    auto clock = roundClock();
    cQuorinBackup run({clock, {}, {}, {}, {}});
    test::MainWindowStub mainWindow;
    // An endpoint under the scheduler's name that addresses the engine with the right word; the
    // run must ignore it.
    InterProc impostor(IpcEndpoints::Scheduler);

    // Round 1 comes from the wrong sender and round 2 has text after the word, so only round 5 may
    // end the wait: at least 5 rounds, and fewer than the 20 of a silent wait.
    clock->onWait = [&](int round, std::chrono::milliseconds) {
        if (round == 1) {
            impostor.setMessageText(IpcWords::ProbRetry);
            impostor.setTargetName(IpcEndpoints::Engine);
            impostor.Send();
        } else if (round == 2) {
            mainWindow.sendToEngine(IpcWords::ProbRetry + QStringLiteral("|more"));
        } else if (round == 5) {
            mainWindow.sendToEngine(IpcWords::ProbRetry);
        }
    };
    run.pBeginDestinationWait();
    run.pWaitForDestinationAnswer();
    EXPECT_GE(clock->waits(), 5);
    EXPECT_LT(clock->waits(), 20);
    EXPECT_TRUE(EngineTestAccess::retryAnswer(run));
    EXPECT_FALSE(EngineTestAccess::waitingForAnswer(run));

    // "abortbackup" from the main window sets the abort request; from anybody else it does not.
    impostor.setMessageText(IpcWords::AbortBackup);
    impostor.Send();
    // Events run for a fixed 300 ms so that the impostor's abort is delivered before the check;
    // nothing signals that a message was ignored.
    QDeadlineTimer settle(300);
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(run.Abort());
    mainWindow.sendToEngine(IpcWords::AbortBackup);
    QDeadlineTimer deadline(3000);
    while (!run.Abort() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(run.Abort());
}

TEST(DestinationWaitTest, SizeHalvesJoinAsUnsigned)
{
    // Each half is read as unsigned 32 bits, high half first: (0, -1) gives 4294967295, (1, 0)
    // gives 2^32, and (-1, -1) gives 2^64 - 1, whose literal rounds to the same double as the
    // result.
    EXPECT_EQ(cQuorinBackup::pSizeToDouble(0, -1), 4294967295.0);
    EXPECT_EQ(cQuorinBackup::pSizeToDouble(1, 0), 4294967296.0);
    EXPECT_EQ(cQuorinBackup::pSizeToDouble(-1, -1), 18446744073709551615.0);
}
