// HVProviderMapTests.cpp: registries, built maps, scopes, singleton
// providers, class-providable classes and the global map.
#include <HVProvider/HVBlockProvider.h>
#include <HVProvider/HVGlobalProviderMap.h>
#include <HVProvider/HVProviderMap.h>
#include <HVProvider/HVProviderSingletonScope.h>
#include <HVProvider/HVProviderWithScope.h>
#include <HVProvider/HVSingletonProvider.h>

#include "HVProvider/HVGlobalProviderMapTesting.h"

#include <HVBase/HVAssert.h>
#include <HVBase/HVTrace.h>
#include <HVBaseTestSupport/SoftAssertCapture.h>
#include <Testing/RunLoopPump.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSString.h>
#include <Foundation/NSThread.h>
#include <ObjC/Lock.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// MARK: - Peers

class TestValue : public NSObject {
    OBJC_CLASS(TestValue, NSObject)
public:
    explicit TestValue(std::string name = {})
        : name(std::move(name))
    {
    }
    std::string name;
};

Ref<HVBlockProvider> valueProvider(const char* name)
{
    return HVBlockProvider::providerWithBlock([name] { return Ref<NSObject>(make<TestValue>(name)); });
}

std::string nameOf(NSObject* object)
{
    auto* value = dyn_cast<TestValue>(object);
    return value ? value->name : "<none>";
}

// A protocol that consumers ask for.
class TestGreeter {
    OBJC_PROTOCOL(TestGreeter)
public:
    virtual ~TestGreeter() = default;
};

// The marker of TestScope's classes.
class TestScopedProvidable : public HVClassProvidable {
    OBJC_PROTOCOL(TestScopedProvidable, HVClassProvidable)
};

std::atomic<int> gInitCount { 0 };

// A class-providable class that records the registry it was built with.
template <class Marker>
class ProvidableBase : public NSObject, public Marker {
public:
    void initWithProviderMapData(HVProviderMapData* providerMapData) override
    {
        registry = providerMapData;
        ++gInitCount;
        // Make concurrent first builds overlap.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Weak<HVProviderMapData> registry;
};

class PlainService : public ProvidableBase<HVClassProvidable> {
    OBJC_CLASS(PlainService, NSObject, HVClassProvidable)
};
class SingletonService : public ProvidableBase<HVSingletonClassProvidable> {
    OBJC_CLASS(SingletonService, NSObject, HVSingletonClassProvidable)
};
class ScopedService : public ProvidableBase<TestScopedProvidable> {
    OBJC_CLASS(ScopedService, NSObject, TestScopedProvidable)
};

// A scope of its own table, resettable, in the manner of a session scope.
class TestScope : public NSObject, public HVProviderScope {
    OBJC_CLASS(TestScope, NSObject, HVProviderScope)
public:
    Id<HVProvider> scopeProvider(const Id<HVProvider>& provider, HVClassOrProtocol classOrProtocol) override
    {
        return scopeProvider(provider, classOrProtocol, NSSTR(""));
    }
    Id<HVProvider> scopeProvider(const Id<HVProvider>& provider, HVClassOrProtocol classOrProtocol, NSString* identifier) override
    {
        return HVScopedSingletonProvider(table.get(), provider, classOrProtocol, identifier);
    }
    const Protocol* scopedClassProtocol() const override { return TestScopedProvidable::protocolObject(); }
    void reset() { table = make<HVProviderMapData>(); }

    Ref<HVProviderMapData> table = make<HVProviderMapData>();
};

class TestModule : public NSObject, public HVProviderModule {
    OBJC_CLASS(TestModule, NSObject, HVProviderModule)
public:
    explicit TestModule(std::function<void(HVProviderMapData*)> configure)
        : m_configure(std::move(configure))
    {
    }
    void addConfigurationToProviderData(HVProviderMapData* providerMapData) override { m_configure(providerMapData); }

private:
    std::function<void(HVProviderMapData*)> m_configure;
};

Ref<HVProviderMap> mapWith(std::function<void(HVProviderMapData*)> configure, HVProviderMap* parent = nullptr, NSArray* scopes = nullptr)
{
    Ref<TestModule> module = make<TestModule>(std::move(configure));
    return HVProviderMap::providerMapWithModules(NSArray::arrayWithObject(module.get()), parent, scopes);
}

// Turns the non-fatal assertions on and records what they report.
class ProviderTest : public SoftAssertCapture {
protected:
    void SetUp() override
    {
        gInitCount = 0;
        SoftAssertCapture::SetUp();
    }
    static std::string failure(const char* message) { return std::string("*** Assertion failure: ") + message; }
};

using Assertions = std::vector<std::string>;

}

