#pragma once
// The planner: on the caller's thread, decides what of the inputs goes into the archive and
// how (each entry's name, method, pieces and flags), and tells the handler of each file as it
// is planned (fileLookedAt, preprocessingFile, skippingFile). The piece pool's workers look at
// the files a few batches ahead of it (lookBatch, on a worker), so that it finds each look
// done. It owns those looks, the names seen so far, the totals and the entries to plan again;
// the entries it plans go to the list it is given.

#include "zip/ZipExclusions.h"
#include "zip/ZipFormat.h"
#include "zip/ZipPiecePool.h"
#include "zip/ZipWriter.h"
#include "zip/ZipWriterEvents.h"
#include "zip/ZipWriterSettings.h"

#include <QByteArray>
#include <QHash>
#include <QSet>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace quorin::zip {

struct ZipWriterEntry;

class ZipPlanner
{
public:
    using Input = ZipWriterSource;
    using Entry = ZipWriterEntry;
    using Entries = std::vector<std::unique_ptr<ZipWriterEntry>>;
    // Batches of files looked at ahead of the planning.
    static constexpr std::size_t LookAhead = 8;

    // skipped is set when a file is skipped; looks go to the pool's workers.
    ZipPlanner(const ZipWriterSettings &settings, ZipWriterEvents &events, ZipSourceOpener &opener,
               ZipPiecePool &pool, std::int64_t pieceSize, std::atomic<bool> &skipped);
    ~ZipPlanner();
    ZipPlanner(const ZipPlanner &) = delete;
    ZipPlanner &operator=(const ZipPlanner &) = delete;

    // The inputs to plan, which outlive the run; then the first looks go to the workers.
    void begin(const std::vector<Input> &inputs);
    void startLooking() { issueLooks(LookAhead); }
    // Whether entries may be written while later ones are planned (see the definition).
    bool streamable() const;
    // Entries planned while others are written are counted and salted at once; the others
    // once the list is final (settle).
    void setStreaming(bool streaming) { m_streaming = streaming; }
    // Plans one input: its entry, if it has one, goes to the end of into. Where entries may
    // replace earlier ones, into is the whole list so far.
    void planOne(const Input &input, Entries &into);
    // The list is final: links that give way are dropped, and the entries are counted and
    // salted in archive order.
    void settle(Entries &entries);
    // Entries written, kept to be planned again.
    Entries &reusable() { return m_reusable; }

    std::uint64_t filesTotal() const { return m_filesTotal; }
    std::uint64_t bytesTotal() const { return m_bytesTotal; }

    // On a worker: a batch of files looked at ahead of the planning.
    void lookBatch(std::size_t batch);

private:
    struct FileLook;
    FileLook &lookOf(std::size_t index);
    void issueLooks(std::size_t upTo);
    void planFolder(const Input &input, Entries &into);
    std::unique_ptr<ZipWriterEntry> newEntry();
    void countAndSalt(Entry &entry);
    void fillRandom(QByteArray &bytes);
    void skip(const Input &input, SkipReason reason);
    std::size_t indexOf(const Input &input) const
    {
        return static_cast<std::size_t>(&input - m_inputs->data());
    }

    const ZipWriterSettings &m_settings;
    ZipWriterEvents &m_events;
    ZipSourceOpener &m_opener;
    ZipPiecePool &m_pool;
    const std::int64_t m_pieceSize;
    std::atomic<bool> &m_skipped;

    const std::vector<Input> *m_inputs = nullptr;
    ZipExclusions m_exclusions;
    QHash<QByteArray, std::size_t> m_byName; // where entries may replace earlier ones
    QSet<QByteArray> m_linkNames;
    QSet<QByteArray> m_folderNames;
    bool m_streaming = false;
    std::uint64_t m_filesTotal = 0;
    std::uint64_t m_bytesTotal = 0;
    Entries m_reusable;

    // The looks taken ahead: a few batches' worth, used again in turn.
    std::vector<FileLook> m_looks;
    std::size_t m_lookIssued = 0; // batches handed out so far
    std::size_t m_lookReady = 0;  // batches the planning has found done

    // The DOS date and time of the last second converted: files of a tree mostly share
    // their seconds, and a local time costs a look at the time zone.
    format::DosDateTime dosOf(std::int64_t unixSeconds);
    std::int64_t m_dosSecond = 0;
    format::DosDateTime m_dos;
    bool m_dosMade = false;
};

} // namespace quorin::zip
