// IOBuf: storage forms, sharing, chains, coalescing and reserving room.
#include <mossbank/io/IOBuf.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using mossbank::IOBuf;

namespace {

std::unique_ptr<IOBuf> bufferWith(const std::string& text, uint64_t headroom = 0, uint64_t capacity = 64)
{
    auto buf = IOBuf::create(capacity);
    buf->trimStart(0);
    buf->reserve(headroom, text.size());
    memcpy(buf->writableData(), text.data(), text.size());
    buf->append(text.size());
    return buf;
}

std::string chainText(const IOBuf& head)
{
    std::string out;
    const IOBuf* current = &head;
    do {
        out.append(reinterpret_cast<const char*>(current->data()), current->length());
        current = current->next();
    } while (current != &head);
    return out;
}

// A combined block puts the data right behind the object.
bool isCombined(const IOBuf& buf)
{
    auto* object = reinterpret_cast<const uint8_t*>(&buf);
    return buf.buffer() > object && buf.buffer() - object < 256;
}

} // namespace

TEST(IOBufTest, CreateChoosesCombinedBlockUpToLimit)
{
    struct Case {
        uint64_t capacity;
        bool combined;
    } cases[] = {{0, true}, {1, true}, {1024, true}, {1025, false}, {100000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capacity);
        auto buf = IOBuf::create(c.capacity);
        EXPECT_GE(buf->capacity(), c.capacity);
        EXPECT_EQ(buf->length(), 0u);
        EXPECT_EQ(buf->headroom(), 0u);
        EXPECT_EQ(isCombined(*buf), c.combined);
        EXPECT_FALSE(buf->isChained());
        EXPECT_FALSE(buf->isShared());
        // The whole reported capacity is writable.
        memset(buf->writableTail(), 0xab, buf->tailroom());
    }
}

TEST(IOBufTest, CloneSharesStorageAndOutlivesOriginal)
{
    for (uint64_t capacity : {64u, 4096u}) {
        SCOPED_TRACE(capacity);
        auto original = bufferWith("hello world", 0, capacity);
        auto clone = original->cloneOne();
        EXPECT_EQ(clone->data(), original->data());
        EXPECT_TRUE(original->isShared());
        EXPECT_TRUE(clone->isShared());

        auto second = original->cloneOne();
        second.reset();
        EXPECT_TRUE(clone->isShared());

        // The object of a combined block goes first; its data stays valid.
        original.reset();
        EXPECT_EQ(chainText(*clone), "hello world");
        EXPECT_FALSE(clone->isShared());
    }
}

TEST(IOBufTest, BufferWithoutStorageCountsAsShared)
{
    IOBuf empty;
    EXPECT_TRUE(empty.isShared());
    EXPECT_EQ(empty.capacity(), 0u);
    empty.reserve(4, 8);
    EXPECT_FALSE(empty.isShared());
    EXPECT_GE(empty.headroom(), 4u);
    EXPECT_GE(empty.tailroom(), 8u);
}

TEST(IOBufTest, AppendChainLinksInOrderAndPopDetachesHead)
{
    auto head = bufferWith("a");
    auto other = bufferWith("b");
    other->appendChain(bufferWith("c"));
    other->appendChain(bufferWith("d"));
    head->appendChain(std::move(other));
    EXPECT_EQ(head->countChainElements(), 4u);
    EXPECT_EQ(head->chainDataLength(), 4u);
    EXPECT_EQ(chainText(*head), "abcd");
    EXPECT_EQ(chainText(*head->prev()), "dabc");

    auto rest = head->pop();
    EXPECT_FALSE(head->isChained());
    EXPECT_EQ(chainText(*rest), "bcd");
    EXPECT_EQ(head->pop(), nullptr);

    auto middle = rest->next()->unlink();
    EXPECT_EQ(chainText(*middle), "c");
    EXPECT_EQ(chainText(*rest), "bd");
}