OBJC_REGISTER_CLASS(TestValue)
OBJC_REGISTER_CLASS(PlainService)
OBJC_REGISTER_CLASS(SingletonService)
OBJC_REGISTER_CLASS(ScopedService)
OBJC_REGISTER_CLASS(TestScope)
OBJC_REGISTER_CLASS(TestModule)

// MARK: - Providers

TEST_F(ProviderTest, BlockProviderCallsItsBlockOnEveryGet)
{
    int calls = 0;
    Ref<HVBlockProvider> provider = HVBlockProvider::providerWithBlock([&calls] { return Ref<NSObject>(make<TestValue>(std::to_string(++calls))); });
    Ref<NSObject> first = provider->get();
    Ref<NSObject> second = provider->get();
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(nameOf(second.get()), "2");
}

TEST_F(ProviderTest, SingletonProviderKeepsTheFirstNonNilValue)
{
    std::vector<Ref<NSObject>> answers = { nullptr, make<TestValue>("a"), make<TestValue>("b") };
    size_t calls = 0;
    Ref<HVSingletonProvider> provider = HVSingletonProvider::singletonProviderWithProvider(
        HVBlockProvider::providerWithBlock([&] { return answers[calls++]; }));

    EXPECT_FALSE(provider->get());
    EXPECT_FALSE(provider->singleton());
    EXPECT_EQ(provider->get().get(), answers[1].get());
    EXPECT_EQ(provider->get().get(), answers[1].get());
    EXPECT_EQ(provider->singleton().get(), answers[1].get());
    EXPECT_EQ(calls, 2u);
}

TEST_F(ProviderTest, SingletonProviderMakesOneValueUnderConcurrentFirstGets)
{
    std::atomic<int> calls { 0 };
    Ref<HVSingletonProvider> provider = HVSingletonProvider::singletonProviderWithProvider(HVBlockProvider::providerWithBlock([&calls] {
        ++calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return Ref<NSObject>(make<TestValue>());
    }));
    std::vector<Ref<NSObject>> results(8);
    std::vector<std::thread> threads;
    for (auto& result : results)
        threads.emplace_back([&provider, &result] { result = provider->get(); });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(calls, 1);
    for (auto& result : results)
        EXPECT_EQ(result.get(), results[0].get());
}

// MARK: - Registration and lookup

