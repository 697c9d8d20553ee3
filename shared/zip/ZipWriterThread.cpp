#include "zip/ZipWriterThread.h"

#include "zip/ZipWriterEntry.h"

#include <chrono>
#include <iterator>

namespace quorin::zip {

namespace {

// Entries written go back to the caller's thread this many at a time.
constexpr std::size_t WrittenBatch = 256;

} // namespace

ZipWriterThread::ZipWriterThread(std::size_t ahead, std::size_t resume)
    : m_ahead(ahead), m_resume(resume)
{}

ZipWriterThread::~ZipWriterThread()
{
    stop();
}

void ZipWriterThread::start(std::function<ZipResult()> writeHanded, std::function<void()> atEnd)
{
    m_thread = std::thread([this, writeHanded = std::move(writeHanded), atEnd = std::move(atEnd)] {
        loop(writeHanded, atEnd);
    });
}

void ZipWriterThread::stop()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard guard(m_lock);
        m_planDone = true;
    }
    m_planOver = true;
    m_handReady.notify_all();
    m_thread.join();
}

bool ZipWriterThread::handOver(Entries &planned, bool last, const ZipStopToken &stop,
                               const std::function<void()> &whileWaiting)
{
    const std::size_t count = planned.size();
    {
        std::lock_guard guard(m_lock);
        if (m_writerDone) { // it stopped at an error: nothing more is written
            planned.clear();
            return false;
        }
        if (m_handed.empty())
            m_handed.swap(planned);
        else
            std::move(planned.begin(), planned.end(), std::back_inserter(m_handed));
        m_plannedCount = m_handed.size();
        m_unwritten += count;
        if (last) {
            m_planDone = true;
            m_planOver = true;
        }
    }
    planned.clear();
    m_handReady.notify_one();
    // No more than m_ahead entries wait for the writer: every one holds its record and its
    // worker state.
    while (!last && m_unwritten.load() > m_ahead && !stop.stopped()) {
        std::unique_lock lock(m_lock);
        m_callerWaiting = true;
        m_callerWake.wait_for(lock, std::chrono::milliseconds(20),
                              [&] { return m_unwritten.load() <= m_resume || m_writerDone; });
        m_callerWaiting = false;
        if (m_writerDone)
            break;
        lock.unlock();
        whileWaiting();
    }
    return true;
}

void ZipWriterThread::takeWritten(Entries &recycled, std::size_t keep)
{
    std::vector<Entries> written;
    {
        std::lock_guard guard(m_lock);
        written.swap(m_writtenReady);
    }
    // A few planned again: no allocation an entry, and no lock of the heap's to wait for.
    for (Entries &entries : written)
        for (std::unique_ptr<ZipWriterEntry> &entry : entries)
            if (recycled.size() < keep)
                recycled.push_back(std::move(entry));
}

bool ZipWriterThread::takePlanned(Entries &into)
{
    if (m_plannedCount.load() == 0)
        return false;
    Entries handed;
    {
        std::lock_guard guard(m_lock);
        handed.swap(m_handed);
        m_plannedCount = 0;
    }
    into.insert(into.end(), std::make_move_iterator(handed.begin()),
                std::make_move_iterator(handed.end()));
    return true;
}

void ZipWriterThread::written(std::unique_ptr<ZipWriterEntry> entry)
{
    // Freed on the caller's thread, which waits for the writer now and then.
    m_written.push_back(std::move(entry));
    if (m_written.size() >= WrittenBatch)
        handBackWritten();
    if (m_unwritten.fetch_sub(1) - 1 <= m_resume && m_callerWaiting.load()) {
        // The planning waits for room.
        {
            std::lock_guard guard(m_lock);
        }
        m_callerWake.notify_one();
    }
}

void ZipWriterThread::handBackWritten()
{
    Entries written;
    written.reserve(WrittenBatch);
    written.swap(m_written);
    std::lock_guard guard(m_lock);
    m_writtenReady.push_back(std::move(written));
}

void ZipWriterThread::loop(const std::function<ZipResult()> &writeHanded,
                           const std::function<void()> &atEnd)
{
    ZipResult result = ZipResult::Success;
    try {
        for (bool over = false; !over;) {
            {
                std::unique_lock lock(m_lock);
                m_handReady.wait(lock, [&] { return !m_handed.empty() || m_planDone; });
                over = m_planDone; // the last batch is handed over by now
            }
            result = writeHanded();
            if (result != ZipResult::Success)
                break;
        }
    } catch (...) {
        // Nothing may leave the thread: the caller's thread throws it again.
        m_failure = std::current_exception();
        result = ZipResult::WriteError;
    }
    {
        std::lock_guard guard(m_lock);
        m_result = result;
        m_writerDone = true;
    }
    m_callerWake.notify_all();
    atEnd();
}

} // namespace quorin::zip
