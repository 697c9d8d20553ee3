#pragma once
// The writer thread: while the planning goes on, the entries planned are handed over to it in
// batches and written there, in order, and the entries written come back to the caller's thread
// to be freed or planned again (the threads share the heap: the planning frees what it made).
//
// Contract: the caller's thread calls start, handOver, takeWritten and stop; the writer's
// thread (the function given to start) calls takePlanned and written. The stage owns the thread,
// the entries between the two threads and the lock and wake-ups of the hand-over. stop() joins
// the thread, and so does the destructor: the run stops it before the sink or the workers go.

#include "zip/ZipResult.h"
#include "zip/ZipStopToken.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quorin::zip {

struct ZipWriterEntry;

class ZipWriterThread
{
public:
    using Entries = std::vector<std::unique_ptr<ZipWriterEntry>>;

    // At most `ahead` entries wait for the writer; a planning that waits for room goes on once
    // no more than `resume` do.
    ZipWriterThread(std::size_t ahead, std::size_t resume);
    ~ZipWriterThread();
    ZipWriterThread(const ZipWriterThread &) = delete;
    ZipWriterThread &operator=(const ZipWriterThread &) = delete;

    // ---- The caller's thread ----
    // writeHanded runs on the writer's thread each time entries were handed over, until it
    // fails or the last batch is written; atEnd runs there once it is over.
    void start(std::function<ZipResult()> writeHanded, std::function<void()> atEnd);
    bool started() const { return m_thread.joinable(); }
    // Hands the entries planned over (planned is left empty); `last` ends the planning. Waits
    // while too many entries wait for the writer, running whileWaiting now and then; the stop
    // token ends the wait. False when the writer stopped at an error: nothing more is written.
    bool handOver(Entries &planned, bool last, const ZipStopToken &stop,
                  const std::function<void()> &whileWaiting);
    // Entries written: up to keep of them go to recycled, the others are freed here.
    void takeWritten(Entries &recycled, std::size_t keep);
    // The planning is over (when handOver did not say so): the writer writes what it has, and
    // is joined.
    void stop();
    // Once stopped: how the writing ended, and what a write threw.
    ZipResult result() const { return m_result; }
    std::exception_ptr failure() const { return m_failure; }

    // ---- The writer's thread ----
    bool hasPlanned() const { return m_plannedCount.load() != 0; }
    // The entries handed over since the last call go to the end of into; false when none.
    bool takePlanned(Entries &into);
    // The entry is written: it goes back to the caller's thread in batches.
    void written(std::unique_ptr<ZipWriterEntry> entry);

    // Either thread: the planning is over.
    bool planOver() const { return m_planOver.load(); }

private:
    void loop(const std::function<ZipResult()> &writeHanded, const std::function<void()> &atEnd);
    void handBackWritten();

    const std::size_t m_ahead;
    const std::size_t m_resume;
    std::thread m_thread;

    std::mutex m_lock;
    std::condition_variable m_handReady;  // wakes the writer
    std::condition_variable m_callerWake; // wakes the planning: room, or the writer's end
    Entries m_handed;
    std::vector<Entries> m_writtenReady;
    bool m_planDone = false;
    bool m_writerDone = false;
    std::atomic<std::size_t> m_plannedCount{0};
    std::atomic<std::size_t> m_unwritten{0}; // handed over and not yet written
    std::atomic<bool> m_callerWaiting{false};
    std::atomic<bool> m_planOver{false};

    Entries m_written; // the writer's, not yet handed back
    ZipResult m_result = ZipResult::Success;
    std::exception_ptr m_failure;
};

} // namespace quorin::zip
