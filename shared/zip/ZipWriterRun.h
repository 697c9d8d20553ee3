#pragma once
// One run of ZipWriter: plans the entries on the calling thread, lets a pool of workers
// read, compress and encrypt them in pieces, and writes the pieces in order. Where no
// entry can replace an earlier one, the workers start on the first entries planned and the
// pieces done are written, on a thread of its own, while the planning goes on; the events of
// those entries are told on the calling thread once it is over, in the order a run that plans
// everything first tells them.

#include "zip/ZipExclusions.h"
#include "zip/ZipRecords.h"
#include "zip/ZipResult.h"
#include "zip/ZipWriter.h"
#include "zip/ZipSink.h"
#include "zip/ZipWriterEvents.h"
#include "zip/ZipWriterSettings.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quorin::zip {

class ZipChunkCoder;
class ZipSourceFolder;

class ZipWriterRun
{
public:
    using Input = ZipWriterSource;

    ZipWriterRun(const ZipWriterSettings &settings, ZipWriterEvents &events,
                 std::atomic<bool> &abort, std::int64_t chunkSize);
    ~ZipWriterRun();
    ZipWriterRun(const ZipWriterRun &) = delete;
    ZipWriterRun &operator=(const ZipWriterRun &) = delete;

    ZipResult run(const std::vector<Input> &inputs);
    // The system's error number behind a WriteError or DiskFull of run(); 0 when none is known.
    int writeErrorNumber() const { return m_writeErrorNumber; }

private:
    struct Entry;
    struct Chunk;

    bool streamable(const std::vector<Input> &inputs) const;
    bool plan(const std::vector<Input> &inputs);
    ZipResult plannedAhead(const std::vector<Input> &inputs);
    bool planOne(const Input &input);
    void countAndSalt(Entry &entry);
    void planFolder(const Input &input, QSet<QByteArray> &folders);
    ZipResult openSink();
    ZipResult writeFolder(Entry &entry);
    void skip(const QString &path, SkipReason reason);
    std::unique_ptr<Entry> newEntry();
    void keepPlanned(std::unique_ptr<Entry> entry);
    ZipResult writeReady();
    void dropWritten();
    ZipResult writeEntry(Entry &entry);
    static QString entryNameOf(const Entry &entry);
    void entrySkipped(Entry &entry);
    void entryWarning(Entry &entry, ZipWarning code);
    void entryWritten(Entry &entry);
    struct Told;
    struct ToldBlock;
    void keepTold(const Entry &entry);
    void publishTold();
    bool tellBlock(const ToldBlock &block, const Input *&input);
    void tell(const Told &told);
    // The writer's thread, while the planning goes on.
    void startWriter();
    void stopWriter();
    void writerLoop();
    bool handOver(bool last);
    void takeHanded();
    void handBackSpent();
    void freeSpent();
    bool onCaller() const { return std::this_thread::get_id() == m_caller; }
    ZipResult writeEnd();
    void issueChunks();
    bool waitFor(Chunk &chunk);
    Chunk &nextChunk();
    void releaseChunk();
    void drainEntry(Entry &entry, int fromChunk);
    void pump(bool force);
    void progress(bool force);
    void startWorkers();
    void stopWorkers();
    void workerLoop(int level);
    void processChunk(Chunk &chunk, ZipChunkCoder &coder, QByteArray &smallInput,
                      ZipSourceFolder &folder);
    void sequentialStage(Chunk &chunk);
    void fillRandom(QByteArray &bytes);
    bool pooled(std::uint64_t length) const
    {
        return static_cast<std::int64_t>(length) >= m_chunkSize / 4;
    }
    QByteArray takeBuffer();
    void giveBack(QByteArray &buffer);

    const ZipWriterSettings &m_settings;
    ZipWriterEvents &m_events;
    std::atomic<bool> &m_abort;
    const std::int64_t m_chunkSize;
    QByteArray m_password;
    std::shared_ptr<ZipSourceOpener> m_opener;

    // Planning.
    ZipExclusions m_exclusions;
    QHash<QByteArray, std::size_t> m_byName; // where entries may replace earlier ones
    QSet<QByteArray> m_linkNames;
    QSet<QByteArray> m_folderNames;
    bool m_streaming = false; // entries written while later ones are planned
    bool m_deferring = false; // their events wait until the planning is over
    bool m_hasStub = false;

