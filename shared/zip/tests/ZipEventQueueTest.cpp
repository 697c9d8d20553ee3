// The event queue on its own: what the writer's thread adds comes out on the caller's thread
// whole and in order, whatever the blocks it travelled in, and a caller that stops is told
// nothing more.

#include "zip/ZipEventQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace quorin::zip {
namespace {

using Entry = ZipEventQueue::EntryEvents;

bool operator==(const Entry &a, const Entry &b)
{
    return a.input == b.input && a.renamed == b.renamed && a.events == b.events &&
           a.size == b.size && a.compressedSize == b.compressedSize && a.crc == b.crc;
}

// Entries of every kind: inputs far apart and side by side, sizes past 4 GiB, a few renamed.
std::vector<Entry> entries(std::size_t count)
{
    std::vector<Entry> made;
    std::size_t input = 0;
    for (std::size_t i = 0; i < count; ++i) {
        Entry entry;
        input += i % 97 == 0 ? 70'000 + i : 1 + i % 3;
        entry.input = input;
        entry.events = static_cast<int>(1 + i % 15);
        if (i % 1000 == 7)
            entry.renamed = QStringLiteral("renamed/%1").arg(i);
        if (entry.events & ZipEventQueue::Written) {
            entry.size = i % 5 == 0 ? 5'000'000'000ull + i : i;
            entry.compressedSize = entry.size / 2;
            entry.crc = static_cast<std::uint32_t>(i * 2654435761u);
        }
        made.push_back(entry);
    }
    return made;
}

TEST(ZipEventQueue, TellsWhatTheWriterAddedInOrderWhateverTheBlocks)
{
    struct Case
    {
        const char *name;
        std::size_t count;
        std::size_t publishEvery; // 0: only when a block is full
        std::size_t hurryAt;      // the planning is over from this entry on
    };
    const Case cases[] = {
        {"one block, published at the close", 10, 0, 10},
        {"many full blocks", 40'000, 0, 40'000},
        {"published now and then", 20'000, 333, 20'000},
        {"hurried half-way", 20'000, 0, 10'000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Entry> expected = entries(c.count);
        ZipEventQueue queue;
        std::thread writer([&] {
            for (std::size_t i = 0; i < expected.size(); ++i) {
                if (i == c.hurryAt)
                    queue.hurry();
                queue.add(expected[i]);
                if (c.publishEvery != 0 && i % c.publishEvery == 0)
                    queue.publish();
            }
            queue.close();
        });
        std::vector<Entry> told;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!queue.tellPublished(std::chrono::milliseconds(20), [&](const Entry &entry) {
            told.push_back(entry);
            return true;
        }) && std::chrono::steady_clock::now() < deadline) {
        }
        writer.join();
        ASSERT_EQ(told.size(), expected.size());
        for (std::size_t i = 0; i < told.size(); ++i)
            ASSERT_TRUE(told[i] == expected[i]) << "entry " << i;
    }
}

// Nothing added is told before it is published; once the caller stops, nothing more is told.
TEST(ZipEventQueue, TellsNothingUnpublishedAndNothingAfterTheCallerStops)
{
    const std::vector<Entry> expected = entries(500);
    ZipEventQueue queue;
    for (const Entry &entry : expected)
        queue.add(entry);
    EXPECT_TRUE(queue.hasUnpublished());
    int calls = 0;
    EXPECT_FALSE(queue.tellPublished(std::chrono::milliseconds(1), [&](const Entry &) {
        ++calls;
        return true;
    }));
    EXPECT_EQ(calls, 0);

    queue.publish();
    EXPECT_FALSE(queue.hasUnpublished());
    queue.close();
    std::vector<Entry> told;
    EXPECT_TRUE(queue.tellPublished(std::chrono::milliseconds(1), [&](const Entry &entry) {
        told.push_back(entry);
        return told.size() < 3;
    }));
    ASSERT_EQ(told.size(), 3u);
    EXPECT_TRUE(told[2] == expected[2]);
    EXPECT_TRUE(queue.tellPublished(std::chrono::milliseconds(1), [&](const Entry &) {
        ++calls;
        return true;
    }));
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace quorin::zip
