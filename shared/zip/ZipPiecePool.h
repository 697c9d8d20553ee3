#pragma once
// The piece pool: the workers, the pieces in flight and the buffers of the large ones.
//
// Contract: one thread hands pieces out, waits for them and releases them, oldest first (the
// writer: the writer's thread while the planning goes on, the caller's otherwise), and the same
// or the planning's thread queues look batches and waits for them. The workers run the work's
// lookAhead and process outside the pool's lock; the work guards its own state of an entry with
// lock(). The pool owns the worker threads, the queue of work and its lock, the pieces (in
// flight and spare) and the buffers; close() ends the workers (the closing of their queue) and
// joins them before anything they use goes. Pieces go out within a budget of bytes.

#include "zip/ZipFormat.h"
#include "zip/ZipSourceFile.h"

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quorin::zip {

class ZipPieceCoder;
struct ZipWriterEntry; // the run's entry a piece belongs to; the pool never looks inside

struct ZipPiece
{
    ZipWriterEntry *entry = nullptr;
    int index = 0;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    bool last = false;
    std::int64_t cost = 0;

    // Results; read by the writer once done.
    QByteArray out;
    std::uint32_t crc = 0;
    std::uint64_t readBytes = 0;
    std::uint16_t method = format::MethodStore;
    bool failed = false;
    bool compressed = false; // first stage finished
    // Set under the pool's lock once the results are there; the writer may look without it.
    std::atomic<bool> done{false};

    void clear();
};

// Buffers of large pieces, all of one size (a piece and its slack), used again and again while
// large pieces are in flight: there are never more than those pieces and the workers reading
// them need at once, and the allocator's leftovers do not pile up. Taken and given back from
// any thread.
class ZipPieceBuffers
{
public:
    // Room a buffer has beyond the piece: deflate's worst case, stored blocks' headers, the
    // encryption header and authentication code.
    static constexpr std::int64_t Slack = 64 * 1024;

    explicit ZipPieceBuffers(std::int64_t pieceSize) : m_pieceSize(pieceSize) {}
    // A piece of this length is read and compressed into pooled buffers.
    bool pooled(std::uint64_t length) const
    {
        return static_cast<std::int64_t>(length) >= m_pieceSize / 4;
    }
    // An empty buffer with room for a piece and its slack.
    QByteArray take();
    // Kept for the next piece when it is one of the pool's (room enough, not shared); left
    // as it is otherwise.
    void giveBack(QByteArray &buffer);
    // Every buffer kept goes back to the system.
    void freeAll();
    std::size_t kept();

private:
    const std::int64_t m_pieceSize;
    std::mutex m_lock;
    std::vector<QByteArray> m_spare;
};

class ZipPiecePool
{
public:
    // What the workers do; the run's reading, compressing and encrypting in an archive.
    class Work
    {
    public:
        virtual ~Work() = default;
        // A batch of files looked at ahead of the planning.
        virtual void lookAhead(std::size_t batch) = 0;
        // Reads and compresses the piece with the worker's own coder, buffer of small input and
        // folder (the files a worker reads one after another share folders); sets it done
        // through the pool (finish, finishLocked).
        virtual void process(ZipPiece &piece, ZipPieceCoder &coder, QByteArray &smallInput,
                             ZipSourceFolder &folder) = 0;
    };

    // Pieces handed to the workers at once, and the most in flight (small files are one each).
    static constexpr std::size_t IssueBatch = 256;
    static constexpr std::size_t MaxInFlight = 4096;
    // A small file's compressed bytes up to this size keep their buffer with the released
    // piece while no large piece is in flight: the next small file is compressed into it, with
    // no allocation by a worker and no free by the writer (the threads share the heap, and its
    // lock is what small files wait for).
    static constexpr qsizetype KeptOutput = 1024;

    ZipPiecePool(Work &work, std::int64_t pieceSize, std::size_t lookSlots);
    ~ZipPiecePool();
    ZipPiecePool(const ZipPiecePool &) = delete;
    ZipPiecePool &operator=(const ZipPiecePool &) = delete;

    // threads workers, each with a coder of the level; nothing when they run already.
    void start(int threads, int level);
    // The workers' queue is closed: they end, and are joined. The pieces in flight go.
    void close();
    bool running() const { return !m_workers.empty(); }
    void setBudget(std::int64_t bytes) { m_budget = bytes; }

    ZipPieceBuffers &buffers() { return m_buffers; }
    bool pooled(std::uint64_t length) const { return m_buffers.pooled(length); }

    // ---- The thread that hands pieces out ----
    // Once pieces are in flight, more go out only when a batch fits.
    bool roomForBatch() const;
    // One more piece of this cost fits beside those in flight and the fresh ones (one always
    // fits when nothing is out).
    bool fits(std::int64_t cost, std::size_t fresh) const;
    // A piece to fill in, counted in flight from now on.
    std::unique_ptr<ZipPiece> newPiece(std::uint64_t length, std::int64_t cost);
    // The fresh pieces go to the workers; prepare(piece) runs for each under the lock first.
    void hand(std::vector<std::unique_ptr<ZipPiece>> &fresh, std::int64_t freshBytes,
              const std::function<void(ZipPiece &)> &prepare);
    bool inFlight() const { return !m_inFlight.empty(); }
    ZipPiece &oldest() { return *m_inFlight.front(); }
    // Waits for the piece at most `wait`; true once it is done.
    bool waitDone(ZipPiece &piece, std::chrono::milliseconds wait);
    // The oldest piece is done with: its buffer and the piece are kept for the next ones.
    void releaseOldest();

    // ---- The work, on a worker ----
    std::mutex &lock() { return m_lock; }
    bool closing() const { return m_closed; } // under lock()
    // The piece's results are there; called under lock(), which the first one gives up to wake
    // the writer when it waits for this piece.
    void finish(ZipPiece &piece, std::unique_lock<std::mutex> &held);
    void finishLocked(ZipPiece &piece);

    // ---- Look batches: kept in lookSlots slots, batch % lookSlots ----
    void queueLooks(std::size_t from, std::size_t to);
    // The batch is looked at by the caller when no worker has got to it yet: true then, and
    // the caller calls lookDone.
    bool claimLook(std::size_t batch);
    void lookDone(std::size_t batch);
    void waitLook(std::size_t batch);

private:
    enum class LookState : std::uint8_t { Queued, Busy, Done };
    void workerLoop(int level);

    Work &m_work;
    const std::int64_t m_pieceSize;
    ZipPieceBuffers m_buffers;
    std::vector<std::thread> m_workers;

    // The hander's.
    std::deque<std::unique_ptr<ZipPiece>> m_inFlight;
    std::vector<std::unique_ptr<ZipPiece>> m_sparePieces; // released, handed out again
    std::int64_t m_inFlightBytes = 0;
    std::int64_t m_budget = 0;
    std::size_t m_pooledInFlight = 0;  // large pieces handed out and not yet released
    std::size_t m_smallSinceLarge = 0; // small pieces released since the last large one

    // Shared with the workers, guarded by m_lock.
    std::mutex m_lock;
    std::condition_variable m_workReady;
    std::condition_variable m_pieceDone;
    std::condition_variable m_lookDone;
    std::deque<ZipPiece *> m_queue;
    std::deque<std::size_t> m_lookQueue;
    std::vector<LookState> m_lookState;
    bool m_lookAwaited = false;
    ZipPiece *m_awaited = nullptr; // the piece the writer waits for
    int m_idle = 0;                // workers waiting for work
    bool m_closed = false;
};

} // namespace quorin::zip
