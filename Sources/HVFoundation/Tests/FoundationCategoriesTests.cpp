// FoundationCategoriesTests.cpp: index paths from a row and a section,
// block timers on the run loop, and geometry values under fixed type
// encodings.
#include <HVFoundation/NSIndexPath+HVFoundation.h>
#include <HVFoundation/NSTimer+HVFoundation.h>
#include <HVFoundation/NSValue+HVFoundation.h>

#include <Foundation/NSData.h>
#include <Foundation/NSKeyedArchiver.h>
#include <Foundation/NSKeyedUnarchiver.h>
#include <Foundation/NSRunLoop.h>

#include <Testing/ManualClock.h>
#include <Testing/RunLoopPump.h>

#include <gtest/gtest.h>

TEST(NSIndexPathHVFoundation, SectionComesFirstAndRowSecond)
{
    Ref<NSIndexPath> path = hv::initForRow(5, 2);
    EXPECT_EQ(path->length(), 2u);
    EXPECT_EQ(path->indexAtPosition(0), 2u);
    EXPECT_EQ(path->section(), 2);
    EXPECT_EQ(path->row(), 5);
    EXPECT_TRUE(path->isEqual(NSIndexPath::indexPathForRow(5, 2).get()));
}

class BlockTimerTest : public ::testing::Test {
protected:
    // Moves the clock in steps of a second, letting timers fire at each.
    void advance(int seconds)
    {
        for (int i = 0; i < seconds; ++i) {
            m_clock.advance(1);
            EXPECT_TRUE(Testing::pumpMainRunLoopUntilDueWorkRan());
        }
    }
    Testing::ManualClock m_clock;
};

TEST_F(BlockTimerTest, RepeatingTimerCallsItsBlockUntilInvalidated)
{
    int calls = 0;
    Ref<NSTimer> timer = hv::scheduledTimerWithTimeInterval(2, true, [&calls] { ++calls; });
    ASSERT_TRUE(timer->isValid());
    advance(7);
    EXPECT_EQ(calls, 3);
    timer->invalidate();
    advance(4);
    EXPECT_EQ(calls, 3);
    // A firing that was already on its way finds the timer invalid.
    hv::_performBlockForTimer(timer.get());
    timer->fire();
    EXPECT_EQ(calls, 3);
}

TEST_F(BlockTimerTest, TimerKeepsTheBlockAndFiresOnceUnlessRepeating)
{
    auto counter = make<NSObject>();
    Weak<NSObject> weakCounter(counter);
    int calls = 0;
    Ref<NSTimer> timer = hv::scheduledTimerWithTimeInterval(1, false, [&calls, counter] { ++calls; });
    counter = nullptr;
    EXPECT_TRUE(weakCounter.lock());
    advance(3);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(timer->isValid());
    // Invalidation lets the block go.
    EXPECT_FALSE(weakCounter.lock());
}

TEST_F(BlockTimerTest, UnscheduledTimerWaitsForARunLoop)
{
    int calls = 0;
    Ref<NSTimer> timer = hv::timerWithTimeInterval(1, true, [&calls] { ++calls; });
    advance(3);
    EXPECT_EQ(calls, 0);
    NSRunLoop::currentRunLoop()->addTimer(timer, NSDefaultRunLoopMode);
    advance(2);
    EXPECT_GE(calls, 1);
    // A block that invalidates its own timer runs to its end.
    Ref<NSTimer> selfStopping;
    selfStopping = hv::scheduledTimerWithTimeInterval(1, true, [&] { selfStopping->invalidate(); ++calls; });
    int before = calls;
    timer->invalidate();
    advance(3);
    EXPECT_EQ(calls, before + 1);
}