TEST_F(ProviderTest, RegistrationsAreKeyedByClassOrProtocolAndIdentifier)
{
    Ref<HVProviderMap> map = mapWith([](HVProviderMapData* data) {
        data->setProvider(valueProvider("first").get(), TestValue::classObject());
        data->setProvider(valueProvider("second").get(), TestValue::classObject());
        data->setProvider(valueProvider("named").get(), TestValue::classObject(), NSSTR("HVSessionPreferences"));
        data->setProvider(valueProvider("greeter").get(), TestGreeter::protocolObject());
    });
    Ref<NSString> equalIdentifier = NSString::stringWithUTF8String("HVSessionPreferences");

    struct Case {
        HVClassOrProtocol key;
        NSString* identifier;
        const char* expected;
    } cases[] = {
        { TestValue::classObject(), nullptr, "second" },
        { TestValue::classObject(), NSSTR(""), "second" },
        { TestValue::classObject(), equalIdentifier.get(), "named" },
        { TestGreeter::protocolObject(), nullptr, "greeter" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.key.name()) + " " + (test.identifier ? test.identifier->utf8() : "(default)"));
        Ref<NSObject> instance = test.identifier ? map->getInstance(test.key, test.identifier) : map->getInstance(test.key);
        EXPECT_EQ(nameOf(instance.get()), test.expected);
        EXPECT_TRUE(test.identifier ? map->hasProvider(test.key, test.identifier) : map->hasProvider(test.key));
    }
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(ProviderTest, LaterModulesWinAndTheBuiltMapIsFrozen)
{
    Ref<TestModule> first = make<TestModule>([](HVProviderMapData* data) { data->setProvider(valueProvider("first").get(), TestValue::classObject()); });
    Ref<TestModule> second = make<TestModule>([](HVProviderMapData* data) { data->setProvider(valueProvider("second").get(), TestValue::classObject()); });
    Ref<HVProviderMap> map = HVProviderMap::providerMapWithModules(NSArray::arrayWithObjects({ first.get(), second.get() }), nullptr);
    EXPECT_EQ(nameOf(map->getInstance(TestValue::classObject()).get()), "second");
    EXPECT_TRUE(map->providerData()->frozen());
    EXPECT_FALSE(map->parentProviderMap());

    // Registrations offered to the frozen registry change nothing.
    HVProviderMapData* data = map->providerData();
    data->setProvider(valueProvider("late").get(), TestValue::classObject());
    data->setProvider(valueProvider("late").get(), TestValue::classObject(), NSSTR("x"));
    data->setProvider(valueProvider("late").get(), TestValue::classObject(), TestScope::classObject());
    data->setProvider(valueProvider("late").get(), TestValue::classObject(), NSSTR("x"), TestScope::classObject());
    map->registerScope(make<TestScope>().get());
    data->freeze();
    EXPECT_EQ(nameOf(map->getInstance(TestValue::classObject()).get()), "second");
    EXPECT_FALSE(map->hasProvider(TestValue::classObject(), NSSTR("x")));
    EXPECT_EQ(data->scopeMap().size(), 1u);
    EXPECT_EQ(takeAssertions(), (Assertions {
                                    failure("Must not have been frozen or made thread-safe"),
                                    failure("Object must not have been frozen or made thread-safe"),
                                    failure("Object must not have been frozen or made thread-safe"),
                                    failure("Object must not have been frozen or made thread-safe"),
                                    failure("(!_frozen)"),
                                    failure("Object must not have been frozen or made thread-safe"),
                                }));
}

TEST_F(ProviderTest, InvalidRegistrationsAreReportedAndRefused)
{
    Ref<HVProviderMapData> data = make<HVProviderMapData>();
    Ref<TestValue> notAProvider = make<TestValue>();
    data->setProvider(notAProvider.get(), TestValue::classObject());
    data->setProvider(valueProvider("a").get(), nullptr);
    NSString* noIdentifier = nullptr;
    data->setProvider(valueProvider("a").get(), TestValue::classObject(), noIdentifier);
    data->registerScope(notAProvider.get());
    EXPECT_EQ(takeAssertions(), (Assertions {
                                    failure("Provider must conform to HVProvider protocol"),
                                    failure("Must have created classOrProtocol object"),
                                    failure("Must have identifier string"),
                                    failure("Must have conformed to HVProviderScope protocol"),
                                }));
    EXPECT_TRUE(data->classOrProtocolMap().empty());
    EXPECT_TRUE(data->scopeMap().empty());
}

TEST_F(ProviderTest, MissingProvidersGiveNil)
{
    Ref<HVProviderMap> map = mapWith([](HVProviderMapData*) {});
    EXPECT_FALSE(map->hasProvider(TestValue::classObject()));
    EXPECT_FALSE(map->getInstance(TestGreeter::protocolObject(), NSSTR("x")));
    EXPECT_TRUE(takeAssertions().empty());

    EXPECT_FALSE(map->getProvider(TestValue::classObject()));
    EXPECT_EQ(takeAssertions(), (Assertions { failure("Must have provider object") }));
}

TEST_F(ProviderTest, RegistrationsOfAnotherTypeAreReported)
{
    Ref<HVProviderMapData> data = make<HVProviderMapData>();
    HVClassOrProtocolMap raw;
    raw[TestValue::classObject()] = NSMutableDictionary::dictionaryWithKeysAndObjects({ { NSSTR(""), NSSTR("not a registration") } });
    data->setClassOrProtocolMap(std::move(raw));
    EXPECT_FALSE(data->hasRegisteredProvider(TestValue::classObject()));
    EXPECT_EQ(takeAssertions(), (Assertions { failure("Must have supported HVProviderWithScope type") }));
}