    // Looking ahead: the workers look at the files after the one being planned (exclusions,
    // lstat, a link's contents) a batch at a time, so that the planning finds each look done.
    struct Look;
    enum class LookState : std::uint8_t { Queued, Busy, Done };
    Look &lookAt(std::size_t index);
    void issueLooks(std::size_t upTo);
    void lookBatch(std::size_t batch);
    const std::vector<Input> *m_inputs = nullptr;
    std::vector<Look> m_looks;           // a few batches' worth, used again in turn
    std::vector<LookState> m_lookState;  // of each batch m_looks holds; guarded by m_lock
    std::deque<std::size_t> m_lookQueue; // batches for the workers; guarded by m_lock
    std::size_t m_lookIssued = 0;        // batches handed out so far
    std::size_t m_lookReady = 0;         // batches the planning has found done
    bool m_lookAwaited = false;          // guarded by m_lock
    std::condition_variable m_lookDone;

    std::thread::id m_caller; // events are only told on the thread that called run()
    bool m_progressHeld = false;
    // The entries written so far and those to write; the writer's own while it runs.
    std::vector<std::unique_ptr<Entry>> m_entries;
    std::size_t m_written = 0; // entries written (or passed over) so far
    // What the events of the entries written while the planning goes on need, in order:
    // packed a few bytes an entry (keepTold) by the writer, unpacked when told (tellBlock).
    struct Told
    {
        const ZipWriterSource *input = nullptr;
        QString renamed; // the handler's name, when it gave another
        std::uint64_t size = 0;
        std::uint64_t compressedSize = 0;
        std::uint32_t crc = 0;
        int later = 0;
    };
    struct ToldBlock
    {
        QByteArray bytes;
        std::vector<QString> names; // the few renamed ones
    };
    ToldBlock m_toldOpen; // the writer's block being filled
    std::size_t m_sincePublished = 0;
    const ZipWriterSource *m_lastTold = nullptr;

    // Between the planning and the writer's thread, guarded by m_handLock: entries handed over
    // in batches, and the blocks of packed events back once they are written.
    std::thread m_writer;
    std::mutex m_handLock;
    std::condition_variable m_handReady;           // wakes the writer
    std::condition_variable m_callerWake;          // wakes the planning: room, events or the end
    std::vector<std::unique_ptr<Entry>> m_planned; // planned, not yet handed over (caller's)
    std::vector<std::unique_ptr<Entry>> m_handed;
    std::atomic<std::size_t> m_handedCount{0};
    std::atomic<std::size_t> m_unwritten{0}; // handed over and not yet written
    std::atomic<bool> m_callerWaiting{false};
    std::atomic<bool> m_planOver{false};
    std::atomic<bool> m_quit{false}; // the run is left: the writer stops where it is
    bool m_planDone = false;
    bool m_writerDone = false;
    ZipResult m_writerResult = ZipResult::Success;
    std::exception_ptr m_writerFailure;
    std::vector<ToldBlock> m_toldReady;
    std::vector<std::unique_ptr<Entry>> m_spent; // the writer's, written
    std::vector<std::vector<std::unique_ptr<Entry>>> m_spentReady;
    std::vector<std::unique_ptr<Entry>> m_recycled; // the caller's, written and back

    ZipCentralDirectory m_central;
    QByteArray m_header; // the local header being written
    std::unique_ptr<ZipSink> m_sink;
    int m_writeErrorNumber = 0;
    std::uint64_t m_filesTotal = 0;
    std::uint64_t m_bytesTotal = 0;
    std::atomic<std::uint64_t> m_filesDone{0};
    std::atomic<std::uint64_t> m_bytesDone{0};
    std::atomic<bool> m_skipped{false};
    QElapsedTimer m_pumpTimer;
    QElapsedTimer m_progressTimer;

    // Issuing: the next piece to hand to the workers.
    std::size_t m_issueEntry = 0;
    int m_issueChunk = 0;
    std::deque<std::unique_ptr<Chunk>> m_inFlight;
    std::vector<std::unique_ptr<Chunk>>
        m_spareChunks; // released, issued again: no allocation a file
    std::int64_t m_inFlightBytes = 0;
    std::int64_t m_budget = 0;

    // Shared with the workers.
    std::mutex m_lock;
    std::condition_variable m_workReady;
    std::condition_variable m_chunkDone;
    std::deque<Chunk *> m_queue;
    Chunk *m_awaited = nullptr; // the piece the writer waits for
    int m_idle = 0;             // workers waiting for work
    bool m_stop = false;
    std::vector<std::thread> m_workers;

    // Buffers of large pieces, all of one size, used again and again while large pieces are
    // in flight: there are never more than those pieces and the workers reading them need at
    // once, and the allocator's leftovers do not pile up. Freed once many small pieces in a
    // row were written and no large one is left in flight.
    std::size_t m_pooledInFlight = 0;  // large pieces issued and not yet released
    std::size_t m_smallSinceLarge = 0; // small pieces released since the last large one
    std::mutex m_spareLock;
    std::vector<QByteArray> m_spare;
};

} // namespace quorin::zip