TEST(NSValueHVFoundation, ValuesAreThePlatformsGeometryValues)
{
    CGRect rect = CGRectMake(1, 2.5, -3, 4e6);
    CGPoint point = CGPointMake(-7, 0.125);
    CGSize size = CGSizeMake(320, 568);
    UIEdgeInsets insets = UIEdgeInsetsMake(1, 2, 3, 4);
    struct Case {
        const char* encoding;
        Ref<NSValue> value;
        // The same geometry boxed by UIGeometry.
        Ref<NSValue> platformValue;
        // UIGeometry's reader gives the geometry back.
        bool readsBack;
    } cases[] = {
        { "{CGRect={CGPoint=ff}{CGSize=ff}}", hv::initWithCGRect(rect), valueWithCGRect(rect), CGRectEqualToRect(CGRectValue(hv::initWithCGRect(rect).get()), rect) },
        { "{CGPoint=ff}", hv::initWithCGPoint(point), valueWithCGPoint(point), CGPointEqualToPoint(CGPointValue(hv::initWithCGPoint(point).get()), point) },
        { "{CGSize=ff}", hv::initWithCGSize(size), valueWithCGSize(size), CGSizeEqualToSize(CGSizeValue(hv::initWithCGSize(size).get()), size) },
        { "{UIEdgeInsets=ffff}", hv::initWithUIEdgeInsets(insets), valueWithUIEdgeInsets(insets),
            UIEdgeInsetsEqualToEdgeInsets(UIEdgeInsetsValue(hv::initWithUIEdgeInsets(insets).get()), insets) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        EXPECT_STREQ(c.value->objCType(), c.encoding);
        EXPECT_STREQ(c.platformValue->objCType(), c.encoding);
        EXPECT_TRUE(c.readsBack);
        EXPECT_TRUE(c.value->isEqual(c.platformValue.get()));
        EXPECT_TRUE(c.platformValue->isEqual(c.value.get()));
        EXPECT_EQ(c.value->hash(), c.platformValue->hash());
    }
    EXPECT_TRUE(hv::initWithCGPoint(CGPointMake(1, 2))->isEqual(hv::initWithCGPoint(CGPointMake(1, 2)).get()));
    EXPECT_FALSE(hv::initWithCGPoint(CGPointMake(1, 2))->isEqual(hv::initWithCGSize(CGSizeMake(1, 2)).get()));
    // A reader of another type answers zero, as for UIGeometry's own values.
    EXPECT_TRUE(CGRectEqualToRect(CGRectValue(hv::initWithUIEdgeInsets(insets).get()), CGRectZero));
    EXPECT_TRUE(CGSizeEqualToSize(CGSizeValue(hv::initWithCGPoint(point).get()), CGSizeZero));
}

TEST(NSValueHVFoundation, GeometryValuesArchive)
{
    for (Ref<NSValue> value : { hv::initWithCGRect(CGRectMake(0.1f, -2.5f, 1234.567f, 1e-7f)), hv::initWithCGPoint(CGPointMake(1.5, -2)), hv::initWithCGSize(CGSizeMake(320, 0.125)) }) {
        SCOPED_TRACE(value->objCType());
        Ref<NSObject> copy = NSKeyedUnarchiver::unarchiveObjectWithData(NSKeyedArchiver::archivedDataWithRootObject(value.get()).get());
        ASSERT_TRUE(copy);
        EXPECT_TRUE(copy->isEqual(value.get()));
    }
}

TEST(NSValueHVFoundation, EdgeInsetsComeBackOut)
{
    UIEdgeInsets insets = UIEdgeInsetsMake(1.5, -2, 30, 0.25);
    EXPECT_TRUE(UIEdgeInsetsEqualToEdgeInsets(hv::edgeInsetsValue(hv::initWithUIEdgeInsets(insets).get()), insets));
    EXPECT_TRUE(UIEdgeInsetsEqualToEdgeInsets(hv::edgeInsetsValue(valueWithUIEdgeInsets(insets).get()), insets));
    // The bytes of a rectangle read as insets, as the platform copies them.
    UIEdgeInsets fromRect = hv::edgeInsetsValue(hv::initWithCGRect(CGRectMake(1, 2, 3, 4)).get());
    EXPECT_TRUE(UIEdgeInsetsEqualToEdgeInsets(fromRect, UIEdgeInsetsMake(1, 2, 3, 4)));
    // A point is shorter: the rest stays zero.
    EXPECT_TRUE(UIEdgeInsetsEqualToEdgeInsets(hv::edgeInsetsValue(hv::initWithCGPoint(CGPointMake(7, 8)).get()), UIEdgeInsetsMake(7, 8, 0, 0)));
    EXPECT_TRUE(UIEdgeInsetsEqualToEdgeInsets(hv::edgeInsetsValue(nullptr), UIEdgeInsetsZero));
}
