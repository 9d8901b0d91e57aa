// HVWeakProxyTests.cpp: weak proxies, weak containers and weakly held
// associated objects.
#include <HVBase/HVWeakObjectContainer.h>

#include <ObjC/Reflection.h>
#include <HVBase/HVWeakProxy.h>

#include <HVBase/HVAssert.h>

#include <Foundation/NSException.h>
#include <Foundation/NSString.h>
#include <ObjC/Runtime.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class HVProxyTarget {
    OBJC_PROTOCOL(HVProxyTarget)
public:
    virtual ~HVProxyTarget() = default;
};

class HVProxiedItem : public NSObject, public HVProxyTarget {
    OBJC_CLASS(HVProxiedItem, NSObject, HVProxyTarget)
public:
    Ref<NSString> join(NSString* first, NSString* second) { return first->stringByAppendingString(second); }
    bool isEqual(const NSObject* other) const override { return dyn_cast<HVProxiedItem>(other); }
    NSUInteger hash() const override { return 42; }
    Ref<NSString> description() const override { return NSSTR("<item>"); }
};

}

OBJC_REGISTER_CLASS(HVProxiedItem, .methods = { objc_method<&HVProxiedItem::join, "join:with:">() })

namespace {

TEST(HVWeakProxy, PassesForItsLiveForwardee)
{
    auto item = make<HVProxiedItem>();
    auto proxy = make<HVWeakProxy>(item.get());
    EXPECT_EQ(proxy->forwardeeClass(), HVProxiedItem::classObject());
    EXPECT_EQ(proxy->superclass(), NSObject::classObject());
    EXPECT_TRUE(proxy->isKindOfClass(NSObject::classObject()));
    EXPECT_TRUE(proxy->isMemberOfClass(HVProxiedItem::classObject()));
    EXPECT_TRUE(proxy->conformsToProtocol(HVProxyTarget::protocolObject()));
    EXPECT_TRUE(proxy->isEqual(item));
    EXPECT_EQ(proxy->hash(), 42u);
    EXPECT_EQ(proxy->description()->utf8(), "<item>");
    EXPECT_EQ(proxy->debugDescription()->utf8(), "<item>");
    EXPECT_TRUE(proxy->respondsToSelector(SELECTOR(join:with:)));
    EXPECT_FALSE(proxy->respondsToSelector(SELECTOR(unknown)));

    // Other messages reach the forwardee with their arguments and result.
    Ref<NSObject> joined = proxy->performSelector(SELECTOR(join:with:), NSSTR("weak"), NSSTR("proxy"));
    EXPECT_TRUE(NSSTR("weakproxy")->isEqual(joined));
    // The proxy does not keep it alive.
    EXPECT_EQ(item->retainCount(), 1u);
}

TEST(HVWeakProxy, AnswersNothingOnceTheForwardeeHasGone)
{
    auto item = make<HVProxiedItem>();
    auto proxy = make<HVWeakProxy>(item.get());
    item = nullptr;
    EXPECT_EQ(proxy->forwardeeClass(), nullptr);
    EXPECT_EQ(proxy->superclass(), nullptr);
    EXPECT_FALSE(proxy->isKindOfClass(NSObject::classObject()));
    EXPECT_FALSE(proxy->isMemberOfClass(HVProxiedItem::classObject()));
    EXPECT_FALSE(proxy->conformsToProtocol(HVProxyTarget::protocolObject()));
    EXPECT_FALSE(proxy->isEqual(make<HVProxiedItem>()));
    EXPECT_EQ(proxy->hash(), 0u);
    EXPECT_EQ(proxy->description(), nullptr);
    EXPECT_EQ(proxy->debugDescription(), nullptr);
    EXPECT_FALSE(proxy->respondsToSelector(SELECTOR(join:with:)));
    EXPECT_THROW(proxy->performSelector(SELECTOR(join:with:), NSSTR("a"), NSSTR("b")), ObjCException);
}

TEST(HVWeakProxy, NilForwardeeIsReported)
{
    Ref<HVWeakProxy> proxy;
    {
        ScopedSoftAssertCapture capture;
        proxy = make<HVWeakProxy>(nullptr);
        EXPECT_EQ(capture.takeAssertions(), (std::vector<std::string> { "*** Assertion failure: (forwardee)" }));
    }
    EXPECT_EQ(proxy->description(), nullptr);
}

TEST(HVWeakObjectContainer, HoldsItsObjectWeakly)
{
    auto item = make<HVProxiedItem>();
    auto container = HVWeakObjectContainer::weakObjectContainerWithObject(item.get());
    EXPECT_EQ(container->object().get(), item.get());
    item = nullptr;
    EXPECT_EQ(container->object(), nullptr);
}

TEST(HVWeakAssociatedObject, ValuesAreHeldWeaklyAndReplacedByKey)
{
    static int kKey;
    static int kOtherKey;
    auto owner = make<HVProxiedItem>();
    auto first = make<HVProxiedItem>();
    auto second = make<HVProxiedItem>();

    EXPECT_EQ(HVWeakAssociatedObject(owner, &kKey), nullptr);
    HVSetWeakAssociatedObject(owner, &kKey, first);
    EXPECT_EQ(HVWeakAssociatedObject(owner, &kKey).get(), first.get());
    EXPECT_EQ(HVWeakAssociatedObject(owner, &kOtherKey), nullptr);
    EXPECT_EQ(first->retainCount(), 1u);

    HVSetWeakAssociatedObject(owner, &kKey, second);
    EXPECT_EQ(HVWeakAssociatedObject(owner, &kKey).get(), second.get());
    second = nullptr;
    EXPECT_EQ(HVWeakAssociatedObject(owner, &kKey), nullptr);
}

}
