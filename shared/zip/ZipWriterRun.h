#pragma once
// One run of ZipWriter, the conductor of its stages: the planner plans the entries on the
// calling thread, the piece pool's workers read, compress and encrypt them in pieces
// (ZipPieceWork), and the pieces are written in order through the entry writer. Where no entry
// can replace an earlier one, the workers start on the first entries planned and the pieces
// done are written on the writer thread while the planning goes on; the events of those entries
// wait in the event queue and are told on the calling thread once it is over, in the order a
// run that plans everything first tells them. One stop token stops every stage. Every way out
// of run() (and the destructor, when a handler throws) joins the stages' threads before the
// sink is discarded; run() returns Success only once the end records are written.

#include "zip/ZipEventQueue.h"
#include "zip/ZipPiecePool.h"
#include "zip/ZipPieceWork.h"
#include "zip/ZipPlanner.h"
#include "zip/ZipRecords.h"
#include "zip/ZipResult.h"
#include "zip/ZipWriter.h"
#include "zip/ZipSink.h"
#include "zip/ZipStopToken.h"
#include "zip/ZipWriterEvents.h"
#include "zip/ZipWriterSettings.h"
#include "zip/ZipWriterThread.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace quorin::zip {

class ZipPieceCoder;
class ZipEntryWriter;

class ZipWriterRun
{
public:
    using Input = ZipWriterSource;

    ZipWriterRun(const ZipWriterSettings &settings, ZipWriterEvents &events,
                 std::atomic<bool> &abort, std::int64_t pieceSize);
    ~ZipWriterRun();
    ZipWriterRun(const ZipWriterRun &) = delete;
    ZipWriterRun &operator=(const ZipWriterRun &) = delete;

    ZipResult run(const std::vector<Input> &inputs);
    // The system's error number behind a WriteError or DiskFull of run(); 0 when none is known.
    int writeErrorNumber() const { return m_writeErrorNumber; }

private:
    using Entry = ZipWriterEntry;
    using Piece = ZipPiece;

    bool plan(const std::vector<Input> &inputs);
    ZipResult plannedAhead(const std::vector<Input> &inputs);
    ZipResult openSink();
    ZipResult writeFolder(Entry &entry);
    // The input's place in the list given to run(), which every event about a file carries.
    std::size_t indexOf(const Input &input) const
    {
        return static_cast<std::size_t>(&input - m_inputs->data());
    }
    ZipResult writeReady();
    void dropWritten();
    ZipResult writeEntry(Entry &entry);
    static QString entryNameOf(const Entry &entry);
    void entrySkipped(Entry &entry);
    void entryWarning(Entry &entry, ZipWarning code);
    void entryWritten(Entry &entry);
    void tell(const ZipEventQueue::EntryEvents &told);
    // The writer's thread, while the planning goes on.
    void startWriter();
    void stopWriter();
    bool handOver(bool last);
    void takePlanned();
    void takeBackWritten();
    bool onCaller() const { return std::this_thread::get_id() == m_caller; }
    ZipResult writeEnd();
    void issuePieces();
    bool waitFor(Piece &piece);
    Piece &nextPiece();
    void releasePiece();
    void drainEntry(Entry &entry, int fromPiece);
    void tellIdle(bool force);
    void progress(bool force);
    void startWorkers();
    void stopWorkers();
    // The writer thread and the workers, joined.
    void stopStages();

    const ZipWriterSettings &m_settings;
    ZipWriterEvents &m_events;
    ZipStopToken m_stop; // ZipWriter::abort(), or the run left early
    const std::int64_t m_pieceSize;
    std::shared_ptr<ZipSourceOpener> m_opener;

    // The inputs, and how the run goes.
    const std::vector<Input> *m_inputs = nullptr;
    bool m_streaming = false; // entries written while later ones are planned
    bool m_deferring = false; // their events wait until the planning is over
    bool m_hasStub = false;

    std::thread::id m_caller; // events are only told on the thread that called run()
    bool m_progressHeld = false;
    // The entries written so far and those to write; the writer's own while it runs.
    std::vector<std::unique_ptr<Entry>> m_entries;
    std::size_t m_written = 0; // entries written (or passed over) so far
    // The events of the entries written while the planning goes on, told once it is over.
    ZipEventQueue m_eventQueue;

    // The writer's thread, while the planning goes on, and the entries planned and not yet
    // handed over to it (the caller's).
    ZipWriterThread m_writerThread;
    std::vector<std::unique_ptr<Entry>> m_planned;

    std::unique_ptr<ZipSink> m_sink;
    std::unique_ptr<ZipEntryWriter> m_entryWriter; // writes into m_sink
    int m_writeErrorNumber = 0;
    std::atomic<std::uint64_t> m_filesDone{0};
    std::atomic<std::uint64_t> m_bytesDone{0};
    std::atomic<bool> m_skipped{false};
    QElapsedTimer m_idleTimer;
    QElapsedTimer m_progressTimer;

    // Issuing: the next piece to hand to the workers.
    std::size_t m_issueEntry = 0;
    int m_issuePiece = 0;

    // What goes into the archive, and how. Before the pool: the workers look ahead for it.
    ZipPlanner m_planner;
    // What the workers do with a look batch or a piece.
    ZipPieceWork m_work;
    // The workers, the pieces in flight and their buffers. Last: its workers are joined before
    // anything they use goes.
    ZipPiecePool m_pool;
};

} // namespace quorin::zip
