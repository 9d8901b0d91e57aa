// HVDelegateForwarderTests.cpp: one delegate slot, many observers; and the
// shared layer delegate that turns implicit actions off.
#include <HVFoundation/HVDefaultLayerDelegate.h>
#include <HVFoundation/HVDelegateForwarder.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSNull.h>
#include <ObjC/Runtime.h>
#include <QuartzCore/CATransaction.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class HVPickerDelegate {
    OBJC_PROTOCOL(HVPickerDelegate)
public:
    virtual ~HVPickerDelegate() = default;
    virtual void pickerDidPick(NSString* item) = 0;             // required
    virtual bool pickerShouldPick(NSString* item) { return true; } // optional
    virtual void pickerDidCancel() { }                           // optional
};

}

OBJC_METHOD_SELECTORS(HVPickerDelegate, (pickerDidPick, "pickerDidPick:"), (pickerShouldPick, "pickerShouldPick:"), (pickerDidCancel, "pickerDidCancel"))

namespace {

std::vector<std::string>& callLog()
{
    static std::vector<std::string> log;
    return log;
}

class PickerObserver : public NSObject, public HVPickerDelegate {
    OBJC_CLASS(PickerObserver, NSObject, HVPickerDelegate)
public:
    explicit PickerObserver(std::string name = "?", bool answer = true) : m_name(std::move(name)), m_answer(answer) { }
    void pickerDidPick(NSString* item) override { callLog().push_back(m_name + " picked " + item->utf8()); }
    bool pickerShouldPick(NSString*) override
    {
        callLog().push_back(m_name + " should");
        return m_answer;
    }

private:
    std::string m_name;
    bool m_answer;
};

class CancelOnlyObserver : public NSObject, public HVPickerDelegate {
    OBJC_CLASS(CancelOnlyObserver, NSObject, HVPickerDelegate)
public:
    void pickerDidPick(NSString*) override { callLog().push_back("cancelOnly picked"); }
    void pickerDidCancel() override { callLog().push_back("cancelOnly cancel"); }
};

class HVPickerDelegateForwarder : public HVDelegateForwarder, public HVPickerDelegate {
    OBJC_CLASS(HVPickerDelegateForwarder, HVDelegateForwarder, HVPickerDelegate)
public:
    HVPickerDelegateForwarder() : HVDelegateForwarder(HVPickerDelegate::protocolObject()) { }
    void pickerDidPick(NSString* item) override { forwardInvocation(SELECTOR(pickerDidPick:), &HVPickerDelegate::pickerDidPick, item); }
    bool pickerShouldPick(NSString* item) override { return forwardInvocation(SELECTOR(pickerShouldPick:), &HVPickerDelegate::pickerShouldPick, item); }
    void pickerDidCancel() override { forwardInvocation(SELECTOR(pickerDidCancel), &HVPickerDelegate::pickerDidCancel); }
};

}

OBJC_REGISTER_CLASS(PickerObserver)
OBJC_REGISTER_CLASS(CancelOnlyObserver)
OBJC_REGISTER_CLASS(HVPickerDelegateForwarder)

class HVDelegateForwarderTest : public SoftAssertCapture {
protected:
    void SetUp() override
    {
        SoftAssertCapture::SetUp();
        callLog().clear();
    }
    Ref<HVPickerDelegateForwarder> m_forwarder = make<HVPickerDelegateForwarder>();
};

TEST_F(HVDelegateForwarderTest, EveryPresentObserverGetsEachMessageInOrder)
{
    auto first = make<PickerObserver>("first");
    auto second = make<PickerObserver>("second");
    auto cancelOnly = make<CancelOnlyObserver>();
    m_forwarder->addObserver(first.get());
    m_forwarder->addObserver(cancelOnly.get());
    m_forwarder->addObserver(second.get());
    m_forwarder->addObserver(first.get());
    m_forwarder->addObserver(nullptr);

    m_forwarder->pickerDidPick(NSSTR("x"));
    m_forwarder->pickerDidCancel();
    EXPECT_EQ(callLog(), (std::vector<std::string> { "first picked x", "cancelOnly picked", "second picked x", "first picked x", "cancelOnly cancel" }));

    callLog().clear();
    second = nullptr;
    cancelOnly = nullptr;
    m_forwarder->pickerDidPick(NSSTR("y"));
    EXPECT_EQ(callLog(), (std::vector<std::string> { "first picked y", "first picked y" }));
    EXPECT_FALSE(m_forwarder->respondsToSelector(SELECTOR(pickerDidCancel)));

    m_forwarder->removeAllObservers();
    callLog().clear();
    m_forwarder->pickerDidPick(NSSTR("z"));
    EXPECT_TRUE(callLog().empty());
    EXPECT_TRUE(takeAssertionReasons().empty());
}

