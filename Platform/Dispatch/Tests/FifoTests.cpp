// The queues' first-in first-out list: order and ownership of its values
// across chunk boundaries and hand-overs.
#include "../DispatchInternal.h"

#include <gtest/gtest.h>

#include <vector>

using dispatch_detail::Fifo;

namespace {

// A value that counts the live instances, so a value destroyed twice or
// never shows.
struct Tracked {
    static inline int live = 0;

    explicit Tracked(int value)
        : value(value)
    {
        ++live;
    }
    Tracked(Tracked&& other) noexcept
        : value(other.value)
    {
        other.value = -1;
        ++live;
    }
    Tracked& operator=(Tracked&&) = delete;
    ~Tracked() { --live; }

    int value;
};

constexpr int kChunk = int(Fifo<Tracked>::kChunkItems);

std::vector<int> takeAll(Fifo<Tracked>& list)
{
    std::vector<int> values;
    while (!list.isEmpty()) {
        // Both ways of taking the front: moved out, or used in place.
        if (values.size() % 2) {
            values.push_back(list.pop().value);
        } else {
            values.push_back(list.front().value);
            list.dropFront();
        }
    }
    return values;
}

std::vector<int> range(int from, int to)
{
    std::vector<int> values;
    for (int i = from; i < to; ++i)
        values.push_back(i);
    return values;
}

}

TEST(DispatchFifo, KeepsOrderAndOwnershipAcrossChunksAndHandOvers)
{
    struct Case {
        const char* name;
        int sourceCount; // pushed to the source
        int sourceTaken; // taken from its front before the hand-over
        int targetCount; // already in the target
    };
    const Case cases[] = {
        { "empty source", 0, 0, 3 },
        { "into an empty target", 2 * kChunk + 5, kChunk + 1, 0 },
        { "into a target ending mid-chunk", 2 * kChunk + 5, 7, 5 },
        { "into a target ending on a chunk's end", kChunk, 0, kChunk },
        { "source taken to empty", kChunk + 3, kChunk + 3, 4 },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        {
            Fifo<Tracked> source;
            Fifo<Tracked> target;
            for (int i = 0; i < test.targetCount; ++i)
                target.push(Tracked(1000 + i));
            for (int i = 0; i < test.sourceCount; ++i)
                source.push(Tracked(i));
            for (int i = 0; i < test.sourceTaken; ++i) {
                ASSERT_EQ(source.front().value, i);
                source.dropFront();
            }
            source.moveAllTo(target);
            EXPECT_TRUE(source.isEmpty());
            ASSERT_EQ(target.size(), size_t(test.targetCount + test.sourceCount - test.sourceTaken));
            EXPECT_EQ(Tracked::live, int(target.size()));

            // Both lists go on taking values after the hand-over.
            source.push(Tracked(-5));
            target.push(Tracked(5000));
            std::vector<int> expected = range(1000, 1000 + test.targetCount);
            for (int value : range(test.sourceTaken, test.sourceCount))
                expected.push_back(value);
            expected.push_back(5000);
            EXPECT_EQ(takeAll(target), expected);
            EXPECT_EQ(takeAll(source), std::vector<int> { -5 });
            EXPECT_EQ(Tracked::live, 0);

            // Values left in a list go with it.
            for (int i = 0; i < kChunk + 2; ++i)
                target.push(Tracked(i));
        }
        EXPECT_EQ(Tracked::live, 0);
    }
}
