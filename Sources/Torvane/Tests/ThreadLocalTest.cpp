// Thread-local slots and the per-thread request context.
#include <mossbank/ThreadLocal.h>
#include <mossbank/io/async/RequestContext.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using mossbank::RequestContext;
using mossbank::ThreadLocalSlot;

namespace {

// Counts live instances and deletions, so disposal is observable.
struct Tracked {
    static std::atomic<int> live;
    static std::atomic<int> deleted;
    explicit Tracked(int v = 0)
        : value(v)
    {
        ++live;
    }
    ~Tracked()
    {
        --live;
        ++deleted;
    }
    int value;
};
std::atomic<int> Tracked::live {0};
std::atomic<int> Tracked::deleted {0};

class ThreadLocalTest : public testing::Test {
protected:
    void SetUp() override
    {
        Tracked::live = 0;
        Tracked::deleted = 0;
    }
};

} // namespace

TEST_F(ThreadLocalTest, ReleasedIdIsHandedOutNext)
{
    auto& registry = mossbank::threadlocal_detail::Registry::instance();
    int a = registry.allocateId();
    int b = registry.allocateId();
    EXPECT_GE(a, 1);
    EXPECT_GE(b, 1);
    EXPECT_NE(a, b);
    registry.destroyId(a);
    registry.destroyId(b);
    // Last released, first handed out.
    EXPECT_EQ(registry.allocateId(), b);
    EXPECT_EQ(registry.allocateId(), a);
    registry.destroyId(a);
    registry.destroyId(b);
}

TEST_F(ThreadLocalTest, ResetDisposesOldElementButNotTheSamePointer)
{
    ThreadLocalSlot<Tracked> slot;
    EXPECT_EQ(slot.get(), nullptr);
    auto* first = new Tracked(1);
    slot.reset(first);
    slot.reset(first);
    EXPECT_EQ(Tracked::deleted, 0);
    EXPECT_EQ(slot.get(), first);

    slot.reset(new Tracked(2));
    EXPECT_EQ(Tracked::deleted, 1);
    EXPECT_EQ(slot.get()->value, 2);
    slot.reset();
    EXPECT_EQ(Tracked::live, 0);
    EXPECT_EQ(slot.get(), nullptr);
}

TEST_F(ThreadLocalTest, EachThreadSeesItsOwnElementAndFreesItAtExit)
{
    ThreadLocalSlot<Tracked> slot;
    slot.reset(new Tracked(0));
    std::vector<std::thread> threads;
    std::atomic<int> mismatches {0};
    for (int i = 1; i <= 4; ++i) {
        threads.emplace_back([&, i] {
            if (slot.get() != nullptr)
                ++mismatches;
            slot.reset(new Tracked(i));
            if (slot.get()->value != i)
                ++mismatches;
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(mismatches, 0);
    // Each ended thread disposed its element exactly once; ours is intact.
    EXPECT_EQ(Tracked::deleted, 4);
    EXPECT_EQ(slot.get()->value, 0);

    // A thread that never touched a slot leaves nothing behind.
    std::thread([] {}).join();
    EXPECT_EQ(Tracked::deleted, 4);
}

TEST_F(ThreadLocalTest, DestroyingSlotDisposesElementsOfAllThreads)
{
    auto slot = std::make_unique<ThreadLocalSlot<Tracked>>();
    int id = slot->id();
    slot->reset(new Tracked(0));

    // A second thread sets an element, then waits while the slot goes.
    std::atomic<int> stage {0};
    std::thread other([&] {
        slot->reset(new Tracked(1));
        stage = 1;
        while (stage != 2)
            std::this_thread::yield();
        // The id's element reads as null here too once the slot is gone.
        auto& registry = mossbank::threadlocal_detail::Registry::instance();
        EXPECT_EQ(registry.existingElement(id), nullptr);
    });
    while (stage != 1)
        std::this_thread::yield();
    slot.reset();
    EXPECT_EQ(Tracked::deleted, 2);
    EXPECT_EQ(mossbank::threadlocal_detail::Registry::instance().existingElement(id), nullptr);
    stage = 2;
    other.join();
    // The other thread's exit had nothing left to dispose.
    EXPECT_EQ(Tracked::deleted, 2);
}

TEST_F(ThreadLocalTest, ElementDestructorMayUseOtherSlotsAtThreadExit)
{
    // Disposing one element at thread exit sets another slot's element;
    // that one must be freed too (ASan reports a leak otherwise).
    static ThreadLocalSlot<Tracked> second;
    struct UsesSecond {
        ~UsesSecond() { second.reset(new Tracked(7)); }
    };
    ThreadLocalSlot<UsesSecond> first;
    std::thread([&] { first.reset(new UsesSecond()); }).join();
    EXPECT_EQ(Tracked::live, 0);
    EXPECT_EQ(Tracked::deleted, 1);
}

TEST_F(ThreadLocalTest, ForkedChildKeepsOnlyForkingThreadsElements)
{
    auto slot = std::make_unique<ThreadLocalSlot<Tracked>>();
    slot->reset(new Tracked(1));
    std::atomic<int> stage {0};
    std::thread other([&] {
        slot->reset(new Tracked(2));
        stage = 1;
        while (stage != 2)
            std::this_thread::yield();
    });
    while (stage != 1)
        std::this_thread::yield();

    pid_t child = fork();
    if (child == 0) {
        // Only this thread exists here: releasing the slot disposes our
        // element alone, and the registry lock is free to take.
        int before = Tracked::deleted;
        bool ok = slot->get() != nullptr && slot->get()->value == 1;
        slot.reset();
        ok = ok && Tracked::deleted == before + 1;
        ThreadLocalSlot<Tracked> fresh;
        fresh.reset(new Tracked(3));
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    stage = 2;
    other.join();
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(slot->get()->value, 1);
}

TEST(RequestContextTest, SetAndSaveAcrossThreads)
{
    auto context = std::make_shared<RequestContext>();
    auto previous = RequestContext::setContext(context);
    EXPECT_EQ(RequestContext::saveContext(), context);

    std::thread([] { EXPECT_EQ(RequestContext::saveContext(), nullptr); }).join();

    // Clearing gives back the previous reference and leaves none current.
    EXPECT_EQ(RequestContext::setContext(nullptr), context);
    EXPECT_EQ(RequestContext::saveContext(), nullptr);
    RequestContext::setContext(previous);
}

TEST(RequestContextTest, SwitchedOffSavesNothingAndInstallsNothing)
{
    auto context = std::make_shared<RequestContext>();
    RequestContext::setEnabled(false);
    EXPECT_EQ(RequestContext::setContext(context), nullptr);
    EXPECT_EQ(RequestContext::saveContext(), nullptr);
    RequestContext::setEnabled(true);
    EXPECT_EQ(RequestContext::saveContext(), nullptr);
}