// MARK: - Parent maps

TEST_F(ProviderTest, ChildMapsAnswerFromTheirParent)
{
    Ref<HVProviderMap> parent = mapWith([](HVProviderMapData* data) {
        data->setProvider(valueProvider("parent").get(), TestValue::classObject());
        data->setProvider(valueProvider("parent-named").get(), TestValue::classObject(), NSSTR("n"));
        data->setProvider(valueProvider("parent-greeter").get(), TestGreeter::protocolObject());
    });
    Ref<HVProviderMap> child = mapWith([](HVProviderMapData* data) { data->setProvider(valueProvider("child-greeter").get(), TestGreeter::protocolObject()); }, parent.get());
    Ref<HVProviderMap> grandchild = mapWith([](HVProviderMapData*) {}, child.get());

    EXPECT_EQ(grandchild->parentProviderMap(), child.get());
    EXPECT_EQ(nameOf(grandchild->getInstance(TestGreeter::protocolObject()).get()), "child-greeter");
    EXPECT_EQ(nameOf(grandchild->getInstance(TestValue::classObject()).get()), "parent");
    EXPECT_EQ(nameOf(grandchild->getInstance(TestValue::classObject(), NSSTR("n")).get()), "parent-named");
    EXPECT_TRUE(grandchild->hasProvider(TestValue::classObject(), NSSTR("n")));
    EXPECT_FALSE(grandchild->hasProvider(TestValue::classObject(), NSSTR("other")));
    EXPECT_TRUE(takeAssertions().empty());

    // The child's registry reports its own miss before the parent answers.
    Id<HVProvider> provider = child->getProvider(TestValue::classObject());
    ASSERT_TRUE(provider);
    EXPECT_EQ(nameOf(provider->get().get()), "parent");
    EXPECT_EQ(takeAssertions(), (Assertions { failure("Must have provider object") }));
}

// MARK: - Class-providable classes and scopes

