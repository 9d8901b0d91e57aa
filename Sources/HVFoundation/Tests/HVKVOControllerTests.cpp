// HVKVOControllerTests.cpp: registration, refusal of duplicates,
// unregistration and delivery through blocks, actions and contexts.
#include <HVFoundation/HVKVOController.h>

#include <ObjC/Reflection.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSDictionary.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSKeyValueObserving.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>

#include <ObjC/Runtime.h>

#include <thread>

namespace {

class KVOModel : public NSObject {
    OBJC_CLASS(KVOModel, NSObject)
public:
    OBJC_PROPERTY(Ref<NSString>, title, setTitle)
    OBJC_PROPERTY(NSInteger, count, setCount)
};

// Records what reaches it, in one log of lines.
class KVOWatcher : public NSObject {
    OBJC_CLASS(KVOWatcher, NSObject)
public:
    void titleChanged(NSObject* change, NSObject* object) { log.push_back("titleChanged: " + describe(change, object)); }
    void countChanged(NSObject* change, NSObject* object) { log.push_back("countChanged: " + describe(change, object)); }
    void observeValueForKeyPath(NSString* keyPath, NSObject* object, NSDictionary* change, void* context) override
    {
        log.push_back("observe " + keyPath->utf8() + " context " + static_cast<const char*>(context) + ": " + describe(change, object));
    }

    // "new <value> of <object title>" when the change is a dictionary and the
    // object a model, so a swap of the two arguments shows.
    static std::string describe(NSObject* change, NSObject* object)
    {
        auto* dictionary = dyn_cast<NSDictionary>(change);
        auto* model = dyn_cast<KVOModel>(object);
        if (!dictionary || !model)
            return "wrong arguments";
        NSObject* value = dictionary->objectForKey(NSKeyValueChangeNewKey);
        return std::string("new ") + (value ? value->description()->utf8() : "(none)") + " of " + (model->title() ? model->title()->utf8() : "(untitled)");
    }

    std::vector<std::string> log;
};

}

OBJC_REGISTER_CLASS(KVOModel, .properties = { OBJC_PROPERTY_ENTRY(KVOModel, title), OBJC_PROPERTY_ENTRY(KVOModel, count) })
OBJC_REGISTER_CLASS(KVOWatcher, .methods = { objc_method<&KVOWatcher::titleChanged, "titleChanged:object:">(), objc_method<&KVOWatcher::countChanged, "countChanged:object:">() })

