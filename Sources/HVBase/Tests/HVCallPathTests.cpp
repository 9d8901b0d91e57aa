#include <HVBase/HVCallPath.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSObjCRuntime.h>
#include <Foundation/NSString.h>
#include <ObjC/Runtime.h>

#include <gtest/gtest.h>

namespace {

class HVFeedViewController : public NSObject {
    OBJC_CLASS(HVFeedViewController, NSObject)
};

// A call path that is not made of segments.
class ForeignCallPath : public NSObject, public HVCallPath {
    OBJC_CLASS(ForeignCallPath, NSObject, HVCallPath)
public:
    Ref<NSString> computeCallPath() const override { return NSSTR("foreign"); }
};

} // namespace

OBJC_REGISTER_CLASS(HVFeedViewController)
OBJC_REGISTER_CLASS(ForeignCallPath)

using CallPathTest = SoftAssertCapture;

static std::string text(const HVCallPath& path)
{
    Ref<NSString> string = path.computeCallPath();
    return string ? string->utf8() : "<nil>";
}

TEST_F(CallPathTest, ComputedTextJoinsSegmentsFromTheRoot)
{
    auto controller = make<HVFeedViewController>();
    auto refresh = HVCallPathHelper::createWithSelf(controller.get(), SELECTOR(refresh));
    auto named = HVCallPathHelper::createWithString(NSSTR("pull"), refresh);

    struct Case {
        const char* name;
        Ref<HVCallPathSegmentHolderBase> path;
        const char* expected;
    } cases[] = {
        { "root string", HVCallPathHelper::createWithString(NSSTR("feed")), "feed" },
        { "object's class", HVCallPathHelper::createWithSelf(controller.get()), "HVFeedViewController" },
        { "class object", HVCallPathHelper::createWithSelf(HVFeedViewController::classObject()), "HVFeedViewController" },
        { "class and selector", refresh, "HVFeedViewController/refresh" },
        { "string under selector", named, "HVFeedViewController/refresh/pull" },
        { "default for nil", HVCallPathHelper::createWithStringWithDefault(nullptr, NSSTR("fallback"), named), "HVFeedViewController/refresh/pull/fallback" },
        { "name over default", HVCallPathHelper::createWithStringWithDefault(NSSTR("given"), NSSTR("fallback")), "given" },
        { "selector under parent", HVCallPathHelper::createWithSelector(SELECTOR(load:), HVCallPathHelper::createWithString(NSSTR("a"))), "a/load:" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(*c.path), c.expected) << c.name;
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(CallPathTest, ExtractorWalksTowardsTheRoot)
{
    auto controller = make<HVFeedViewController>();
    auto refresh = HVCallPathHelper::createWithSelf(controller.get(), SELECTOR(refresh));
    auto named = HVCallPathHelper::createWithString(NSSTR("pull"), refresh);
    auto inner = HVCallPathHelper::createWithSelector(SELECTOR(reload), HVCallPathHelper::createWithSelf(make<NSObject>().get(), named));

    EXPECT_EQ(HVCallPathExtractor::extractFirstClassFromCallPath(refresh), HVFeedViewController::classObject());
    EXPECT_EQ(HVCallPathExtractor::extractFirstSelectorFromCallPath(refresh), SELECTOR(refresh));
    EXPECT_EQ(HVCallPathExtractor::extractFirstSelectorFromCallPath(named), SELECTOR(refresh));
    EXPECT_EQ(HVCallPathExtractor::extractFirstClassFromCallPath(named), HVFeedViewController::classObject());
    // The nearest segment wins.
    EXPECT_EQ(HVCallPathExtractor::extractFirstSelectorFromCallPath(inner), SELECTOR(reload));
    EXPECT_EQ(HVCallPathExtractor::extractFirstClassFromCallPath(inner), NSObject::classObject());

    auto plain = HVCallPathHelper::createWithString(NSSTR("plain"));
    EXPECT_EQ(HVCallPathExtractor::extractFirstSelectorFromCallPath(plain), SEL());
    EXPECT_EQ(HVCallPathExtractor::extractFirstClassFromCallPath(plain), nullptr);
    EXPECT_EQ(HVCallPathExtractor::extractFirstClassFromCallPath(nullptr), nullptr);
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(CallPathTest, ForeignPathStopsTheWalkWithAnAssertion)
{
    auto foreign = make<ForeignCallPath>();
    auto child = HVCallPathHelper::createWithString(NSSTR("child"), foreign);
    EXPECT_EQ(text(*child), "foreign/child");

    EXPECT_EQ(HVCallPathExtractor::extractFirstClassFromCallPath(child), nullptr);
    EXPECT_EQ(takeAssertions(), std::vector<std::string> { "*** Assertion failure: Non supported HVCallPath type" });
    EXPECT_EQ(HVCallPathExtractor::extractFirstSelectorFromCallPath(foreign), SEL());
    EXPECT_EQ(takeAssertions().size(), 1u);
}

TEST_F(CallPathTest, NilNameIsReportedAndStillMakesASegment)
{
    auto root = HVCallPathHelper::createWithString(nullptr);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->str(), nullptr);
    auto child = HVCallPathHelper::createWithString(nullptr, HVCallPathHelper::createWithString(NSSTR("p")));
    ASSERT_TRUE(child);
    auto messages = takeAssertions();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find("name can't be nil"), std::string::npos) << messages[0];
}

TEST_F(CallPathTest, EqualityAndHashFollowTheText)
{
    auto controller = make<HVFeedViewController>();
    auto a = HVCallPathHelper::createWithSelf(controller.get(), SELECTOR(refresh));
    auto b = HVCallPathHelper::createWithSelector(SELECTOR(refresh), HVCallPathHelper::createWithSelf(HVFeedViewController::classObject()));
    // Same text from different segment kinds.
    auto c = HVCallPathHelper::createWithString(NSSTR("refresh"), HVCallPathHelper::createWithString(NSSTR("HVFeedViewController")));
    auto d = HVCallPathHelper::createWithString(NSSTR("refresh"));
    auto foreign = make<ForeignCallPath>();
    auto foreignText = HVCallPathHelper::createWithString(NSSTR("foreign"));

    EXPECT_TRUE(a->isEqual(a.get()));
    EXPECT_TRUE(a->isEqual(b.get()));
    EXPECT_TRUE(a->isEqual(c.get()));
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_EQ(a->hash(), c->hash());
    EXPECT_FALSE(a->isEqual(d.get()));
    EXPECT_FALSE(a->isEqual(NSSTR("HVFeedViewController/refresh")));
    EXPECT_FALSE(a->isEqual(nullptr));
    EXPECT_TRUE(foreignText->isEqual(foreign.get()));
}

TEST_F(CallPathTest, DescriptionCarriesThePath)
{
    auto path = HVCallPathHelper::createWithString(NSSTR("b"), HVCallPathHelper::createWithString(NSSTR("a")));
    std::string description = path->description()->utf8();
    EXPECT_EQ(description.rfind("<HVCallPathStringHolder: 0x", 0), 0u) << description;
    EXPECT_NE(description.find("; path = a/b>"), std::string::npos) << description;
}

TEST(CallPathDeathTest, BaseClassHasNoSegment)
{
    auto base = make<HVCallPathSegmentHolderBase>(nullptr);
    // The fatal path keeps its message for the crash report and aborts.
    EXPECT_DEATH(base->computeCallPath(), "");
}
