// SideTableTests.cpp: associated objects and @synchronized.
#include <ObjC/NSObject.h>
#include <ObjC/Runtime.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

// A copyable value that counts its copies.
class STValue : public NSObject {
    OBJC_CLASS(STValue, NSObject)
public:
    explicit STValue(int number = 0) : m_number(number) { }
    int number() const { return m_number; }
    Ref<NSObject> copyWithZone() const override { return make<STValue>(m_number); }
    bool isEqual(const NSObject* other) const override
    {
        auto* value = dyn_cast<STValue>(other);
        return value && value->m_number == m_number;
    }
    NSUInteger hash() const override { return static_cast<NSUInteger>(m_number); }

    // Run by the destructor.
    std::function<void()> onDestroy;
    ~STValue() override
    {
        if (onDestroy)
            onDestroy();
    }

private:
    int m_number;
};

const char kFirstKey = 0;
const char kSecondKey = 0;

}
OBJC_REGISTER_CLASS(STValue)

TEST(AssociatedObjects, PoliciesRetainCopyOrAssign)
{
    struct Case {
        const char* name;
        objc_AssociationPolicy policy;
        bool sameObject;
        NSUInteger retainCountWhileAssociated;
    };
    const Case cases[] = {
        { "assign", OBJC_ASSOCIATION_ASSIGN, true, 1 },
        { "retain", OBJC_ASSOCIATION_RETAIN, true, 2 },
        { "retain nonatomic", OBJC_ASSOCIATION_RETAIN_NONATOMIC, true, 2 },
        { "copy", OBJC_ASSOCIATION_COPY, false, 1 },
        { "copy nonatomic", OBJC_ASSOCIATION_COPY_NONATOMIC, false, 1 },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Ref<NSObject> owner = make<NSObject>();
        Ref<STValue> value = make<STValue>(7);
        objc_setAssociatedObject(owner, &kFirstKey, value, test.policy);
        EXPECT_EQ(value->retainCount(), test.retainCountWhileAssociated);

        Ref<NSObject> stored = objc_getAssociatedObject(owner, &kFirstKey);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored.get() == value.get(), test.sameObject);
        EXPECT_TRUE(stored->isEqual(value));
        EXPECT_FALSE(objc_getAssociatedObject(owner, &kSecondKey)) << "keys are separate";
    }
}

TEST(AssociatedObjects, ValuesAreReleasedWithTheOwner)
{
    Ref<NSObject> owner = make<NSObject>();
    Ref<STValue> retained = make<STValue>(1);
    Weak<STValue> retainedWeak = retained;
    objc_setAssociatedObject(owner, &kFirstKey, retained, OBJC_ASSOCIATION_RETAIN);
    objc_setAssociatedObject(owner, &kSecondKey, make<STValue>(2), OBJC_ASSOCIATION_COPY);
    retained = nullptr;
    EXPECT_TRUE(retainedWeak.lock()) << "the association keeps it";
    owner = nullptr;
    EXPECT_FALSE(retainedWeak.lock());
}

TEST(AssociatedObjects, ReplacingOrClearingReleasesTheOldValue)
{
    Ref<NSObject> owner = make<NSObject>();
    Ref<STValue> first = make<STValue>(1);
    objc_setAssociatedObject(owner, &kFirstKey, first, OBJC_ASSOCIATION_RETAIN);
    objc_setAssociatedObject(owner, &kFirstKey, make<STValue>(2), OBJC_ASSOCIATION_RETAIN);
    EXPECT_EQ(first->retainCount(), 1u);
    EXPECT_EQ(dyn_cast<STValue>(objc_getAssociatedObject(owner, &kFirstKey).get())->number(), 2);

    objc_setAssociatedObject(owner, &kFirstKey, nullptr, OBJC_ASSOCIATION_RETAIN);
    EXPECT_FALSE(objc_getAssociatedObject(owner, &kFirstKey));

    objc_setAssociatedObject(owner, &kFirstKey, first, OBJC_ASSOCIATION_RETAIN);
    objc_setAssociatedObject(owner, &kSecondKey, first, OBJC_ASSOCIATION_RETAIN);
    EXPECT_EQ(first->retainCount(), 3u);
    objc_removeAssociatedObjects(owner);
    EXPECT_EQ(first->retainCount(), 1u);
    EXPECT_FALSE(objc_getAssociatedObject(owner, &kSecondKey));
}

// A value whose destruction associates another value with the dying owner:
// that one must go with the owner too.
TEST(AssociatedObjects, ValuesAddedWhileTheOwnerIsDestroyedAreReleased)
{
    Ref<NSObject> owner = make<NSObject>();
    Weak<STValue> lateWeak;
    Ref<STValue> value = make<STValue>(1);
    NSObject* ownerPointer = owner;
    value->onDestroy = [&] {
        Ref<STValue> late = make<STValue>(2);
        lateWeak = late;
        objc_setAssociatedObject(ownerPointer, &kSecondKey, late, OBJC_ASSOCIATION_RETAIN);
    };
    objc_setAssociatedObject(owner, &kFirstKey, value, OBJC_ASSOCIATION_RETAIN);
    value = nullptr;
    owner = nullptr;
    EXPECT_FALSE(lateWeak.lock());
}

TEST(Synchronized, IsRecursiveOnOneThread)
{
    Ref<NSObject> object = make<NSObject>();
    int depth = 0;
    OBJC_SYNCHRONIZED(object)
    {
        ++depth;
        OBJC_SYNCHRONIZED(object)
        {
            ++depth;
        }
    }
    EXPECT_EQ(depth, 2);
}

TEST(Synchronized, ExcludesOtherThreadsForTheSameObjectOnly)
{
    Ref<NSObject> object = make<NSObject>();
    Ref<NSObject> other = make<NSObject>();
    std::promise<void> entered;
    std::promise<void> leave;
    std::thread holder([&] {
        OBJC_SYNCHRONIZED(object)
        {
            entered.set_value();
            leave.get_future().wait();
        }
    });
    entered.get_future().wait();

    auto lockOther = std::async(std::launch::async, [&] { OBJC_SYNCHRONIZED(other) { } });
    EXPECT_EQ(lockOther.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "another object's lock is free";

    auto lockSame = std::async(std::launch::async, [&] { OBJC_SYNCHRONIZED(object) { } });
    EXPECT_EQ(lockSame.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout) << "held by the other thread";
    leave.set_value();
    EXPECT_EQ(lockSame.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    holder.join();
}

TEST(Synchronized, SerialisesUnsynchronisedWork)
{
    Ref<NSObject> object = make<NSObject>();
    long counter = 0; // deliberately not atomic
    std::atomic<int> inside { 0 };
    std::atomic<int> overlaps { 0 };
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            for (int n = 0; n < 2000; ++n) {
                OBJC_SYNCHRONIZED(object)
                {
                    if (inside.fetch_add(1) != 0)
                        ++overlaps;
                    ++counter;
                    inside.fetch_sub(1);
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 8000);
    EXPECT_EQ(overlaps.load(), 0);
}