namespace {

Ref<KVOModel> makeModel(const char* title)
{
    auto model = make<KVOModel>();
    model->setTitle(NSString::stringWithUTF8String(title));
    return model;
}

class HVKVOControllerTest : public SoftAssertCapture {
protected:
    Ref<KVOWatcher> m_watcher { make<KVOWatcher>() };
    Ref<HVKVOController> m_controller { HVKVOController::controllerWithObserver(m_watcher.get()) };
};

TEST_F(HVKVOControllerTest, BlockReceivesObserverObjectAndChange)
{
    auto model = makeModel("inbox");
    NSObject* seenObserver = nullptr;
    NSObject* seenObject = nullptr;
    std::vector<std::string> changes;
    m_controller->observe(model.get(), NSSTR("count"), NSKeyValueObservingOptionNew | NSKeyValueObservingOptionOld, [&](NSObject* observer, NSObject* object, NSDictionary* change) {
        seenObserver = observer;
        seenObject = object;
        changes.push_back(change->objectForKey(NSKeyValueChangeOldKey)->description()->utf8() + "->" + change->objectForKey(NSKeyValueChangeNewKey)->description()->utf8());
    });
    model->setCount(3);
    model->setCount(5);
    EXPECT_EQ(seenObserver, m_watcher.get());
    EXPECT_EQ(seenObject, model.get());
    EXPECT_EQ(changes, (std::vector<std::string> { "0->3", "3->5" }));
}

TEST_F(HVKVOControllerTest, ActionReceivesChangeFirstAndObjectSecond)
{
    auto model = makeModel("inbox");
    m_controller->observe(model.get(), NSSTR("count"), NSKeyValueObservingOptionNew, SELECTOR(countChanged:object:));
    model->setCount(7);
    EXPECT_EQ(m_watcher->log, std::vector<std::string> { "countChanged: new 7 of inbox" });
}

TEST_F(HVKVOControllerTest, ContextFormSendsTheUsualMessageWithTheCallersContext)
{
    static char context[] = "feed";
    auto model = makeModel("inbox");
    m_controller->observe(model.get(), NSSTR("title"), NSKeyValueObservingOptionNew | NSKeyValueObservingOptionInitial, context);
    model->setTitle(NSSTR("archive"));
    EXPECT_EQ(m_watcher->log, (std::vector<std::string> { "observe title context feed: new inbox of inbox", "observe title context feed: new archive of archive" }));
}

TEST_F(HVKVOControllerTest, InvalidArgumentsRegisterNothing)
{
    auto model = makeModel("inbox");
    m_controller->observe(nullptr, NSSTR("count"), NSKeyValueObservingOptionNew, SELECTOR(countChanged:object:));
    m_controller->observe(model.get(), nullptr, NSKeyValueObservingOptionNew, SELECTOR(countChanged:object:));
    m_controller->observe(model.get(), NSSTR(""), NSKeyValueObservingOptionNew, SELECTOR(countChanged:object:));
    m_controller->observe(model.get(), NSSTR("count"), NSKeyValueObservingOptionNew, SEL {});
    m_controller->observe(model.get(), NSSTR("count"), NSKeyValueObservingOptionNew, HVKVOController::Block {});
    model->setCount(1);
    EXPECT_TRUE(m_watcher->log.empty());
    // Nothing was registered, so a valid observation is not a duplicate.
    m_controller->observe(model.get(), NSSTR("count"), NSKeyValueObservingOptionNew, SELECTOR(countChanged:object:));
    model->setCount(2);
    EXPECT_EQ(m_watcher->log, std::vector<std::string> { "countChanged: new 2 of inbox" });
}

TEST_F(HVKVOControllerTest, SecondObservationOfAKeyPathIsRefusedAndTheFirstStays)
{
    auto model = makeModel("inbox");
    m_controller->observe(model.get(), NSSTR("count"), NSKeyValueObservingOptionNew, SELECTOR(countChanged:object:));
    testing::internal::CaptureStderr();
    m_controller->observe(model.get(), NSSTR("count"), NSKeyValueObservingOptionNew, SELECTOR(titleChanged:object:));
    std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("observation info already exists <_HVKVOInfo:0x"), std::string::npos) << logged;
    EXPECT_NE(logged.find(" keyPath:count options:NSKeyValueObservingOptionNew action:countChanged:object:>"), std::string::npos) << logged;
    static char context[] = "second";
    m_controller->observe(model.get(), NSSTR("count"), NSKeyValueObservingOptionInitial, context);
    model->setCount(4);
    EXPECT_EQ(m_watcher->log, std::vector<std::string> { "countChanged: new 4 of inbox" });
}