TEST(IOBufTest, CloneOfChainClonesEveryElement)
{
    auto head = bufferWith("one");
    head->appendChain(bufferWith("two"));
    head->appendChain(bufferWith("three"));
    auto copy = head->clone();
    EXPECT_EQ(copy->countChainElements(), 3u);
    EXPECT_EQ(chainText(*copy), "onetwothree");
    EXPECT_EQ(copy->next()->data(), head->next()->data());
    head.reset();
    EXPECT_EQ(chainText(*copy), "onetwothree");
}

TEST(IOBufTest, CoalesceKeepsHeadroomOfFirstAndTailroomOfLast)
{
    auto head = bufferWith("0123456789", 7, 64);
    auto middle = IOBuf::create(16);
    auto last = bufferWith("abcde", 0, 200);
    uint64_t lastTailroom = last->tailroom();
    head->appendChain(std::move(middle));
    head->appendChain(std::move(last));

    auto window = head->coalesce();
    EXPECT_FALSE(head->isChained());
    EXPECT_EQ(window.size(), 15u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(window.data()), window.size()), "0123456789abcde");
    EXPECT_EQ(head->headroom(), 7u);
    EXPECT_GE(head->tailroom(), lastTailroom);
    EXPECT_FALSE(head->isShared());

    // Unchained: unchanged window.
    auto same = head->coalesce();
    EXPECT_EQ(same.data(), head->data());
}

TEST(IOBufTest, CoalesceOfSharedChainLeavesClonesIntact)
{
    auto head = bufferWith("abc");
    head->appendChain(bufferWith("def"));
    auto clone = head->clone();
    head->coalesce();
    EXPECT_EQ(chainText(*head), "abcdef");
    EXPECT_EQ(chainText(*clone), "abcdef");
    EXPECT_EQ(clone->countChainElements(), 2u);
}

TEST(IOBufTest, ReserveKeepsDataAndMakesRoom)
{
    struct Case {
        const char* name;
        uint64_t capacity, headroom, length, minHeadroom, minTailroom;
    } cases[] = {
        {"already enough", 4096, 10, 100, 5, 50},
        {"empty window moves", 4096, 100, 0, 10, 3000},
        {"moves within storage", 4096, 2000, 100, 0, 3500},
        {"grows nearly full block", 1100, 0, 1000, 0, 500},
        {"grows with kept headroom", 1100, 60, 1000, 10, 500},
        {"new block for headroom", 4096, 0, 100, 5000, 0},
        {"combined block grows", 64, 0, 40, 16, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto buf = IOBuf::create(c.capacity);
        buf->reserve(c.headroom, 0);
        std::string text(c.length, '\0');
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<char>('a' + i % 26);
        memcpy(buf->writableData(), text.data(), text.size());
        buf->append(text.size());
        const uint8_t* before = buf->data();

        buf->reserve(c.minHeadroom, c.minTailroom);
        EXPECT_GE(buf->headroom(), c.minHeadroom);
        EXPECT_GE(buf->tailroom(), c.minTailroom);
        EXPECT_EQ(chainText(*buf), text);
        if (std::string(c.name) == "already enough") {
            EXPECT_EQ(buf->data(), before);
        }
        // The room reported is really there.
        memset(buf->writableTail(), 0, buf->tailroom());
        memset(buf->writableBuffer(), 0, buf->headroom());
    }
}

TEST(IOBufTest, MoveAssignmentTakesOverChain)
{
    auto head = bufferWith("xy");
    head->appendChain(bufferWith("z"));
    IOBuf target(16);
    target = std::move(*head);
    EXPECT_EQ(chainText(target), "xyz");
    EXPECT_EQ(target.countChainElements(), 2u);
    EXPECT_FALSE(head->isChained());
    EXPECT_EQ(head->length(), 0u);
    EXPECT_EQ(head->capacity(), 0u);
}

TEST(IOBufTest, ReleasingForeignObjectIsFatal)
{
    // A heap object without the buffer prefix is refused.
    EXPECT_DEATH(
        {
            auto* raw = static_cast<uint8_t*>(malloc(256));
            memset(raw, 0, 256);
            void* volatile foreign = raw + 64;
            IOBuf::operator delete(foreign);
        },
        "storage->prefix.magic == static_cast<uint16_t>\\(kHeapMagic\\)");
}
