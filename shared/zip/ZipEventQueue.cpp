#include "zip/ZipEventQueue.h"

#include "zip/ZipFormat.h"

namespace quorin::zip {

namespace {

constexpr int Renamed = 16;
// Bytes of packed events a block holds while the planning goes on; once it is over, the
// entries written go to the caller a few at a time.
constexpr qsizetype BlockSize = 64 * 1024;
constexpr qsizetype HurriedBlockSize = 4 * 1024;
constexpr std::size_t HurriedEntries = 64;

void putVarint(QByteArray &out, std::uint64_t value)
{
    for (; value >= 0x80; value >>= 7)
        out.append(static_cast<char>(value | 0x80));
    out.append(static_cast<char>(value));
}

std::uint64_t takeVarint(const char *&at)
{
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*at++);
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if (byte < 0x80)
            return value;
    }
}

} // namespace

void ZipEventQueue::add(const EntryEvents &entry)
{
    // The input as the distance from the one before, the events due, and for a written entry
    // its sizes and checksum: a few bytes where most files are small.
    constexpr qsizetype Longest = 3 * 10 + 1 + 4;
    QByteArray &out = m_open.bytes;
    if (out.size() + Longest > out.capacity()) {
        publish();
        out.reserve(m_hurried.load() ? HurriedBlockSize : BlockSize);
    }
    putVarint(out, static_cast<std::uint64_t>(entry.input - m_lastAdded));
    m_lastAdded = entry.input;
    out.append(static_cast<char>(entry.events | (entry.renamed.isNull() ? 0 : Renamed)));
    if (!entry.renamed.isNull())
        m_open.names.push_back(entry.renamed);
    if (entry.events & Written) {
        putVarint(out, entry.size);
        putVarint(out, entry.compressedSize);
        format::put32(out, entry.crc);
    }
    if (++m_sincePublished >= HurriedEntries && m_hurried.load())
        publish();
}

void ZipEventQueue::publish()
{
    m_sincePublished = 0;
    if (m_open.bytes.isEmpty())
        return;
    bool wake = false;
    {
        std::lock_guard guard(m_lock);
        m_ready.push_back(std::move(m_open));
        wake = m_waiting;
    }
    m_open = Block();
    if (wake)
        m_published.notify_one();
}

void ZipEventQueue::close()
{
    publish();
    {
        std::lock_guard guard(m_lock);
        m_closed = true;
    }
    m_published.notify_all();
}

bool ZipEventQueue::tellPublished(std::chrono::milliseconds wait,
                                  const std::function<bool(const EntryEvents &)> &tell)
{
    std::vector<Block> blocks;
    bool closed = false;
    {
        std::unique_lock lock(m_lock);
        if (m_ready.empty() && !m_closed) {
            m_waiting = true;
            m_published.wait_for(lock, wait, [&] { return !m_ready.empty() || m_closed; });
            m_waiting = false;
        }
        blocks.swap(m_ready);
        closed = m_closed;
    }
    for (Block &block : blocks) {
        auto renamed = block.names.begin();
        EntryEvents entry;
        for (const char *at = block.bytes.constData(), *end = at + block.bytes.size(); at < end;) {
            m_lastTold += takeVarint(at);
            entry.input = m_lastTold;
            entry.events = static_cast<unsigned char>(*at++);
            entry.renamed = (entry.events & Renamed) ? *renamed++ : QString();
            entry.events &= ~Renamed;
            entry.size = entry.compressedSize = entry.crc = 0;
            if (entry.events & Written) {
                entry.size = takeVarint(at);
                entry.compressedSize = takeVarint(at);
                entry.crc = format::get32(at);
                at += 4;
            }
            if (!tell(entry))
                return closed; // the caller stops: nothing more is told
        }
        block = Block(); // told: its memory goes
    }
    return closed;
}

} // namespace quorin::zip