TEST_F(HVKVOControllerTest, UnobservingAKeyPathIgnoresTheActionAndReleasesTheLastUse)
{
    Weak<KVOModel> weakModel;
    {
        auto model = makeModel("inbox");
        weakModel = model.get();
        m_controller->observeObject(model.get(), NSSTR("count"), NSKeyValueObservingOptionNew, SELECTOR(countChanged:object:));
        m_controller->observeObject(model.get(), NSSTR("title"), NSKeyValueObservingOptionNew, SELECTOR(titleChanged:object:));
    }
    // The controller keeps observed objects alive.
    Ref<KVOModel> model = weakModel.lock();
    ASSERT_TRUE(model);
    m_controller->unobserveObject(model.get(), NSSTR("count"), SELECTOR(titleChanged:object:));
    model->setCount(1);
    model->setTitle(NSSTR("drafts"));
    EXPECT_EQ(m_watcher->log, std::vector<std::string> { "titleChanged: new drafts of drafts" });

    // Unobserving what is not observed does nothing.
    m_controller->unobserveObject(model.get(), NSSTR("count"));
    m_controller->unobserveObject(makeModel("other").get());

    m_controller->unobserveObject(model.get(), NSSTR("title"));
    model->setTitle(NSSTR("sent"));
    EXPECT_EQ(m_watcher->log.size(), 1u);
    model = nullptr;
    EXPECT_FALSE(weakModel.lock());
}

TEST_F(HVKVOControllerTest, UnobservingAnObjectRemovesAllItsKeyPathsOnly)
{
    auto inbox = makeModel("inbox");
    auto drafts = makeModel("drafts");
    m_controller->observe(inbox.get(), NSSTR("count"), NSKeyValueObservingOptionNew, SELECTOR(countChanged:object:));
    m_controller->observe(inbox.get(), NSSTR("title"), NSKeyValueObservingOptionNew, SELECTOR(titleChanged:object:));
    m_controller->observe(drafts.get(), NSSTR("count"), NSKeyValueObservingOptionNew, SELECTOR(countChanged:object:));
    m_controller->unobserve(inbox.get());
    m_controller->unobserve(nullptr);
    inbox->setCount(1);
    inbox->setTitle(NSSTR("x"));
    drafts->setCount(2);
    EXPECT_EQ(m_watcher->log, std::vector<std::string> { "countChanged: new 2 of drafts" });

    m_controller->unobserveAll();
    drafts->setCount(3);
    EXPECT_EQ(m_watcher->log.size(), 1u);
}

TEST_F(HVKVOControllerTest, ControllerWithoutRetainDoesNotKeepObservedObjectsAlive)
{
    auto controller = make<HVKVOController>(m_watcher.get(), false);
    Weak<KVOModel> weakModel;
    {
        auto model = makeModel("inbox");
        weakModel = model.get();
        controller->observe(model.get(), NSSTR("count"), NSKeyValueObservingOptionNew, SELECTOR(countChanged:object:));
        model->setCount(1);
    }
    EXPECT_FALSE(weakModel.lock());
    EXPECT_EQ(m_watcher->log.size(), 1u);

    // A new object may take the dead one's address; it is not observed.
    auto another = makeModel("another");
    another->setCount(2);
    controller->observe(another.get(), NSSTR("count"), NSKeyValueObservingOptionNew, SELECTOR(countChanged:object:));
    another->setCount(3);
    EXPECT_EQ(m_watcher->log.back(), "countChanged: new 3 of another");
    controller->unobserveAll();
}

TEST_F(HVKVOControllerTest, DestroyingTheControllerRemovesEveryRegistration)
{
    auto model = makeModel("inbox");
    int blockCalls = 0;
    m_controller->observe(model.get(), NSSTR("count"), NSKeyValueObservingOptionNew, [&](NSObject*, NSObject*, NSDictionary*) { ++blockCalls; });
    m_controller->observe(model.get(), NSSTR("title"), NSKeyValueObservingOptionNew, SELECTOR(titleChanged:object:));
    m_controller = nullptr;
    model->setCount(1);
    model->setTitle(NSSTR("drafts"));
    EXPECT_EQ(blockCalls, 0);
    EXPECT_TRUE(m_watcher->log.empty());
}

