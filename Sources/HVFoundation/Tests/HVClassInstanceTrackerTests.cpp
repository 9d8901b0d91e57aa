// HVClassInstanceTrackerTests.cpp: live instances listed through the hooked
// alloc and dealloc.
#include <HVFoundation/HVClassInstanceTracker.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSPointerArray.h>
#include <ObjC/Runtime.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

class Tracked : public NSObject {
    OBJC_CLASS(Tracked, NSObject)
};

// Every instance is equal to every other.
class EqualTracked : public NSObject {
    OBJC_CLASS(EqualTracked, NSObject)
public:
    bool isEqual(const NSObject* other) const override { return other && other->isMemberOfClass(getClass()); }
    NSUInteger hash() const override { return 1; }
};

class TwiceTracked : public NSObject {
    OBJC_CLASS(TwiceTracked, NSObject)
};

}
OBJC_REGISTER_CLASS(Tracked)
OBJC_REGISTER_CLASS(EqualTracked)
OBJC_REGISTER_CLASS(TwiceTracked)

namespace {

std::vector<const void*> listed(Class cls)
{
    std::vector<const void*> pointers;
    Ref<NSPointerArray> list = HVClassInstanceTracker::instancesOfClass(cls);
    for (NSUInteger index = 0; list && index < list->count(); ++index)
        pointers.push_back(list->pointerAtIndex(index));
    return pointers;
}

class HVClassInstanceTrackerTest : public SoftAssertCapture { };

}

TEST_F(HVClassInstanceTrackerTest, ListsInstancesMadeThroughAllocUntilTheyAreDestroyed)
{
    Class cls = Tracked::classObject();
    EXPECT_FALSE(HVClassInstanceTracker::instancesOfClass(cls)) << "never registered";
    HVClassInstanceTracker::registerClass(cls);
    EXPECT_TRUE(HVClassInstanceTracker::instancesOfClass(cls));

    Ref<NSObject> first = cls->createInstance();
    Ref<NSObject> second = objc_msgSendClass(cls, SELECTOR(alloc));
    Ref<Tracked> unlisted = make<Tracked>();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(listed(cls), (std::vector<const void*> { first.get(), second.get() }));

    // The list does not keep its instances alive.
    Weak<NSObject> weakFirst = first;
    first = nullptr;
    EXPECT_FALSE(weakFirst.lock());
    EXPECT_EQ(listed(cls), std::vector<const void*> { second.get() });
    second = nullptr;
    unlisted = nullptr;
    EXPECT_TRUE(listed(cls).empty());
    EXPECT_TRUE(takeAssertionReasons().empty());
}

TEST_F(HVClassInstanceTrackerTest, DestroyingOneOfTwoEqualInstancesRemovesBoth)
{
    Class cls = EqualTracked::classObject();
    HVClassInstanceTracker::registerClass(cls);
    Ref<NSObject> first = cls->createInstance();
    Ref<NSObject> second = cls->createInstance();
    ASSERT_EQ(listed(cls).size(), 2u);
    first = nullptr;
    EXPECT_TRUE(listed(cls).empty());
    EXPECT_TRUE(second->isMemberOfClass(cls));
}

TEST_F(HVClassInstanceTrackerTest, RegisteringTwiceReportsOnceAndKeepsOneHook)
{
    Class cls = TwiceTracked::classObject();
    HVClassInstanceTracker::registerClass(cls);
    HVClassInstanceTracker::registerClass(cls);
    std::vector<std::string> assertions = takeAssertionReasons();
    ASSERT_EQ(assertions.size(), 1u);
    EXPECT_NE(assertions[0].find("class TwiceTracked already registered"), std::string::npos) << assertions[0];

    Ref<NSObject> instance = cls->createInstance();
    EXPECT_EQ(listed(cls), std::vector<const void*> { instance.get() });
    instance = nullptr;
    EXPECT_TRUE(listed(cls).empty());
}
