// IOBufQueue: appending bytes and chains, preallocating, splitting.
#include <mossbank/io/IOBufQueue.h>

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

using mossbank::IOBuf;
using mossbank::IOBufQueue;

namespace {

std::string chainText(const IOBuf* head)
{
    std::string out;
    if (head == nullptr)
        return out;
    const IOBuf* current = head;
    do {
        out.append(reinterpret_cast<const char*>(current->data()), current->length());
        current = current->next();
    } while (current != head);
    return out;
}

std::string pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('A' + i % 23);
    return s;
}

std::unique_ptr<IOBuf> bufferWith(const std::string& text)
{
    auto buf = IOBuf::create(text.size() + 16);
    memcpy(buf->writableTail(), text.data(), text.size());
    buf->append(text.size());
    return buf;
}

} // namespace

TEST(IOBufQueueTest, AppendBytesSizesNewBuffers)
{
    struct Case {
        size_t bytes;
        size_t buffers;
    } cases[] = {{1, 1}, {1500, 1}, {5000, 1}, {20000, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        IOBufQueue queue(IOBufQueue::cacheChainLength());
        std::string text = pattern(c.bytes);
        queue.appendBytes(text.data(), text.size());
        EXPECT_EQ(queue.chainLength(), c.bytes);
        EXPECT_EQ(chainText(queue.front()), text);
        EXPECT_EQ(queue.front()->countChainElements(), c.buffers);
        const IOBuf* current = queue.front();
        do {
            EXPECT_GE(current->capacity(), 2000u);
            EXPECT_LT(current->capacity(), 8100u);
            current = current->next();
        } while (current != queue.front());
    }
}

TEST(IOBufQueueTest, SmallAppendsFillTheLastBuffer)
{
    IOBufQueue queue;
    for (int i = 0; i < 100; ++i)
        queue.appendBytes("0123456789", 10);
    EXPECT_EQ(queue.front()->countChainElements(), 1u);
    EXPECT_EQ(queue.front()->length(), 1000u);
}

TEST(IOBufQueueTest, AppendBytesNeverWritesIntoSharedBuffer)
{
    auto original = IOBuf::create(100);
    memcpy(original->writableTail(), "abc", 3);
    original->append(3);

    IOBufQueue queue;
    queue.appendChain(original->cloneOne());
    queue.appendBytes("XYZ", 3);
    EXPECT_EQ(chainText(queue.front()), "abcXYZ");
    EXPECT_EQ(queue.front()->countChainElements(), 2u);
    // The storage shared with `original` behind its window is untouched.
    EXPECT_NE(memcmp(original->tail(), "XYZ", 3), 0);
}

TEST(IOBufQueueTest, SplitMovesWholeBuffersAndClonesPartialOnes)
{
    IOBufQueue queue(IOBufQueue::cacheChainLength());
    queue.appendChain(bufferWith("hello"));
    queue.appendChain(bufferWith("world"));
    const IOBuf* first = queue.front();

    EXPECT_EQ(queue.split(0), nullptr);

    // Exactly the first buffer: that very buffer, no copy.
    auto head = queue.split(5);
    EXPECT_EQ(head.get(), first);
    EXPECT_FALSE(head->isChained());
    EXPECT_EQ(chainText(head.get()), "hello");

    // Fewer bytes than the head holds: a shared clone; the rest stays.
    auto part = queue.split(3);
    EXPECT_EQ(chainText(part.get()), "wor");
    EXPECT_TRUE(part->isShared());
    EXPECT_EQ(chainText(queue.front()), "ld");
    EXPECT_EQ(queue.chainLength(), 2u);

    EXPECT_THROW(
        {
            try {
                queue.split(3);
            } catch (const std::underflow_error& e) {
                EXPECT_STREQ(e.what(), "Attempt to remove more bytes than are present in IOBufQueue");
                throw;
            }
        },
        std::underflow_error);
}

TEST(IOBufQueueTest, SplitAcrossBuffersKeepsOrder)
{
    IOBufQueue queue(IOBufQueue::cacheChainLength());
    std::string text = pattern(12000);
    queue.appendBytes(text.data(), text.size());
    auto front = queue.split(9000);
    EXPECT_EQ(chainText(front.get()), text.substr(0, 9000));
    EXPECT_EQ(chainText(queue.front()), text.substr(9000));
    EXPECT_EQ(queue.chainLength(), 3000u);
}

TEST(IOBufQueueTest, PreallocateRespectsMinimumAndMaximum)
{
    IOBufQueue queue(IOBufQueue::cacheChainLength());
    auto [start, room] = queue.preallocate(100, 4000, 50);
    EXPECT_EQ(room, 50u);
    memcpy(start, "abcd", 4);
    queue.postallocate(4);
    EXPECT_EQ(queue.chainLength(), 4u);

    // Enough room left: same buffer, all of it offered.
    auto [again, moreRoom] = queue.preallocate(1000, 4000);
    EXPECT_EQ(again, static_cast<uint8_t*>(start) + 4);
    EXPECT_GE(moreRoom, 3000u);

    // Not enough: a new buffer of at least the minimum.
    auto [fresh, freshRoom] = queue.preallocate(10000, 4000);
    EXPECT_GE(freshRoom, 10000u);
    memcpy(fresh, "ef", 2);
    queue.postallocate(2);
    EXPECT_EQ(chainText(queue.front()), "abcdef");
}

TEST(IOBufQueueTest, PreallocateDoesNotOfferRoomInSharedStorage)
{
    IOBufQueue queue;
    queue.appendBytes("abcdef", 6);
    // A split-off clone shares the block; its tailroom overlaps our data.
    auto part = queue.split(3);
    IOBufQueue other;
    other.appendChain(std::move(part));
    auto [start, room] = other.preallocate(1, 100);
    memcpy(start, "ZZZ", 3);
    other.postallocate(3);
    EXPECT_EQ(chainText(queue.front()), "def");
    EXPECT_EQ(chainText(other.front()), "abcZZZ");
}

TEST(IOBufQueueTest, ChainLengthNeedsCaching)
{
    IOBufQueue plain;
    plain.appendBytes("x", 1);
    EXPECT_THROW(
        {
            try {
                (void)plain.chainLength();
            } catch (const std::invalid_argument& e) {
                EXPECT_STREQ(e.what(), "IOBufQueue: chain length not cached");
                throw;
            }
        },
        std::invalid_argument);

    IOBufQueue cached(IOBufQueue::cacheChainLength());
    cached.appendChain(bufferWith("12345"));
    cached.appendBytes("678", 3);
    cached.appendChain(nullptr);
    cached.split(4);
    cached.trimStart(2);
    EXPECT_EQ(cached.chainLength(), 2u);
    EXPECT_EQ(chainText(cached.front()), "78");
    auto all = cached.move();
    EXPECT_EQ(chainText(all.get()), "78");
    EXPECT_TRUE(cached.empty());
    EXPECT_EQ(cached.chainLength(), 0u);
}
