// HVExceptionGKObserverTests.cpp: the gatekeeper drives the assertion
// switch.
#include <HVFoundation/HVExceptionGKObserver.h>

#include <HVBase/HVAssert.h>

#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>

#include <gtest/gtest.h>

namespace {

// A gatekeeper answers its names by key and announces their changes.
class FakeGatekeeper : public NSObject {
    OBJC_CLASS(FakeGatekeeper, NSObject)
public:
    Ref<NSObject> valueForKey(NSString* key) const override
    {
        if (key->isEqualToString(NSSTR("mobile_ios_log_assert_in_production")))
            return m_value;
        return NSObject::valueForKey(key);
    }
    void setGate(NSObject* value)
    {
        willChangeValueForKey(NSSTR("mobile_ios_log_assert_in_production"));
        m_value = value;
        didChangeValueForKey(NSSTR("mobile_ios_log_assert_in_production"));
    }
    void setOther()
    {
        willChangeValueForKey(NSSTR("other_gate"));
        didChangeValueForKey(NSSTR("other_gate"));
    }

private:
    Ref<NSObject> m_value;
};

}

OBJC_REGISTER_CLASS(FakeGatekeeper)

namespace {

TEST(HVExceptionGKObserver, GatekeeperValueDrivesTheAssertionSwitch)
{
    ASSERT_FALSE(HVAssertionsEnabled);
    auto gatekeeper = make<FakeGatekeeper>();
    gatekeeper->setGate(NSNumber::numberWithBool(true));
    {
        auto observer = make<HVExceptionGKObserver>(nullptr, gatekeeper.get());
        // The value at creation counts.
        EXPECT_TRUE(HVAssertionsEnabled);
        gatekeeper->setGate(NSNumber::numberWithBool(false));
        EXPECT_FALSE(HVAssertionsEnabled);
        gatekeeper->setGate(NSNumber::numberWithInt(1));
        EXPECT_TRUE(HVAssertionsEnabled);
        gatekeeper->setGate(nullptr);
        EXPECT_FALSE(HVAssertionsEnabled);
        gatekeeper->setGate(NSSTR("YES"));
        EXPECT_TRUE(HVAssertionsEnabled);
        // Changes of other names leave the switch alone.
        HVAssertionsEnabled = false;
        gatekeeper->setOther();
        EXPECT_FALSE(HVAssertionsEnabled);
    }
    // Once the observer has gone, the gatekeeper no longer reaches the switch.
    gatekeeper->setGate(NSNumber::numberWithBool(true));
    EXPECT_FALSE(HVAssertionsEnabled);
}

}
