// The writer thread on its own: entries handed over in batches are written there in order and
// come back to the caller's thread; the planning waits while too many wait for the writer; a
// writer that fails or throws ends the hand-over and tells how.

#include "zip/ZipWriterEntry.h"
#include "zip/ZipWriterThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace quorin::zip {
namespace {

// Each entry's sourcePath is its decimal index, so order can be checked by comparing path lists;
// batch(30, 1) yields a single entry "30".
ZipWriterThread::Entries batch(int from, int count)
{
    ZipWriterThread::Entries entries;
    for (int i = from; i < from + count; ++i) {
        entries.push_back(std::make_unique<ZipWriterEntry>());
        entries.back()->sourcePath = QString::number(i);
    }
    return entries;
}

// Writes by noting each entry's path, in the order written.
struct NotingWriter
{
    ZipWriterThread &thread;
    QStringList written;
    std::function<void()> beforeEach;

    // Takes whatever takePlanned hands over in a single call, then for each entry runs beforeEach,
    // notes the path and hands the entry back with written(); it always reports Success.
    ZipResult writeHanded()
    {
        ZipWriterThread::Entries entries;
        thread.takePlanned(entries);
        for (auto &entry : entries) {
            if (beforeEach)
                beforeEach();
            written << entry->sourcePath;
            // After the move the local slot is empty; the entry lives on in the thread's written
            // pool that takeWritten draws from.
            thread.written(std::move(entry));
        }
        return ZipResult::Success;
    }
};

TEST(ZipWriterThread, EntriesGoOverInOrderAndComeBackToBeUsedAgain)
{
    std::atomic<bool> flag{false};
    const ZipStopToken stop(flag);
    ZipWriterThread thread(100'000, 50'000);
    NotingWriter writer{thread, {}, {}};
    std::atomic<bool> ended{false};
    thread.start([&] { return writer.writeHanded(); }, [&] { ended = true; });
    QStringList expected;
    // Ten batches of 100 give 1,000 entries, and expected grows alongside, "0" through "999".
    for (int b = 0; b < 10; ++b) {
        ZipWriterThread::Entries planned = batch(b * 100, 100);
        for (int i = b * 100; i < b * 100 + 100; ++i)
            expected << QString::number(i);
        // Only the tenth batch (b == 9) is flagged as the last; each successful hand-over leaves
        // planned empty.
        EXPECT_TRUE(thread.handOver(planned, b == 9, stop, [] {}));
        EXPECT_TRUE(planned.empty());
    }
    // The end callback must have run by the time stop returns, and the written list is only read
    // after it.
    thread.stop();
    EXPECT_TRUE(ended);
    EXPECT_EQ(writer.written, expected);
    EXPECT_EQ(thread.result(), ZipResult::Success);
    ZipWriterThread::Entries recycled;
    // After 1,000 entries came back, asking for 50 must yield exactly 50 to reuse.
    thread.takeWritten(recycled, 50);
    EXPECT_EQ(recycled.size(), 50u);
}

TEST(ZipWriterThread, ThePlanningWaitsWhileTooManyEntriesWaitForTheWriter)
{
    std::atomic<bool> flag{false};
    const ZipStopToken stop(flag);
    // With these small limits, 30 planned entries are more than may wait, so handOver has to call
    // its wait callback.
    ZipWriterThread thread(10, 5);
    // The writer writes nothing until the planning has waited once.
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
    // Blocks the writer before its first entry until the planning's wait callback opens the gate;
    // if handOver never waited, the test would hang.
    NotingWriter writer{thread, {}, [&] {
                            std::unique_lock held(lock);
                            opened.wait(held, [&] { return open; });
                        }};
    std::atomic<int> writtenCount{0};
    thread.start(
        [&] {
            const ZipResult result = writer.writeHanded();
            writtenCount = static_cast<int>(writer.written.size());
            return result;
        },
        [] {});
    int waits = 0;
    ZipWriterThread::Entries planned = batch(0, 30);
    EXPECT_TRUE(thread.handOver(planned, false, stop, [&] {
        ++waits;
        std::lock_guard held(lock);
        open = true;
        opened.notify_all();
    }));
    EXPECT_GE(waits, 1);
    ZipWriterThread::Entries last = batch(30, 1);
    // The final batch is flagged as the last, and all 31 entries must then be written.
    EXPECT_TRUE(thread.handOver(last, true, stop, [] {}));
    thread.stop();
    EXPECT_EQ(writer.written.size(), 31);
}

TEST(ZipWriterThread, AWriterThatFailsOrThrowsEndsTheWritingAndTellsHow)
{
    struct Case
    {
        const char *name;
        bool throws;
    };
    // The same run is done with a writer that returns DiskFull and one that throws.
    for (const Case c : {Case{"fails", false}, Case{"throws", true}}) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> flag{false};
        const ZipStopToken stop(flag);
        ZipWriterThread thread(100, 50);
        std::atomic<int> calls{0};
        std::atomic<bool> ended{false};
        thread.start(
            [&]() -> ZipResult {
                ++calls;
                if (c.throws)
                    throw std::runtime_error("no room");
                return ZipResult::DiskFull;
            },
            [&] { ended = true; });
        ZipWriterThread::Entries planned = batch(0, 5);
        // The return value is not checked here; it depends on when the writer fails.
        thread.handOver(planned, false, stop, [] {});
        thread.stop();
        EXPECT_TRUE(ended);
        // The writer function is called only once, even though entries were handed over.
        EXPECT_EQ(calls.load(), 1);
        // A thrown exception is reported as WriteError and kept in failure(); a returned result is
        // passed on as it is, with no failure stored.
        EXPECT_EQ(thread.result(), c.throws ? ZipResult::WriteError : ZipResult::DiskFull);
        EXPECT_EQ(static_cast<bool>(thread.failure()), c.throws);
        // Nothing more is written once the writer stopped.
        ZipWriterThread::Entries more = batch(5, 5);
        EXPECT_FALSE(thread.handOver(more, true, stop, [] {}));
    }
}

} // namespace
} // namespace quorin::zip
