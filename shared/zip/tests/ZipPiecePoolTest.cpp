// The piece pool on its own, with a fake compressor: pieces come back in the order they were
// handed out, with their own results, within the budget; the buffers of large pieces are used
// again and go back to the system after a window of small pieces; closing the pool with pieces
// in flight joins the workers before anything they use goes.

#include "zip/ZipPiecePool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

namespace quorin::zip {
namespace {

constexpr std::int64_t PieceSize = 64 * 1024;

// "Compresses" a piece into bytes that tell which piece it was: its offset's low byte, as
// many as its length, in a pooled buffer for a large piece.
class FakeCompressor : public ZipPiecePool::Work
{
public:
    ZipPiecePool *pool = nullptr;
    std::atomic<int> processed{0};
    std::atomic<bool> afterClose{false};
    std::atomic<int> lateCalls{0};

    void lookAhead(std::size_t) override {}
    void process(ZipPiece &piece, ZipPieceCoder &, QByteArray &, ZipSourceFolder &) override
    {
        if (afterClose)
            ++lateCalls;
        if (pool->pooled(piece.length))
            piece.out = pool->buffers().take();
        piece.out.fill(static_cast<char>(piece.offset & 0xFF),
                       static_cast<qsizetype>(piece.length));
        piece.crc = static_cast<std::uint32_t>(piece.index);
        piece.readBytes = piece.length;
        ++processed;
        std::unique_lock lock(pool->lock());
        piece.compressed = true;
        pool->finish(piece, lock);
    }
};

struct Handed
{
    std::uint64_t offset;
    std::uint64_t length;
    int index;
};

// Hands out the lengths given as pieces and takes them back in order, checking each; returns
// the most pieces and bytes seen in flight at once.
struct Flight
{
    std::size_t pieces = 0;
    std::int64_t bytes = 0;
};
Flight runThrough(ZipPiecePool &pool, const std::vector<std::uint64_t> &lengths)
{
    Flight most;
    std::size_t next = 0;
    std::deque<Handed> handed;
    std::int64_t bytes = 0;
    std::uint64_t offset = 0;
    while (next < lengths.size() || !handed.empty()) {
        if (pool.roomForBatch()) {
            std::vector<std::unique_ptr<ZipPiece>> fresh;
            std::int64_t freshBytes = 0;
            while (next < lengths.size() && fresh.size() < ZipPiecePool::IssueBatch) {
                const std::int64_t cost = static_cast<std::int64_t>(lengths[next]) + 4096;
                if (!pool.fits(cost, fresh.size()))
                    break;
                std::unique_ptr<ZipPiece> piece = pool.newPiece(lengths[next], cost);
                piece->offset = offset;
                piece->index = static_cast<int>(next);
                handed.push_back({offset, lengths[next], piece->index});
                offset += lengths[next] + 1;
                freshBytes += static_cast<std::int64_t>(lengths[next]);
                bytes += cost;
                fresh.push_back(std::move(piece));
                ++next;
            }
            pool.hand(fresh, freshBytes, [](ZipPiece &) {});
            most.pieces = std::max(most.pieces, handed.size());
            most.bytes = std::max(most.bytes, bytes);
        }
        if (!pool.inFlight())
            continue;
        ZipPiece &piece = pool.oldest();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!pool.waitDone(piece, std::chrono::milliseconds(20)) &&
               std::chrono::steady_clock::now() < deadline) {
        }
        const Handed expected = handed.front();
        handed.pop_front();
        EXPECT_TRUE(piece.done.load());
        EXPECT_EQ(piece.offset, expected.offset);
        EXPECT_EQ(piece.index, expected.index);
        EXPECT_EQ(piece.crc, static_cast<std::uint32_t>(expected.index));
        EXPECT_EQ(piece.out, QByteArray(static_cast<qsizetype>(expected.length),
                                        static_cast<char>(expected.offset & 0xFF)));
        bytes -= piece.cost;
        pool.releaseOldest();
    }
    return most;
}

TEST(ZipPiecePool, PiecesComeBackInOrderWithinTheBudgetAndTheirBuffersServeAgain)
{
    struct Phase
    {
        const char *name;
        std::vector<std::uint64_t> lengths;
        std::size_t buffersAfter; // at most
    };
    std::vector<std::uint64_t> mixed;
    for (int i = 0; i < 3000; ++i)
        mixed.push_back(i % 7 == 0 ? PieceSize : static_cast<std::uint64_t>(1 + i % 900));
    const std::vector<std::uint64_t> small(ZipPiecePool::MaxInFlight + 10, 100);
    const std::int64_t budget = 4 * PieceSize;
    const Phase phases[] = {
        // Never more large pieces at once than the budget holds, and a buffer each at most.
        {"large and small pieces", mixed, static_cast<std::size_t>(budget / PieceSize)},
        // A whole window of small ones and no large one in flight: the buffers go.
        {"small pieces only", small, 0},
    };
    for (const int threads : {1, 4}) {
        FakeCompressor work;
        ZipPiecePool pool(work, PieceSize, 1);
        work.pool = &pool;
        pool.setBudget(budget);
        pool.start(threads, 6);
        for (const Phase &phase : phases) {
            SCOPED_TRACE(phase.name);
            const Flight most = runThrough(pool, phase.lengths);
            EXPECT_LE(most.bytes, budget + PieceSize + 4096); // one piece always goes
            EXPECT_LE(most.pieces, ZipPiecePool::MaxInFlight);
            EXPECT_LE(pool.buffers().kept(), phase.buffersAfter);
        }
        EXPECT_EQ(work.processed.load(), static_cast<int>(mixed.size() + small.size()));
        pool.close();
    }
}

TEST(ZipPiecePool, ClosingWithPiecesInFlightJoinsTheWorkers)
{
    FakeCompressor work;
    auto pool = std::make_unique<ZipPiecePool>(work, PieceSize, 1);
    work.pool = pool.get();
    pool->setBudget(1 << 30);
    pool->start(4, 6);
    std::vector<std::unique_ptr<ZipPiece>> fresh;
    for (int i = 0; i < 200; ++i)
        fresh.push_back(pool->newPiece(PieceSize, PieceSize + 4096));
    pool->hand(fresh, 200 * PieceSize, [](ZipPiece &) {});
    pool->close();
    work.afterClose = true;
    const int processed = work.processed.load();
    EXPECT_FALSE(pool->inFlight());
    EXPECT_FALSE(pool->running());
    pool.reset();
    EXPECT_EQ(work.lateCalls.load(), 0);
    EXPECT_EQ(work.processed.load(), processed);
}

} // namespace
} // namespace quorin::zip
