// ObjectMemoryTests.cpp: objects' memory from pages of small blocks owned by
// threads. A block must never serve an object larger than itself: the
// objects below fill themselves with a pattern that a too-small block, or
// one handed out twice, would spoil.
#include <ObjC/NSObject.h>

#include "../ObjectMemory.h"

#include <Foundation/NSString.h>

#include <dispatch/thread.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Objects of three sizes, each filled with a byte of its own.
template<size_t Bytes>
class Patterned : public NSObject {
public:
    explicit Patterned(uint8_t fill) : m_fill(fill) { std::memset(m_payload, fill, Bytes); }
    bool isIntact() const
    {
        for (uint8_t byte : m_payload) {
            if (byte != m_fill)
                return false;
        }
        return true;
    }

private:
    uint8_t m_fill;
    uint8_t m_payload[Bytes];
};

class SmallPatterned : public Patterned<8> {
    OBJC_CLASS(SmallPatterned, NSObject)
public:
    using Patterned::Patterned;
};
class MiddlePatterned : public Patterned<100> {
    OBJC_CLASS(MiddlePatterned, NSObject)
public:
    using Patterned::Patterned;
};
class LargePatterned : public Patterned<200> {
    OBJC_CLASS(LargePatterned, NSObject)
public:
    using Patterned::Patterned;
};

}
OBJC_REGISTER_CLASS(SmallPatterned)
OBJC_REGISTER_CLASS(MiddlePatterned)
OBJC_REGISTER_CLASS(LargePatterned)

namespace {

// Keeps every other object made, so that freed blocks of every size are
// reused between live ones; strings of many lengths have blocks larger than
// their class says when they are freed.
struct Population {
    std::vector<Ref<SmallPatterned>> small;
    std::vector<Ref<MiddlePatterned>> middle;
    std::vector<Ref<LargePatterned>> large;
    std::vector<std::pair<Ref<NSString>, std::string>> strings;

    void grow(int rounds, uint8_t fill)
    {
        for (int i = 0; i < rounds; ++i) {
            auto s = make<SmallPatterned>(fill);
            auto m = make<MiddlePatterned>(fill);
            auto l = make<LargePatterned>(fill);
            std::string text(static_cast<size_t>(i % 300), static_cast<char>('a' + i % 26));
            Ref<NSString> string = NSString::stringWithUTF8String(text.c_str());
            if (i % 2)
                continue;
            small.push_back(s);
            middle.push_back(m);
            large.push_back(l);
            strings.emplace_back(string, text);
        }
    }

    bool isIntact() const
    {
        for (const auto& object : small) {
            if (!object->isIntact())
                return false;
        }
        for (const auto& object : middle) {
            if (!object->isIntact())
                return false;
        }
        for (const auto& object : large) {
            if (!object->isIntact())
                return false;
        }
        for (const auto& [string, text] : strings) {
            if (string->utf8() != text)
                return false;
        }
        return true;
    }
};

TEST(ObjectMemory, BlocksServeObjectsNoLargerThanThemselves)
{
    Population population;
    for (uint8_t fill = 1; fill <= 4; ++fill)
        population.grow(600, fill);
    EXPECT_TRUE(population.isIntact());
}

// Objects made on one thread and released on another go back to the maker's
// pages, which outlive the maker and serve the next thread that needs them.
TEST(ObjectMemory, ObjectsMoveBetweenThreads)
{
    Population made;
    pthread_t maker = dispatch_thread_start_joinable([&] { made.grow(2000, 7); });
    dispatch_thread_join(maker);
    ASSERT_TRUE(made.isIntact());

    Population remade;
    pthread_t releaser = dispatch_thread_start_joinable([&] {
        Population taken = std::move(made);
        taken = Population();
        remade.grow(2000, 9);
    });
    dispatch_thread_join(releaser);
    EXPECT_TRUE(remade.isIntact());

    Population local;
    local.grow(500, 11);
    remade = Population();
    EXPECT_TRUE(local.isIntact());
}

// Objects made here and released by other threads fill this thread's pages
// again: a producer handing its objects to consumers runs in the same few
// pages however long it goes on.
TEST(ObjectMemory, PagesFilledByRemoteFreesServeAgain)
{
    constexpr int kRounds = 40;
    constexpr int kObjects = 20000;
    auto round = [&](uint8_t fill) {
        std::vector<Ref<MiddlePatterned>> objects;
        objects.reserve(kObjects);
        for (int i = 0; i < kObjects; ++i)
            objects.push_back(make<MiddlePatterned>(fill));
        for (const auto& object : objects)
            ASSERT_TRUE(object->isIntact());
        pthread_t consumer = dispatch_thread_start_joinable([taken = std::move(objects)]() mutable { taken.clear(); });
        dispatch_thread_join(consumer);
    };
    round(1);
    round(2);
#if !defined(OBJC_MEMORY_UNCACHED)
    size_t before = objc_memory::pagesCarved();
#endif
    for (int i = 0; i < kRounds; ++i)
        round(static_cast<uint8_t>(3 + i));
#if !defined(OBJC_MEMORY_UNCACHED)
    // One round takes about 30 pages.
    EXPECT_LT(objc_memory::pagesCarved() - before, 100u);
#endif
}

}
