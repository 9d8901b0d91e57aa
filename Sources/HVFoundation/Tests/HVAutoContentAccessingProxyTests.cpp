#include <HVFoundation/HVAutoContentAccessingProxy.h>

#include <ObjC/Reflection.h>

#include <HVFoundation/NSObject+HVAutoContentAccessingProxy.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSDiscardableContent.h>
#include <Foundation/NSString.h>
#include <ObjC/Runtime.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Content that goes when discarded while nobody accesses it; logs accesses.
class DiscardableThing : public NSObject, public NSDiscardableContent {
    OBJC_CLASS(DiscardableThing, NSObject, NSDiscardableContent)
public:
    DiscardableThing(std::string name, std::vector<std::string>* log)
        : m_name(std::move(name))
        , m_log(log)
    {
    }

    bool beginContentAccess() override
    {
        m_log->push_back("begin " + m_name);
        ++m_accesses;
        return !m_discarded;
    }
    void endContentAccess() override
    {
        m_log->push_back("end " + m_name);
        --m_accesses;
    }
    void discardContentIfPossible() override { m_discarded = m_discarded || m_accesses == 0; }
    bool isContentDiscarded() const override { return m_discarded; }
    NSUInteger hash() const override { return 42; }

    Ref<NSString> name() const { return NSString::stringWithUTF8String(m_name.c_str()); }

private:
    std::string m_name;
    std::vector<std::string>* m_log;
    int m_accesses { 0 };
    bool m_discarded { false };
};

} // namespace

OBJC_REGISTER_CLASS(DiscardableThing, .methods = { objc_method<&DiscardableThing::name, "name">() })

TEST(HVAutoContentAccessingProxy, EveryBeginIsMatchedByOneEnd)
{
    std::vector<std::string> log;
    Ref<DiscardableThing> a = make<DiscardableThing>("a", &log);
    Weak<DiscardableThing> b;
    {
        Ref<HVAutoContentAccessingProxy> proxy = make<HVAutoContentAccessingProxy>(a);
        EXPECT_EQ(log, (std::vector<std::string> { "begin a" }));
        proxy->setTarget(a); // the same object: nothing
        EXPECT_EQ(log.size(), 1u);

        Ref<DiscardableThing> strongB = make<DiscardableThing>("b", &log);
        b = strongB;
        proxy->setTarget(strongB);
        strongB = nullptr;
        EXPECT_TRUE(b.lock()); // the proxy holds it
        proxy->setTarget(nullptr);
        EXPECT_FALSE(b.lock()); // and let it go
        proxy->setTarget(a);
        EXPECT_EQ(log, (std::vector<std::string> { "begin a", "end a", "begin b", "end b", "begin a" }));
    }
    EXPECT_EQ(log.back(), "end a");
    EXPECT_EQ(log.size(), 6u);
}

TEST(HVAutoContentAccessingProxy, KeepsTheContentAndStandsInForTheTarget)
{
    std::vector<std::string> log;
    Ref<DiscardableThing> thing = make<DiscardableThing>("thing", &log);
    Ref<HVAutoContentAccessingProxy> proxy = make<HVAutoContentAccessingProxy>(thing);

    thing->discardContentIfPossible();
    EXPECT_FALSE(thing->isContentDiscarded());

    EXPECT_EQ(objc_msgSend(proxy, SELECTOR(name))->description()->utf8(), "thing");
    EXPECT_TRUE(proxy->respondsToSelector(SELECTOR(name)));
    EXPECT_FALSE(proxy->respondsToSelector(SELECTOR(unknownSelector)));
    EXPECT_TRUE(proxy->isEqual(thing));
    EXPECT_EQ(proxy->hash(), 42u);
    EXPECT_TRUE(proxy->isKindOfClass(DiscardableThing::classObject()));

    proxy = nullptr;
    thing->discardContentIfPossible();
    EXPECT_TRUE(thing->isContentDiscarded());
}

class HVAutoContentAccessingProxyCategory : public SoftAssertCapture { };

TEST_F(HVAutoContentAccessingProxyCategory, WrapsTheReceiverAndAssertsOnObjectsWithoutDiscardableContent)
{
    std::vector<std::string> log;
    Ref<DiscardableThing> thing = make<DiscardableThing>("thing", &log);
    Ref<HVAutoContentAccessingProxy> proxy = hv::hv_autoContentAccessingProxy(thing);
    EXPECT_EQ(proxy->target(), thing.get());
    EXPECT_EQ(log, (std::vector<std::string> { "begin thing" }));
    EXPECT_TRUE(takeAssertionReasons().empty());

    Ref<NSString> plain = NSString::stringWithUTF8String("plain");
    Ref<HVAutoContentAccessingProxy> plainProxy = hv::hv_autoContentAccessingProxy(plain);
    EXPECT_EQ(takeAssertionReasons(), (std::vector<std::string> { "([self conformsToProtocol:@protocol(NSDiscardableContent)])" }));
    ASSERT_TRUE(plainProxy);
    EXPECT_EQ(plainProxy->target(), plain.get());
    EXPECT_TRUE(plainProxy->isEqual(plain));

    EXPECT_FALSE(hv::hv_autoContentAccessingProxy(nullptr));
}