TEST_F(HVDelegateForwarderTest, RespondsForTheObserversPresent)
{
    // The delegating side asks before sending an optional message.
    EXPECT_FALSE(m_forwarder->respondsToSelector(SELECTOR(pickerShouldPick:)));
    EXPECT_FALSE(m_forwarder->respondsToSelector(SELECTOR(pickerDidCancel)));
    auto cancelOnly = make<CancelOnlyObserver>();
    m_forwarder->addObserver(cancelOnly.get());
    EXPECT_TRUE(m_forwarder->respondsToSelector(SELECTOR(pickerDidCancel)));
    EXPECT_FALSE(m_forwarder->respondsToSelector(SELECTOR(pickerShouldPick:)));
    {
        auto temporary = make<PickerObserver>("temporary");
        m_forwarder->addObserver(temporary.get());
        EXPECT_TRUE(m_forwarder->respondsToSelector(SELECTOR(pickerShouldPick:)));
    }
    EXPECT_FALSE(m_forwarder->respondsToSelector(SELECTOR(pickerShouldPick:)));
}

TEST_F(HVDelegateForwarderTest, ResultIsTheLastObserversAndNonConformingObserversAreAddedAnyway)
{
    auto yes = make<PickerObserver>("yes", true);
    auto no = make<PickerObserver>("no", false);
    auto stranger = make<NSObject>();
    m_forwarder->addObserver(no.get());
    m_forwarder->addObserver(stranger.get());
    EXPECT_EQ(takeAssertionReasons(), (std::vector<std::string> { "([observer conformsToProtocol:_protocol])" }));
    m_forwarder->addObserver(yes.get());
    EXPECT_TRUE(m_forwarder->pickerShouldPick(NSSTR("x")));
    m_forwarder->removeAllObservers();
    m_forwarder->addObserver(yes.get());
    m_forwarder->addObserver(no.get());
    EXPECT_FALSE(m_forwarder->pickerShouldPick(NSSTR("x")));
    EXPECT_EQ(callLog(), (std::vector<std::string> { "no should", "yes should", "yes should", "no should" }));
}

// Adds another observer when it is told of a pick.
class AddingObserver : public PickerObserver {
    OBJC_CLASS(AddingObserver, PickerObserver)
public:
    AddingObserver(HVDelegateForwarder* forwarder, NSObject* late) : PickerObserver("adding"), m_forwarder(forwarder), m_late(late) { }
    void pickerDidPick(NSString* item) override
    {
        PickerObserver::pickerDidPick(item);
        m_forwarder->addObserver(m_late);
    }

private:
    HVDelegateForwarder* m_forwarder;
    NSObject* m_late;
};
OBJC_REGISTER_CLASS(AddingObserver)

TEST_F(HVDelegateForwarderTest, ObserversAddedDuringAForwardWaitForTheNextOne)
{
    auto late = make<PickerObserver>("late");
    auto adding = make<AddingObserver>(m_forwarder.get(), late.get());
    m_forwarder->addObserver(adding.get());
    m_forwarder->pickerDidPick(NSSTR("a"));
    EXPECT_EQ(callLog(), (std::vector<std::string> { "adding picked a" }));
}

namespace {

class RecordingAction : public NSObject, public CAAction {
    OBJC_CLASS(RecordingAction, NSObject, CAAction)
public:
    std::vector<std::string> events;
    void runActionForKey(NSString* event, NSObject*, NSDictionary*) override { events.push_back(event->utf8()); }
};

}

OBJC_REGISTER_CLASS(RecordingAction)

TEST(HVDefaultLayerDelegate, SharedDelegateTurnsImplicitActionsOff)
{
    EXPECT_EQ(HVDefaultLayerDelegate::sharedDelegate(), HVDefaultLayerDelegate::sharedDelegate());
    for (NSString* key : { NSSTR("position"), NSSTR("opacity"), NSSTR("anyKey"), kCAOnOrderIn }) {
        SCOPED_TRACE(key->utf8());
        EXPECT_EQ(HVDefaultLayerDelegate::sharedDelegate()->actionForLayer(nullptr, key).get(), NSNull::null());
    }

    auto action = make<RecordingAction>();
    auto layer = make<CALayer>();
    layer->setActions(NSDictionary::dictionaryWithObject(action.get(), NSSTR("position")));
    layer->setPosition(CGPointMake(1, 1));
    EXPECT_EQ(action->events, (std::vector<std::string> { "position" }));

    layer->setDelegate(Id<CALayerDelegate>(HVDefaultLayerDelegate::sharedDelegate()));
    layer->setPosition(CGPointMake(2, 2));
    EXPECT_FALSE(layer->actionForKey(NSSTR("position")));
    EXPECT_EQ(action->events.size(), 1u);
    EXPECT_TRUE(CGPointEqualToPoint(layer->position(), CGPointMake(2, 2)));
    CATransaction::flush();
}