TEST_F(ProviderTest, ClassProvidableClassesAreBuiltWithTheAskingRegistry)
{
    Ref<HVProviderMap> map = mapWith([](HVProviderMapData*) {});
    Ref<HVProviderMap> other = mapWith([](HVProviderMapData*) {});

    Ref<NSObject> plain1 = map->getInstance(PlainService::classObject());
    Ref<NSObject> plain2 = map->getInstance(PlainService::classObject(), NSSTR("ignored"));
    ASSERT_TRUE(dyn_cast<PlainService>(plain1.get()));
    EXPECT_NE(plain1.get(), plain2.get());
    EXPECT_EQ(dyn_cast<PlainService>(plain1.get())->registry.lock().get(), map->providerData());

    Ref<NSObject> single1 = map->getInstance(SingletonService::classObject());
    Ref<NSObject> single2 = map->getInstance(SingletonService::classObject());
    Ref<NSObject> singleOther = other->getInstance(SingletonService::classObject());
    ASSERT_TRUE(dyn_cast<SingletonService>(single1.get()));
    EXPECT_EQ(single1.get(), single2.get());
    EXPECT_NE(single1.get(), singleOther.get());
    EXPECT_EQ(dyn_cast<SingletonService>(singleOther.get())->registry.lock().get(), other->providerData());
    EXPECT_EQ(map->getProvider(SingletonService::classObject())->get().get(), single1.get());
    EXPECT_EQ(gInitCount, 4);

    EXPECT_TRUE(HVIsClassProvidable(PlainService::classObject()));
    EXPECT_FALSE(HVIsClassProvidable(TestValue::classObject()));
    EXPECT_FALSE(HVIsClassProvidable(HVClassProvidable::protocolObject()));
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(ProviderTest, AMapAndItsSingletonsGoWhenTheMapIsDropped)
{
    Weak<HVProviderMapData> registry;
    Weak<NSObject> singleton;
    {
        Ref<HVProviderMap> map = mapWith([](HVProviderMapData*) {});
        registry = map->providerData();
        singleton = map->getInstance(SingletonService::classObject());
        ASSERT_TRUE(singleton.lock());
    }
    EXPECT_FALSE(registry.lock());
    EXPECT_FALSE(singleton.lock());
}

TEST_F(ProviderTest, InstanceLookupBuildsRegisteredClassProvidableClasses)
{
    Ref<HVProviderMap> map = mapWith([](HVProviderMapData* data) { data->setProvider(valueProvider("registered").get(), PlainService::classObject()); });
    EXPECT_TRUE(dyn_cast<PlainService>(map->getInstance(PlainService::classObject()).get()));
    EXPECT_EQ(nameOf(map->getProvider(PlainService::classObject())->get().get()), "registered");
}

TEST_F(ProviderTest, NonProvidableClassesAreNotBuilt)
{
    Ref<HVProviderMapData> data = make<HVProviderMapData>();
    EXPECT_FALSE(HVCreateClassProvidableInstance(TestValue::classObject(), data.get(), nullptr));
    EXPECT_FALSE(HVCreateClassProvidableProvider(TestValue::classObject(), data.get(), nullptr)->get());
    EXPECT_EQ(takeAssertions(), (Assertions {
                                    failure("classOrProtocol must conform to HVClassProvidable protocol"),
                                    failure("classOrProtocol must conform to HVClassProvidable protocol"),
                                }));
}

TEST_F(ProviderTest, ScopesKeepOneValuePerScopeUntilReset)
{
    Ref<TestScope> scope = make<TestScope>();
    Ref<HVProviderMap> map = mapWith([](HVProviderMapData* data) {
        data->setProvider(valueProvider("scoped").get(), TestValue::classObject(), TestScope::classObject());
        data->setProvider(valueProvider("scoped-named").get(), TestValue::classObject(), NSSTR("n"), TestScope::classObject());
    },
        nullptr, NSArray::arrayWithObject(scope.get()));

    Ref<NSObject> value = map->getInstance(TestValue::classObject());
    Ref<NSObject> named = map->getInstance(TestValue::classObject(), NSSTR("n"));
    Ref<NSObject> service = map->getInstance(ScopedService::classObject());
    EXPECT_EQ(nameOf(value.get()), "scoped");
    EXPECT_EQ(nameOf(named.get()), "scoped-named");
    EXPECT_EQ(map->getInstance(TestValue::classObject()).get(), value.get());
    EXPECT_EQ(map->getInstance(TestValue::classObject(), NSSTR("n")).get(), named.get());
    ASSERT_TRUE(dyn_cast<ScopedService>(service.get()));
    EXPECT_EQ(map->getInstance(ScopedService::classObject()).get(), service.get());

    scope->reset();
    EXPECT_NE(map->getInstance(TestValue::classObject()).get(), value.get());
    EXPECT_NE(map->getInstance(ScopedService::classObject()).get(), service.get());
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(ProviderTest, ALaterScopeOfTheSameClassReplacesTheEarlier)
{
    Ref<TestScope> earlier = make<TestScope>();
    Ref<TestScope> later = make<TestScope>();
    Ref<HVProviderMap> map = mapWith([](HVProviderMapData*) {}, nullptr, NSArray::arrayWithObjects({ earlier.get(), later.get() }));
    ASSERT_TRUE(map->getInstance(ScopedService::classObject()));
    EXPECT_TRUE(later->table->hasRegisteredProvider(ScopedService::classObject()));
    EXPECT_FALSE(earlier->table->hasRegisteredProvider(ScopedService::classObject()));
    // The singleton scope plus one TestScope.
    EXPECT_EQ(map->providerData()->scopeMap().size(), 2u);
}

TEST_F(ProviderTest, ARegistrationScopedToAnUnregisteredScopeGivesNil)
{
    Ref<HVProviderMap> map = mapWith([](HVProviderMapData* data) { data->setProvider(valueProvider("scoped").get(), TestValue::classObject(), TestScope::classObject()); });
    EXPECT_FALSE(map->providerData()->hasRegisteredProvider(TestValue::classObject()));
    EXPECT_EQ(takeAssertions(), (Assertions { failure("scopeClass must have scope"), failure("scopeClass must have provider") }));
}

TEST_F(ProviderTest, ScopedSingletonsComeFromTheFirstProviderOffered)
{
    Ref<HVProviderMapData> table = make<HVProviderMapData>();
    Id<HVProvider> first = HVScopedSingletonProvider(table.get(), Id<HVProvider>(valueProvider("first")), TestGreeter::protocolObject(), NSSTR(""));
    Id<HVProvider> second = HVScopedSingletonProvider(table.get(), Id<HVProvider>(valueProvider("second")), TestGreeter::protocolObject(), NSSTR(""));
    Id<HVProvider> named = HVScopedSingletonProvider(table.get(), Id<HVProvider>(valueProvider("named")), TestGreeter::protocolObject(), NSSTR("n"));
    EXPECT_EQ(first, second);
    EXPECT_NE(first, named);
    EXPECT_EQ(nameOf(second->get().get()), "first");
    EXPECT_EQ(second->get().get(), first->get().get());
    EXPECT_EQ(nameOf(named->get().get()), "named");
}

TEST_F(ProviderTest, ConcurrentLookupsMakeOneScopedSingleton)
{
    Ref<TestScope> scope = make<TestScope>();
    Ref<HVProviderMap> map = mapWith([](HVProviderMapData*) {}, nullptr, NSArray::arrayWithObject(scope.get()));
    std::vector<Ref<NSObject>> singletons(8);
    std::vector<Ref<NSObject>> scoped(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < singletons.size(); ++i) {
        threads.emplace_back([&, i] {
            singletons[i] = map->getInstance(SingletonService::classObject());
            scoped[i] = map->getInstance(ScopedService::classObject());
        });
    }
    for (auto& thread : threads)
        thread.join();
    ASSERT_TRUE(singletons[0]);
    ASSERT_TRUE(scoped[0]);
    for (size_t i = 1; i < singletons.size(); ++i) {
        EXPECT_EQ(singletons[i].get(), singletons[0].get());
        EXPECT_EQ(scoped[i].get(), scoped[0].get());
    }
    EXPECT_EQ(gInitCount, 2);
}

TEST_F(ProviderTest, InstanceLookupWorksWithTracingOn)
{
    Ref<HVProviderMap> map = mapWith([](HVProviderMapData* data) { data->setProvider(valueProvider("v").get(), TestValue::classObject(), NSSTR("n")); });
    HVSetTracingEnabled(true);
    Ref<NSObject> value = map->getInstance(TestValue::classObject(), NSSTR("n"));
    Ref<NSObject> service = map->getInstance(PlainService::classObject());
    HVSetTracingEnabled(false);
    EXPECT_EQ(nameOf(value.get()), "v");
    EXPECT_TRUE(service);
}

// MARK: - The global map

class GlobalProviderMapTest : public ProviderTest {
protected:
    void SetUp() override
    {
        ProviderTest::SetUp();
        HVGlobalProviderMapResetForTesting();
    }
    void TearDown() override
    {
        HVGlobalProviderMapResetForTesting();
        ProviderTest::TearDown();
    }

    // Records the order and the thread of the blocks that ran.
    std::function<void()> recordingBlock(int number)
    {
        return [this, number] {
            Locker locker { m_lock };
            m_ran.push_back(number);
            m_ranOnMainThread.push_back(NSThread::isMainThread());
        };
    }
    std::vector<int> ran() EXCLUDES(m_lock)
    {
        Locker locker { m_lock };
        return m_ran;
    }
    std::vector<bool> ranOnMainThread() EXCLUDES(m_lock)
    {
        Locker locker { m_lock };
        return m_ranOnMainThread;
    }

    Lock m_lock;
    std::vector<int> m_ran GUARDED_BY(m_lock);
    std::vector<bool> m_ranOnMainThread GUARDED_BY(m_lock);
};

TEST_F(GlobalProviderMapTest, BlocksWaitForTheMapAndRunAtOnceAfter)
{
    EXPECT_FALSE(HVGlobalProviderMap::isGlobalProvidersDefined());
    EXPECT_FALSE(HVGlobalProviderMap::globalProvidersDO_NOT_USE_OR_YOU_WILL_BE_FIRED());
    EXPECT_EQ(takeAssertions(), (Assertions { failure("Call +[HVGlobalProviderMap setGlobalProvidersDO_NOT_USE_OR_YOU_WILL_BE_FIRED:] before invoking this method.") }));

    HVGlobalProviderMap::performBlockWhenGlobalProvidersSet(recordingBlock(1));
    HVGlobalProviderMap::performBlockWhenGlobalProvidersSet(nullptr);
    HVGlobalProviderMap::performBlockWhenGlobalProvidersSet(recordingBlock(2));
    EXPECT_TRUE(ran().empty());

    Ref<HVProviderMap> map = mapWith([](HVProviderMapData*) {});
    HVGlobalProviderMap::setGlobalProvidersDO_NOT_USE_OR_YOU_WILL_BE_FIRED(map.get());
    EXPECT_EQ(ran(), (std::vector<int> { 1, 2 }));
    EXPECT_TRUE(HVGlobalProviderMap::isGlobalProvidersDefined());
    EXPECT_EQ(HVGlobalProviderMap::globalProvidersDO_NOT_USE_OR_YOU_WILL_BE_FIRED().get(), map.get());
    EXPECT_EQ(HVGlobalProviderMap::globalProviderMapDataDO_NOT_USE_OR_YOU_WILL_BE_FIRED().get(), map->providerData());

    // After the set: at once, on the calling thread.
    std::thread([this] { HVGlobalProviderMap::performBlockWhenGlobalProvidersSet(recordingBlock(3)); }).join();
    EXPECT_EQ(ran(), (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ(ranOnMainThread(), (std::vector<bool> { true, true, false }));

    // A second set replaces the map and runs nothing again.
    Ref<HVProviderMap> replacement = mapWith([](HVProviderMapData*) {});
    HVGlobalProviderMap::setGlobalProvidersDO_NOT_USE_OR_YOU_WILL_BE_FIRED(replacement.get());
    EXPECT_EQ(HVGlobalProviderMap::globalProvidersDO_NOT_USE_OR_YOU_WILL_BE_FIRED().get(), replacement.get());
    EXPECT_EQ(ran().size(), 3u);
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(GlobalProviderMapTest, ASetOffTheMainThreadRunsTheBlocksOnTheMainThread)
{
    HVGlobalProviderMap::performBlockWhenGlobalProvidersSet(recordingBlock(1));
    HVGlobalProviderMap::performBlockWhenGlobalProvidersSet(recordingBlock(2));
    Ref<HVProviderMap> map = mapWith([](HVProviderMapData*) {});
    std::thread([&map] { HVGlobalProviderMap::setGlobalProvidersDO_NOT_USE_OR_YOU_WILL_BE_FIRED(map.get()); }).join();
    EXPECT_TRUE(HVGlobalProviderMap::isGlobalProvidersDefined());
    EXPECT_TRUE(ran().empty());

    EXPECT_TRUE(Testing::pumpMainRunLoopUntil([this] { return ran().size() == 2; }));
    EXPECT_EQ(ran(), (std::vector<int> { 1, 2 }));
    EXPECT_EQ(ranOnMainThread(), (std::vector<bool> { true, true }));
}

TEST_F(GlobalProviderMapTest, InstallingNilKeepsTheBlocksWaiting)
{
    HVGlobalProviderMap::performBlockWhenGlobalProvidersSet(recordingBlock(1));
    HVGlobalProviderMap::setGlobalProvidersDO_NOT_USE_OR_YOU_WILL_BE_FIRED(nullptr);
    EXPECT_FALSE(HVGlobalProviderMap::isGlobalProvidersDefined());
    EXPECT_TRUE(ran().empty());
    Ref<HVProviderMap> map = mapWith([](HVProviderMapData*) {});
    HVGlobalProviderMap::setGlobalProvidersDO_NOT_USE_OR_YOU_WILL_BE_FIRED(map.get());
    EXPECT_EQ(ran(), (std::vector<int> { 1 }));
}
