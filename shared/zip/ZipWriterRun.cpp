#include "zip/ZipWriterRun.h"

#include "core/NativeName.h"
#include "zip/ZipEntryWriter.h"
#include "zip/ZipFormat.h"
#include "zip/ZipWriterEntry.h"

#include <QFile>

#include <zlib.h>

#include <algorithm>
#include <cmath>

#include <sys/stat.h>

namespace quorin::zip {

using namespace format;

namespace {

// What fileStatus tells of an entry in the archive.
ZipFileStatus statusOf(std::size_t input, const QString &entryName, const QString &sourcePath,
                       std::uint64_t size, std::uint64_t compressedSize, std::uint32_t crc)
{
    ZipFileStatus status;
    status.input = input;
    status.entryName = entryName;
    status.sourcePath = sourcePath;
    status.size = size;
    status.compressedSize = compressedSize;
    status.crc = crc;
    if (size > 0 && compressedSize < size)
        status.ratio = static_cast<int>(
            std::lround(100.0 * (1.0 - static_cast<double>(compressedSize) / size)));
    return status;
}

// Files planned between two looks at the pieces done while the planning goes on.
constexpr std::size_t PlanBatch = 256;
// Entries planned and not yet written, at most, while the planning goes on: beyond that the
// planning waits for the writer (every Entry holds its record and its worker state). A
// thousand small files ahead keep every worker busy and hold little memory.
constexpr std::size_t PlanAhead = 1024;
// Entries written kept to be planned again, at most.
constexpr std::size_t Reusable = 2 * PlanBatch;

std::uint16_t deflateFlags(int level)
{
    if (level >= 8)
        return FlagDeflateMaximum;
    if (level == 2)
        return FlagDeflateFast;
    if (level == 1)
        return FlagDeflateSuperFast;
    return 0;
}

} // namespace

ZipWriterRun::ZipWriterRun(const ZipWriterSettings &settings, ZipWriterEvents &events,
                           std::atomic<bool> &abort, std::int64_t pieceSize)
    : m_settings(settings), m_events(events), m_stop(abort), m_pieceSize(pieceSize),
      m_opener(settings.sourceOpener ? settings.sourceOpener
                                     : std::make_shared<PosixSourceOpener>()),
      m_writerThread(PlanAhead, PlanAhead - PlanBatch),
      m_planner(settings, events, *m_opener, m_pool, pieceSize, m_skipped),
      m_work(settings, *m_opener, m_pool, m_stop, m_planner),
      m_pool(m_work, pieceSize, ZipPlanner::LookAhead)
{}

ZipWriterRun::~ZipWriterRun()
{
    m_stop.stop(); // the run is left: every stage stops where it is
    stopStages();
    if (m_sink)
        m_sink->discard();
}

void ZipWriterRun::tellIdle(bool force)
{
    if (!onCaller())
        return;
    if (force || !m_idleTimer.isValid() || m_idleTimer.elapsed() >= 20) {
        m_events.idle();
        m_idleTimer.start();
    }
}

void ZipWriterRun::progress(bool force)
{
    if (!onCaller() || m_progressHeld)
        return; // told once the planning is over, and only on the caller's thread
    if (!force && m_progressTimer.isValid() && m_progressTimer.elapsed() < 50)
        return;
    m_progressTimer.start();
    ZipGlobalStatus status;
    status.filesProcessed = m_filesDone;
    status.filesTotal = m_planner.filesTotal();
    status.bytesProcessed = m_bytesDone;
    status.bytesTotal = m_planner.bytesTotal();
    m_events.globalStatus(status);
}

bool ZipWriterRun::plan(const std::vector<Input> &inputs)
{
    for (const Input &input : inputs) {
        if (m_stop.stopped())
            return false;
        tellIdle(false);
        m_planner.planOne(input, m_entries);
    }
    m_planner.settle(m_entries);
    return true;
}

ZipResult ZipWriterRun::writeFolder(Entry &entry)
{
    return m_entryWriter->writeFolder(entry.record);
}

ZipResult ZipWriterRun::openSink()
{
    QByteArray stub;
    if (!m_settings.stubPath.isEmpty()) {
        QFile file(m_settings.stubPath);
        if (!file.open(QIODevice::ReadOnly))
            return ZipResult::ReadError;
        stub = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return ZipResult::ReadError;
    }
    m_hasStub = !stub.isEmpty();

    ZipSink::Options options;
    options.archivePath = m_settings.archivePath;
    options.factory = m_settings.outputFactory;
    options.freeSpace = m_settings.freeSpace;
    options.partSize = m_settings.partSize;
    options.splitMarker = stub.isEmpty();
    if (m_settings.partSize > 0)
        options.mode = ZipSink::Mode::Split;
    else if (m_settings.spanned)
        options.mode = ZipSink::Mode::Spanned;
    options.insertDisk = [this](int disk) {
        const bool inserted = m_events.insertDisk(disk);
        return inserted && !m_stop.stopped();
    };
    m_sink = std::make_unique<ZipSink>(options);
    m_entryWriter = std::make_unique<ZipEntryWriter>(*m_sink);

    ZipResult result = m_sink->open();
    if (result == ZipResult::Success && !stub.isEmpty())
        result = m_sink->write(stub);
    if (result == ZipResult::Success) {
        const int threads =
            m_settings.threads > 0
                ? m_settings.threads
                : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
        // Pieces read, compressed or waiting to be written: one and a quarter per thread keep
        // every thread busy while the writer waits for the oldest, and bound the memory (a
        // large piece holds a buffer of a whole piece until it is written).
        m_pool.setBudget(std::max<std::int64_t>(
            4 * m_pieceSize, static_cast<std::int64_t>(threads) * 5 * m_pieceSize / 4));
        startWorkers();
    }
    return result;
}

ZipResult ZipWriterRun::plannedAhead(const std::vector<Input> &inputs)
{
    // The entries planned so far go to the workers, and those done go into the archive on the
    // writer's thread, while the planning goes on: their events wait until it is over, and are
    // then told here in the order they came, so that every event comes in the same order as
    // when all is planned first.
    m_deferring = true;
    m_progressHeld = true;
    ZipResult early = ZipResult::Success;
    bool opened = false;
    std::size_t sincePlanned = 0;
    for (const Input &input : inputs) {
        if (m_stop.stopped())
            break;
        tellIdle(false);
        m_planner.planOne(input, m_planned);
        if (++sincePlanned < PlanBatch && &input != &inputs.back())
            continue;
        sincePlanned = 0;
        if (early != ZipResult::Success) {
            m_planned.clear(); // never written
            continue;
        }
        if (m_planner.filesTotal() == 0)
            continue;
        if (!opened) {
            opened = true;
            if ((early = openSink()) != ZipResult::Success) {
                m_planned.clear();
                continue;
            }
            startWriter();
        }
        handOver(&input == &inputs.back());
    }
    if (m_stop.stopped()) {
        stopWriter();
        return ZipResult::Aborted;
    }
    if (m_planner.filesTotal() == 0)
        return ZipResult::NothingToDo;
    m_progressHeld = false;
    progress(true);
    if (early != ZipResult::Success)
        return early; // the archive could not be opened: nothing was written

    // The events of the entries written, as the writer hands them back.
    // A handler that stops the run stops the telling: nothing more is told, as when writing.
    const auto tellEntry = [this](const ZipEventQueue::EntryEvents &entry) {
        tell(entry);
        return !m_stop.stopped();
    };
    for (bool over = false; !over && !m_stop.stopped();) {
        over = m_eventQueue.tellPublished(std::chrono::milliseconds(20), tellEntry);
        takeBackWritten();
        tellIdle(false);
    }
    stopWriter();
    if (m_writerThread.failure())
        std::rethrow_exception(m_writerThread.failure());
    if (m_stop.stopped())
        return ZipResult::Aborted;
    return m_writerThread.result();
}

void ZipWriterRun::startWriter()
{
    m_writerThread.start(
        [this] {
            takePlanned();
            const ZipResult result = writeReady();
            return result == ZipResult::Success && m_stop.stopped() ? ZipResult::Aborted : result;
        },
        [this] {
            m_eventQueue.close();
        }); // what is left goes to the caller, which then waits no more
}

void ZipWriterRun::stopWriter()
{
    if (!m_writerThread.started())
        return;
    m_eventQueue.hurry();
    m_writerThread.stop();
}

bool ZipWriterRun::handOver(bool last)
{
    takeBackWritten();
    if (last)
        m_eventQueue.hurry();
    return m_writerThread.handOver(m_planned, last, m_stop, [this] {
        takeBackWritten();
        tellIdle(false);
    });
}

void ZipWriterRun::takeBackWritten()
{
    m_writerThread.takeWritten(m_planner.reusable(), Reusable);
}

void ZipWriterRun::takePlanned()
{
    if (!m_writerThread.hasPlanned())
        return;
    dropWritten();
    m_writerThread.takePlanned(m_entries);
}

ZipResult ZipWriterRun::run(const std::vector<Input> &inputs)
{
    m_caller = std::this_thread::get_id();
    m_inputs = &inputs;
    m_planner.begin(inputs);
    startWorkers();
    m_planner.startLooking(); // the workers look at the first files while the run gets ready
    m_streaming = m_planner.streamable();
    m_planner.setStreaming(m_streaming);
    ZipResult result = ZipResult::Success;
    // Every way out stops the stages first: their threads are joined before the sink is
    // discarded or anything they use goes (the destructor does the same when a handler throws).
    if (m_streaming) {
        result = plannedAhead(inputs);
        if (result == ZipResult::NothingToDo) {
            stopStages();
            return result;
        }
    } else {
        if (!plan(inputs)) {
            stopStages();
            return ZipResult::Aborted;
        }
        if (m_planner.filesTotal() == 0) {
            stopStages();
            return ZipResult::NothingToDo;
        }
        result = openSink();
        if (result == ZipResult::ReadError) {
            stopStages();
            return result;
        }
        if (result == ZipResult::Success) {
            progress(true);
            result = writeReady();
        }
    }
    stopStages();
    // The end records are written on this thread, once every entry is.
    if (result == ZipResult::Success && m_stop.stopped())
        result = ZipResult::Aborted;
    if (result == ZipResult::Success)
        result = writeEnd();
    if (result == ZipResult::Success && m_stop.stopped())
        result = ZipResult::Aborted;
    if (result == ZipResult::Success)
        result = m_sink->commit();
    if (result != ZipResult::Success) {
        if (m_sink) {
            m_writeErrorNumber = m_sink->errorNumber();
            m_sink->discard();
            m_entryWriter.reset();
            m_sink.reset();
        }
        if (result == ZipResult::InsertDiskCancelled && m_stop.stopped())
            result = ZipResult::Aborted;
        return result;
    }
    const std::uint32_t parts = m_sink->partCount();
    m_entryWriter.reset();
    m_sink.reset();
    if (m_hasStub) {
        // The file that starts with the stub runs as a program.
        const QString first =
            parts <= 1 ? m_settings.archivePath : ZipSink::partPath(m_settings.archivePath, 0);
        struct stat info
        {
        };
        const QByteArray native = NativeName::encode(first);
        if (::stat(native.constData(), &info) == 0)
            ::chmod(native.constData(), (info.st_mode | ((info.st_mode & 0444) >> 2)) & 07777);
    }
    progress(true);
    return m_skipped ? ZipResult::FilesSkipped : ZipResult::Success;
}

void ZipWriterRun::startWorkers()
{
    const int threads = m_settings.threads > 0
                            ? m_settings.threads
                            : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    m_pool.start(threads, m_settings.method == ZipMethod::Deflate ? m_settings.level : 6);
}

void ZipWriterRun::stopWorkers()
{
    m_pool.close();
}

void ZipWriterRun::stopStages()
{
    stopWriter();
    stopWorkers();
}

void ZipWriterRun::issuePieces()
{
    // Pieces go out in batches, each with one wake-up: when the workers are quicker than the
    // writer, a piece handed over each time one is written would wake a worker per file.
    if (!m_pool.roomForBatch())
        return;
    std::vector<std::unique_ptr<Piece>> fresh;
    std::int64_t freshBytes = 0;
    while (m_issueEntry < m_entries.size()) {
        // A folder or dropped entry may be done with (and gone) before the issuing gets to it.
        if (!m_entries[m_issueEntry] || m_entries[m_issueEntry]->dropped ||
            m_entries[m_issueEntry]->kind == Entry::Kind::Folder) {
            ++m_issueEntry;
            m_issuePiece = 0;
            continue;
        }
        Entry &entry = *m_entries[m_issueEntry];
        const std::uint64_t offset =
            static_cast<std::uint64_t>(m_issuePiece) * static_cast<std::uint64_t>(entry.pieceSize);
        const std::uint64_t length =
            entry.inPieces ? std::min<std::uint64_t>(entry.pieceSize, entry.plannedSize - offset)
                           : entry.plannedSize;
        const std::int64_t cost = static_cast<std::int64_t>(length) + 4096;
        // One piece always goes, however large; the others only within the budget.
        if (!m_pool.fits(cost, fresh.size()))
            break;
        if (fresh.empty())
            fresh.reserve(ZipPiecePool::IssueBatch);
        std::unique_ptr<Piece> piece = m_pool.newPiece(length, cost);
        piece->entry = &entry;
        piece->index = m_issuePiece;
        piece->offset = offset;
        piece->last = m_issuePiece + 1 == entry.pieceCount;
        freshBytes += static_cast<std::int64_t>(length);
        fresh.push_back(std::move(piece));
        if (++m_issuePiece >= entry.pieceCount) {
            ++m_issueEntry;
            m_issuePiece = 0;
        }
        if (fresh.size() >= ZipPiecePool::IssueBatch)
            break;
    }
    m_pool.hand(fresh, freshBytes, [](Piece &piece) {
        Entry &entry = *piece.entry;
        // A one-piece entry's piece is the only one its sequential stage sees.
        if (entry.pieceCount > 1 && entry.pieces.empty())
            entry.pieces.assign(static_cast<std::size_t>(entry.pieceCount), nullptr);
        if (entry.pieceCount > 1)
            entry.pieces[static_cast<std::size_t>(piece.index)] = &piece;
    });
}

bool ZipWriterRun::waitFor(Piece &piece)
{
    for (;;) {
        takePlanned();
        issuePieces();
        if (piece.done.load(std::memory_order_acquire))
            return true; // its results were set before, under the lock
        if (m_writerThread.planOver() && m_eventQueue.hasUnpublished())
            m_eventQueue.publish(); // told by the caller while this piece is read
        if (m_pool.waitDone(piece, std::chrono::milliseconds(20)))
            return true;
        tellIdle(false);
        if (m_stop.stopped())
            return false;
    }
}

void ZipWriterRun::releasePiece()
{
    m_pool.releaseOldest();
}

ZipWriterRun::Piece &ZipWriterRun::nextPiece()
{
    if (!m_pool.inFlight())
        issuePieces();
    return m_pool.oldest();
}

void ZipWriterRun::drainEntry(Entry &entry, int fromPiece)
{
    for (int i = fromPiece; i < entry.pieceCount; ++i) {
        if (!waitFor(nextPiece()))
            return;
        releasePiece();
    }
}

void ZipWriterRun::dropWritten()
{
    // The places of the entries written go once they are most of the list.
    if (m_written < PlanAhead || m_written * 2 < m_entries.size())
        return;
    m_entries.erase(m_entries.begin(), m_entries.begin() + static_cast<std::ptrdiff_t>(m_written));
    m_issueEntry -= std::min(m_issueEntry, m_written); // those before are gone already
    m_written = 0;
}

ZipResult ZipWriterRun::writeReady()
{
    // Every entry planned, waiting for the workers as needed; while the planning goes on, also
    // those handed over meanwhile.
    while (m_written < m_entries.size()) {
        Entry &entry = *m_entries[m_written];
        // An entry written is done with: its record is in the central directory's list, and
        // what its events that wait need is kept aside.
        const auto done = [&] {
            if (m_deferring && entry.eventsDue != 0)
                m_eventQueue.add({indexOf(*entry.input), entry.entryName, entry.eventsDue,
                                  entry.record.size, entry.record.compressedSize, entry.crc});
            if (m_streaming)
                m_writerThread.written(std::move(m_entries[m_written]));
            else
                m_entries[m_written].reset();
            ++m_written;
        };
        if (entry.dropped) {
            done();
            continue;
        }
        if (entry.kind == Entry::Kind::Folder) {
            if (const ZipResult result = writeFolder(entry); result != ZipResult::Success)
                return result;
            done();
            continue;
        }
        const ZipResult result = writeEntry(entry);
        if (result != ZipResult::Success)
            return result; // workers may still use the entry: it lives until they are stopped
        // Every piece of the entry is written: no worker refers to it any more. Each piece was
        // seen done under the lock or after it (acquire), and the last worker to touch the
        // entry set that while holding it.
        entry.pieces.clear();
        entry.file.reset();
        entry.joiner.reset();
        entry.crypto.reset();
        entry.aes.reset();
        done();
        if (m_stop.stopped())
            return ZipResult::Aborted;
        tellIdle(false);
    }
    issuePieces();
    return ZipResult::Success;
}

QString ZipWriterRun::entryNameOf(const Entry &entry)
{
    // Made when an event needs it: most entries keep no name of their own.
    if (!entry.entryName.isNull() || !entry.input)
        return entry.entryName;
    return normalizedName(entry.input->entryName(), entry.sourcePath);
}

void ZipWriterRun::entrySkipped(Entry &entry)
{
    m_skipped = true;
    if (m_deferring)
        entry.eventsDue |= ZipEventQueue::Skipped;
    else
        m_events.skippingFile(indexOf(*entry.input), entry.sourcePath, SkipReason::CannotRead,
                              describe(SkipReason::CannotRead));
}

void ZipWriterRun::entryWarning(Entry &entry, ZipWarning code)
{
    if (m_deferring)
        entry.eventsDue |=
            code == ZipWarning::UnlistedData ? ZipEventQueue::Unlisted : ZipEventQueue::Changed;
    else
        m_events.warning(indexOf(*entry.input), entryNameOf(entry), code, describe(code));
}

void ZipWriterRun::entryWritten(Entry &entry)
{
    if (m_deferring) {
        entry.eventsDue |= ZipEventQueue::Written;
        return;
    }
    const ZipEntryRecord &r = entry.record;
    m_events.fileStatus(statusOf(indexOf(*entry.input), entryNameOf(entry), entry.sourcePath,
                                 r.size, r.compressedSize, entry.crc));
}

void ZipWriterRun::tell(const ZipEventQueue::EntryEvents &told)
{
    // The events of an entry written while the planning went on, in the order they came.
    const Input &source = (*m_inputs)[told.input];
    const QString name =
        !told.renamed.isNull() ? told.renamed : normalizedName(source.entryName(), source.path);
    const std::size_t input = told.input;
    if (told.events & ZipEventQueue::Unlisted)
        m_events.warning(input, name, ZipWarning::UnlistedData, describe(ZipWarning::UnlistedData));
    if (told.events & ZipEventQueue::Skipped) {
        m_events.skippingFile(input, source.path, SkipReason::CannotRead,
                              describe(SkipReason::CannotRead));
        progress(false);
    }
    if (told.events & ZipEventQueue::Changed)
        m_events.warning(input, name, ZipWarning::FileChangedWhileRead,
                         describe(ZipWarning::FileChangedWhileRead));
    if (told.events & ZipEventQueue::Written) {
        m_events.fileStatus(
            statusOf(input, name, source.path, told.size, told.compressedSize, told.crc));
        progress(false);
    }
    tellIdle(false);
}

ZipResult ZipWriterRun::writeEntry(Entry &entry)
{
    Piece *first = &nextPiece();
    if (!waitFor(*first))
        return ZipResult::Aborted;

    const auto skipEntry = [&](int fromPiece) {
        drainEntry(entry, fromPiece);
        entrySkipped(entry);
        ++m_filesDone;
        m_bytesDone += entry.plannedSize;
        progress(false);
        return m_stop.stopped() ? ZipResult::Aborted : ZipResult::Success;
    };
    if (first->failed && m_stop.stopped())
        return ZipResult::Aborted;
    if (first->failed) {
        releasePiece();
        return skipEntry(1);
    }
    if (entry.replaces)
        m_events.replacingFile(indexOf(*entry.input), entryNameOf(entry), entry.sourcePath);

    ZipEntryRecord &r = entry.record;
    const ZipSink::Position start = m_entryWriter->position();
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::uint64_t compressed = 0;

    if (!entry.inPieces) {
        r.actualMethod = first->method;
        crc = first->crc;
        size = first->readBytes;
        compressed = static_cast<std::uint64_t>(first->out.size());
    }
    if (r.actualMethod == MethodDeflate)
        r.flags |= deflateFlags(m_settings.level);
    r.method = r.aesStrength ? MethodAes : r.actualMethod;
    r.versionNeeded = VersionDefault;
    if (r.actualMethod == MethodDeflate || (r.flags & FlagEncrypted))
        r.versionNeeded = VersionDeflate;
    if (r.zip64Sizes)
        r.versionNeeded = VersionZip64;
    if (r.actualMethod == MethodBzip2)
        r.versionNeeded = VersionBzip2;
    if (r.aesStrength)
        r.versionNeeded = VersionAes;
    r.crc = r.aesStrength ? 0 : crc;
    r.size = size;
    r.compressedSize = compressed;

    ZipResult result = m_entryWriter->writeLocalHeader(r);
    if (result == ZipResult::Success)
        result = m_entryWriter->writeData(first->out);
    if (entry.inPieces) {
        crc = first->crc;
        size = first->readBytes;
        compressed = static_cast<std::uint64_t>(first->out.size());
    }
    m_bytesDone += first->readBytes;
    releasePiece();
    if (result != ZipResult::Success)
        return result;

    for (int c = 1; c < entry.pieceCount; ++c) {
        Piece &piece = nextPiece();
        if (!waitFor(piece))
            return ZipResult::Aborted;
        if (piece.failed && m_stop.stopped())
            return ZipResult::Aborted;
        if (piece.failed) {
            releasePiece();
            if (!m_entryWriter->takeBack(start))
                entryWarning(entry, ZipWarning::UnlistedData);
            m_bytesDone -= size;
            return skipEntry(c + 1);
        }
        crc = static_cast<std::uint32_t>(
            crc32_combine(crc, piece.crc, static_cast<z_off_t>(piece.readBytes)));
        size += piece.readBytes;
        compressed += static_cast<std::uint64_t>(piece.out.size());
        result = m_entryWriter->writeData(piece.out);
        m_bytesDone += piece.readBytes;
        releasePiece();
        if (result != ZipResult::Success)
            return result;
        progress(false);
        if (m_stop.stopped())
            return ZipResult::Aborted;
    }

    if (entry.inPieces) {
        r.crc = r.aesStrength ? 0 : crc;
        r.size = size;
        r.compressedSize = compressed;
        result = m_entryWriter->writeDescriptor(r);
        if (result != ZipResult::Success)
            return result;
    }
    // Set by the workers before each piece was done, as seen by waitFor.
    if (entry.changed || size != entry.plannedSize)
        entryWarning(entry, ZipWarning::FileChangedWhileRead);
    m_bytesDone += entry.plannedSize - std::min(entry.plannedSize, size);
    r.crc = r.aesStrength ? 0 : crc;
    m_entryWriter->list(r);

    r.size = size;
    r.compressedSize = compressed;
    entry.crc = crc;
    ++m_filesDone;
    entryWritten(entry);
    progress(false);
    return ZipResult::Success;
}

ZipResult ZipWriterRun::writeEnd()
{
    if (m_settings.stubPath.isEmpty())
        return m_entryWriter->writeEnd(m_settings.comment.toUtf8());
    QString texts = QString::fromLatin1(SfxTextsTag);
    for (const auto &[key, value] : m_settings.stubTexts) {
        QString escaped = value;
        escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
            .replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        texts += QLatin1Char('\n') + key + QLatin1Char('=') + escaped;
    }
    return m_entryWriter->writeEnd(texts.toUtf8());
}

} // namespace quorin::zip
