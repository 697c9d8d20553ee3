#include "zip/ZipPiecePool.h"

#include "zip/ZipPieceCoder.h"

#include <algorithm>

namespace quorin::zip {

void ZipPiece::clear()
{
    entry = nullptr;
    index = 0;
    offset = 0;
    length = 0;
    last = false;
    cost = 0;
    out = QByteArray();
    crc = 0;
    readBytes = 0;
    method = format::MethodStore;
    failed = false;
    compressed = false;
    done.store(false, std::memory_order_relaxed);
}

QByteArray ZipPieceBuffers::take()
{
    {
        std::lock_guard guard(m_lock);
        if (!m_spare.empty()) {
            QByteArray buffer = std::move(m_spare.back());
            m_spare.pop_back();
            return buffer;
        }
    }
    QByteArray buffer;
    buffer.reserve(m_pieceSize + Slack);
    return buffer;
}

void ZipPieceBuffers::giveBack(QByteArray &buffer)
{
    if (buffer.capacity() < m_pieceSize + Slack || !buffer.isDetached())
        return;
    buffer.resize(0);
    std::lock_guard guard(m_lock);
    m_spare.push_back(std::move(buffer));
}

void ZipPieceBuffers::freeAll()
{
    std::vector<QByteArray> spare;
    std::lock_guard guard(m_lock);
    spare.swap(m_spare);
}

std::size_t ZipPieceBuffers::kept()
{
    std::lock_guard guard(m_lock);
    return m_spare.size();
}

ZipPiecePool::ZipPiecePool(Work &work, std::int64_t pieceSize, std::size_t lookSlots)
    : m_work(work), m_pieceSize(pieceSize), m_buffers(pieceSize),
      m_lookState(std::max<std::size_t>(lookSlots, 1), LookState::Done)
{}

ZipPiecePool::~ZipPiecePool()
{
    close();
}

void ZipPiecePool::start(int threads, int level)
{
    if (!m_workers.empty())
        return;
    m_closed = false;
    for (int i = 0; i < threads; ++i)
        m_workers.emplace_back([this, level] { workerLoop(level); });
}

void ZipPiecePool::close()
{
    {
        std::lock_guard guard(m_lock);
        m_closed = true;
        m_queue.clear();
        m_lookQueue.clear();
    }
    m_workReady.notify_all();
    for (std::thread &worker : m_workers)
        worker.join();
    m_workers.clear();
    m_inFlight.clear();
}

bool ZipPiecePool::roomForBatch() const
{
    return m_inFlight.empty() || (m_inFlight.size() + IssueBatch <= MaxInFlight &&
                                  m_budget - m_inFlightBytes >= m_budget / 4);
}

bool ZipPiecePool::fits(std::int64_t cost, std::size_t fresh) const
{
    // The fresh pieces count as well: they are not in flight yet, but their cost is.
    if (m_inFlight.empty() && fresh == 0)
        return true;
    return m_inFlightBytes + cost <= m_budget && m_inFlight.size() + fresh < MaxInFlight;
}

std::unique_ptr<ZipPiece> ZipPiecePool::newPiece(std::uint64_t length, std::int64_t cost)
{
    std::unique_ptr<ZipPiece> piece;
    if (m_sparePieces.empty()) {
        piece = std::make_unique<ZipPiece>();
    } else {
        piece = std::move(m_sparePieces.back());
        m_sparePieces.pop_back();
    }
    piece->length = length;
    piece->cost = cost;
    m_inFlightBytes += cost;
    if (pooled(length) && m_pooledInFlight++ == 0)
        for (const std::unique_ptr<ZipPiece> &spare : m_sparePieces)
            spare->out = QByteArray(); // large pieces hold the memory now: small ones keep none
    return piece;
}

void ZipPiecePool::hand(std::vector<std::unique_ptr<ZipPiece>> &fresh, std::int64_t freshBytes,
                        const std::function<void(ZipPiece &)> &prepare)
{
    if (fresh.empty())
        return;
    {
        std::lock_guard guard(m_lock);
        for (auto &piece : fresh) {
            prepare(*piece);
            m_queue.push_back(piece.get());
            m_inFlight.push_back(std::move(piece));
        }
    }
    fresh.clear();
    // Small pieces take one wake-up: the worker woken wakes the next while pieces are left, so
    // that the writer does not pay for waking every worker for little work. Larger work wakes
    // them all at once.
    if (freshBytes < m_pieceSize)
        m_workReady.notify_one();
    else
        m_workReady.notify_all();
}

bool ZipPiecePool::waitDone(ZipPiece &piece, std::chrono::milliseconds wait)
{
    if (piece.done.load(std::memory_order_acquire))
        return true; // its results were set before, under the lock
    std::unique_lock lock(m_lock);
    if (piece.done)
        return true;
    m_awaited = &piece;
    m_pieceDone.wait_for(lock, wait, [&] { return piece.done.load(); });
    m_awaited = nullptr;
    return piece.done;
}

void ZipPiecePool::releaseOldest()
{
    std::unique_ptr<ZipPiece> piece = std::move(m_inFlight.front());
    m_inFlight.pop_front();
    m_buffers.giveBack(piece->out);
    m_inFlightBytes -= piece->cost;
    const bool large = pooled(piece->length);
    if (m_sparePieces.size() < MaxInFlight) {
        QByteArray kept;
        if (!large && m_pooledInFlight == 0 && piece->out.isDetached() &&
            piece->out.capacity() <= KeptOutput)
            kept = std::move(piece->out);
        piece->clear();
        kept.resize(0); // its room stays
        piece->out = std::move(kept);
        m_sparePieces.push_back(std::move(piece));
    }
    if (large) {
        --m_pooledInFlight;
        m_smallSinceLarge = 0;
    } else if (++m_smallSinceLarge == MaxInFlight && m_pooledInFlight == 0) {
        // A whole window of small pieces and no large one left in flight, so no worker holds
        // a pooled buffer: all are back, and they go back to the system until large pieces
        // come again. Small files that follow large ones do not keep the large files' memory.
        m_buffers.freeAll();
    }
}

void ZipPiecePool::finish(ZipPiece &piece, std::unique_lock<std::mutex> &held)
{
    piece.done = true;
    const bool awaited = m_awaited == &piece; // the writer only waits for its next piece
    held.unlock();
    if (awaited)
        m_pieceDone.notify_all();
}

void ZipPiecePool::finishLocked(ZipPiece &piece)
{
    piece.done = true;
    m_pieceDone.notify_all();
}

void ZipPiecePool::queueLooks(std::size_t from, std::size_t to)
{
    // One wake-up a batch.
    if (from >= to)
        return;
    {
        std::lock_guard guard(m_lock);
        for (std::size_t batch = from; batch < to; ++batch) {
            m_lookState[batch % m_lookState.size()] = LookState::Queued;
            m_lookQueue.push_back(batch);
        }
    }
    for (std::size_t wake = from; wake < to; ++wake)
        m_workReady.notify_one();
}

bool ZipPiecePool::claimLook(std::size_t batch)
{
    std::lock_guard guard(m_lock);
    LookState &state = m_lookState[batch % m_lookState.size()];
    if (state != LookState::Queued)
        return false;
    m_lookQueue.erase(std::find(m_lookQueue.begin(), m_lookQueue.end(), batch));
    state = LookState::Busy;
    return true;
}

void ZipPiecePool::lookDone(std::size_t batch)
{
    std::unique_lock lock(m_lock);
    m_lookState[batch % m_lookState.size()] = LookState::Done;
    const bool awaited = m_lookAwaited;
    lock.unlock();
    if (awaited)
        m_lookDone.notify_one();
}

void ZipPiecePool::waitLook(std::size_t batch)
{
    std::unique_lock lock(m_lock);
    const LookState &state = m_lookState[batch % m_lookState.size()];
    m_lookAwaited = true;
    m_lookDone.wait(lock, [&] { return state == LookState::Done; });
    m_lookAwaited = false;
}

void ZipPiecePool::workerLoop(int level)
{
    ZipPieceCoder coder(level);
    QByteArray input;
    ZipSourceFolder folder;
    for (;;) {
        ZipPiece *piece = nullptr;
        std::size_t batch = 0;
        bool wakeNext = false;
        {
            std::unique_lock lock(m_lock);
            const auto ready = [&] {
                return m_closed || !m_queue.empty() || !m_lookQueue.empty();
            };
            // A worker that was woken wakes the next one while work is left: at most one
            // wake-up a sleeping worker, none while the workers are busy.
            const bool slept = !ready();
            ++m_idle;
            m_workReady.wait(lock, ready);
            --m_idle;
            if (m_closed)
                return;
            // Looks first: the planning waits for them.
            if (!m_lookQueue.empty()) {
                batch = m_lookQueue.front();
                m_lookQueue.pop_front();
                m_lookState[batch % m_lookState.size()] = LookState::Busy;
            } else {
                piece = m_queue.front();
                m_queue.pop_front();
            }
            wakeNext = slept && m_idle > 0 && (!m_queue.empty() || !m_lookQueue.empty());
        }
        if (wakeNext)
            m_workReady.notify_one();
        if (piece) {
            m_work.process(*piece, coder, input, folder);
            continue;
        }
        m_work.lookAhead(batch);
        lookDone(batch);
    }
}

} // namespace quorin::zip
