#pragma once
// The event queue: what the events of the entries written on the writer's thread need, while
// the planning goes on, kept a few bytes an entry until the caller's thread tells them, in the
// order the entries were written.
//
// Contract: the writer's thread alone calls add, publish, hasUnpublished and close; the caller's
// thread alone calls tellPublished; hurry comes from either. The queue owns the packed events and
// the lock and wake-up between the two threads; it tells nothing itself: tellPublished hands each
// entry's events to the caller's function.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace quorin::zip {

class ZipEventQueue
{
public:
    // The events due for one entry, as bits.
    enum Event : int { Written = 1, Skipped = 2, Changed = 4, Unlisted = 8 };
    struct EntryEvents
    {
        std::size_t input = 0; // the entry's place in the inputs of the run
        QString renamed;       // the handler's name, when it gave another
        int events = 0;
        // Of a written entry.
        std::uint64_t size = 0;
        std::uint64_t compressedSize = 0;
        std::uint32_t crc = 0;
    };

    // Writer's thread. The entries come in the order of their inputs.
    void add(const EntryEvents &entry);
    // What was added goes to the caller now.
    void publish();
    // The planning is over: the caller waits for nothing else, so entries go to it a few at a
    // time rather than a large block at once.
    void hurry() { m_hurried = true; }
    bool hasUnpublished() const { return !m_open.bytes.isEmpty(); }
    // Nothing more comes: what is left goes to the caller, which then stops waiting.
    void close();

    // Caller's thread: waits up to `wait` for what was published (or for the close), then hands
    // the events of each entry taken to tell, in order, as long as tell returns true. True once
    // the queue is closed and all it held was taken.
    bool tellPublished(std::chrono::milliseconds wait,
                       const std::function<bool(const EntryEvents &)> &tell);

private:
    struct Block
    {
        QByteArray bytes;
        std::vector<QString> names; // the few renamed ones
    };

    // The writer's.
    Block m_open; // being filled
    std::size_t m_sincePublished = 0;
    std::size_t m_lastAdded = 0; // the input of the entry added last
    std::atomic<bool> m_hurried{false};

    // The caller's.
    std::size_t m_lastTold = 0;

    // Between the two.
    std::mutex m_lock;
    std::condition_variable m_published;
    std::vector<Block> m_ready;
    bool m_closed = false;
    bool m_waiting = false;
};

} // namespace quorin::zip