TEST_F(HVKVOControllerTest, ObserverDyingFirstGetsNothingAndTheControllerCleansUpLater)
{
    auto model = makeModel("inbox");
    int blockCalls = 0;
    m_controller->observe(model.get(), NSSTR("count"), NSKeyValueObservingOptionNew, [&](NSObject*, NSObject*, NSDictionary*) { ++blockCalls; });
    m_controller->observe(model.get(), NSSTR("title"), NSKeyValueObservingOptionNew, SELECTOR(titleChanged:object:));
    m_watcher = nullptr;
    EXPECT_FALSE(m_controller->observer());
    model->setCount(1);
    model->setTitle(NSSTR("drafts"));
    EXPECT_EQ(blockCalls, 0);
    m_controller = nullptr;
    model->setCount(2);
}

TEST_F(HVKVOControllerTest, ActionsAndKeyPathsRegisterEachPairWithTheSameOptions)
{
    auto model = makeModel("inbox");
    m_controller->observeObject(model.get(), NSKeyValueObservingOptionNew | NSKeyValueObservingOptionInitial,
        { { SELECTOR(countChanged:object:), NSSTR("count") }, { SELECTOR(titleChanged:object:), NSSTR("title") }, { SEL {}, NSSTR("ignored") } });
    EXPECT_EQ(m_watcher->log, (std::vector<std::string> { "countChanged: new 0 of inbox", "titleChanged: new inbox of inbox" }));
    EXPECT_TRUE(takeAssertionReasons().empty());
}

TEST_F(HVKVOControllerTest, ActionsAndKeyPathsReportANilFirstActionAndNonStringKeyPaths)
{
    auto model = makeModel("inbox");
    m_controller->observeObject(model.get(), NSKeyValueObservingOptionNew, { { SEL {}, NSSTR("count") } });
    EXPECT_EQ(takeAssertionReasons(), std::vector<std::string> { "A KVO-registed action cannot be nil." });
    m_controller->observeObject(model.get(), NSKeyValueObservingOptionNew, { { SELECTOR(countChanged:object:), NSNumber::numberWithInt(4) } });
    EXPECT_EQ(takeAssertionReasons(), std::vector<std::string> { "Key path must be a string. It is: 4." });
    model->setCount(1);
    EXPECT_TRUE(m_watcher->log.empty());
}

TEST_F(HVKVOControllerTest, ChangesArriveOnTheThreadThatMadeThem)
{
    auto model = makeModel("inbox");
    std::thread::id deliveredOn;
    m_controller->observe(model.get(), NSSTR("count"), NSKeyValueObservingOptionNew, [&](NSObject*, NSObject*, NSDictionary*) { deliveredOn = std::this_thread::get_id(); });
    std::thread::id changedOn;
    std::thread thread([&] {
        changedOn = std::this_thread::get_id();
        model->setCount(9);
    });
    thread.join();
    EXPECT_EQ(deliveredOn, changedOn);
}

TEST_F(HVKVOControllerTest, DebugDescriptionNamesTheObserverAndEachObservation)
{
    static char context[] = "c";
    auto model = makeModel("inbox");
    m_controller->observe(model.get(), NSSTR("count"), NSKeyValueObservingOptionNew | NSKeyValueObservingOptionPrior | 0x40, context);
    std::string description = m_controller->debugDescription()->utf8();
    char prefix[128];
    std::snprintf(prefix, sizeof prefix, "<HVKVOController:%p observer:<KVOWatcher:%p>\n  ", static_cast<void*>(m_controller.get()), static_cast<void*>(m_watcher.get()));
    EXPECT_TRUE(description.starts_with(prefix)) << description;
    EXPECT_NE(description.find(" keyPath:count options:NSKeyValueObservingOptionNew|NSKeyValueObservingOptionPrior context:0x"), std::string::npos) << description;
    EXPECT_EQ(description.find("block:"), std::string::npos);
    EXPECT_TRUE(description.ends_with(">")) << description;

    auto empty = HVKVOController::controllerWithObserver(nullptr);
    std::snprintf(prefix, sizeof prefix, "<HVKVOController:%p observer:<(null):0x0>>", static_cast<void*>(empty.get()));
    EXPECT_EQ(empty->debugDescription()->utf8(), prefix);
}

}
