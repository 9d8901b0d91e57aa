// ObjectModelTests.cpp: reference counting, zeroing weak references, the
// class and protocol registries, dynamic sends and method swizzling.
#include <ObjC/NSObject.h>

#include <ObjC/Reflection.h>
#include <ObjC/Runtime.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSException.h>
#include <Foundation/NSObjCRuntime.h>
#include <Foundation/NSString.h>
#include <Testing/Strings.h>

#include <Testing/Strings.h>

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs `body` and answers the name and reason of the NSException it raises.
template<class Body>
std::pair<std::string, std::string> raisedBy(Body body)
{
    try {
        body();
    } catch (const ObjCException& e) {
        return { str(e.exception()->name()), str(e.exception()->reason()) };
    }
    return { "(nothing raised)", "" };
}

std::string addressOf(const void* pointer)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", pointer);
    return buffer;
}

}

// MARK: - Lifecycle

// Records every retain, release and destruction, in order.
class LifecycleProbe : public NSObject {
    OBJC_CLASS(LifecycleProbe, NSObject)
public:
    LifecycleProbe(std::string name, std::string* log)
        : m_name(std::move(name))
        , m_log(log)
    {
    }
    ~LifecycleProbe() override
    {
        record("dealloc");
        if (m_onDestroy)
            m_onDestroy(this);
    }
    void retain() const override
    {
        record("retain");
        NSObject::retain();
    }
    void release() const override
    {
        record("release");
        NSObject::release();
    }
    bool tryRetain() const override
    {
        record("tryRetain");
        return NSObject::tryRetain();
    }
    void setOnDestroy(std::function<void(LifecycleProbe*)> onDestroy) { m_onDestroy = std::move(onDestroy); }
    const std::string& name() const { return m_name; }

private:
    void record(const char* event) const
    {
        if (!m_log->empty())
            *m_log += ' ';
        *m_log += event + ("(" + m_name + ")");
    }

    std::string m_name;
    std::string* m_log;
    std::function<void(LifecycleProbe*)> m_onDestroy;
};
OBJC_REGISTER_CLASS(LifecycleProbe)

TEST(Lifecycle, EventOrderOfStrongReferences)
{
    std::string log;
    {
        Ref<LifecycleProbe> a = make<LifecycleProbe>("a", &log);
        EXPECT_EQ(log, "") << "a new object is adopted, not retained";
        {
            Ref<NSObject> copy = a;
            Ref<NSObject> moved = std::move(copy);
            EXPECT_EQ(log, "retain(a)") << "moves do not touch the count";
        }
        EXPECT_EQ(log, "retain(a) release(a)");
        EXPECT_EQ(a->retainCount(), 1u);
    }
    EXPECT_EQ(log, "retain(a) release(a) release(a) dealloc(a)");
}

TEST(Lifecycle, AssignmentRetainsTheNewValueBeforeReleasingTheOld)
{
    std::string log;
    Ref<LifecycleProbe> slot = make<LifecycleProbe>("a", &log);
    Ref<LifecycleProbe> b = make<LifecycleProbe>("b", &log);
    slot = b;
    EXPECT_EQ(log, "retain(b) release(a) dealloc(a)");
    log.clear();
    Ref<LifecycleProbe>& alias = slot;
    slot = alias; // self-assignment keeps the object
    EXPECT_EQ(log, "retain(b) release(b)");
    EXPECT_EQ(slot->retainCount(), 2u);
}

// The old value's destruction reads the slot: it must already hold the new
// value (re-entrancy through a destructor).
TEST(Lifecycle, SlotHoldsTheNewValueWhileTheOldOneIsDestroyed)
{
    struct Case {
        const char* name;
        std::function<void(Ref<LifecycleProbe>& slot, Ref<LifecycleProbe>& next)> assign;
        const char* seen;
    };
    const Case cases[] = {
        { "copy assignment", [](auto& slot, auto& next) { slot = next; }, "b" },
        { "move assignment", [](auto& slot, auto& next) { slot = std::move(next); }, "b" },
        { "nil assignment", [](auto& slot, auto&) { slot = nullptr; }, "(nil)" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::string log;
        Ref<LifecycleProbe> slot = make<LifecycleProbe>("a", &log);
        Ref<LifecycleProbe> next = make<LifecycleProbe>("b", &log);
        std::string seen = "(not destroyed)";
        slot->setOnDestroy([&](LifecycleProbe*) { seen = slot ? slot->name() : "(nil)"; });
        test.assign(slot, next);
        EXPECT_EQ(seen, test.seen);
    }
}

TEST(Lifecycle, RetainsDuringDestructionDoNotReviveOrDestroyAgain)
{
    std::string log;
    int destroyed = 0;
    {
        Ref<LifecycleProbe> object = make<LifecycleProbe>("a", &log);
        object->setOnDestroy([&](LifecycleProbe* self) {
            ++destroyed;
            Ref<NSObject> protect(self); // code called by a destructor may take references
            Ref<NSObject> second = protect;
        });
    }
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(log, "release(a) dealloc(a) retain(a) retain(a) release(a) release(a)");
}

// MARK: - Weak references

TEST(WeakReference, LockGivesTheObjectWhileItLivesAndNilAfter)
{
    std::string log;
    Ref<LifecycleProbe> object = make<LifecycleProbe>("a", &log);
    Weak<LifecycleProbe> weak = object;
    Weak<NSObject> widened = weak;
    EXPECT_EQ(weak.lock().get(), object.get());
    EXPECT_EQ(widened.lock().get(), static_cast<NSObject*>(object.get()));
    EXPECT_EQ(log, "tryRetain(a) release(a) tryRetain(a) release(a)") << "weak references hold no count";

    object = nullptr;
    EXPECT_FALSE(weak.lock());
    EXPECT_FALSE(widened.lock());
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(Weak<NSObject>().lock());
}

TEST(WeakReference, IsNilDuringTheObjectsDestruction)
{
    std::string log;
    Weak<LifecycleProbe> weak;
    bool lockedDuringDestruction = true;
    {
        Ref<LifecycleProbe> object = make<LifecycleProbe>("a", &log);
        weak = object;
        object->setOnDestroy([&](LifecycleProbe*) { lockedDuringDestruction = bool(weak.lock()); });
    }
    EXPECT_FALSE(lockedDuringDestruction);
}

// A weak reference first taken by the destructor outlives the object; it
// must read nil afterwards, not the freed object.
TEST(WeakReference, TakenByTheDestructorReadsNilAfterwards)
{
    std::string log;
    Weak<NSObject> takenLate;
    {
        Ref<LifecycleProbe> object = make<LifecycleProbe>("a", &log);
        object->setOnDestroy([&](LifecycleProbe* self) { takenLate = self; });
    }
    EXPECT_FALSE(takenLate.lock());
}

namespace {

class WeakTarget : public NSObject {
    OBJC_CLASS(WeakTarget, NSObject)
public:
    static constexpr uint32_t kAlive = 0xA11CE;
    ~WeakTarget() override { m_state.store(0, std::memory_order_relaxed); }
    bool isAlive() const { return m_state.load(std::memory_order_relaxed) == kAlive; }

private:
    std::atomic<uint32_t> m_state { kAlive };
};

}
OBJC_REGISTER_CLASS(WeakTarget)

// Many threads lock a Weak while the last strong reference goes on another
// thread: each lock gives nil or a live object, never one being destroyed.
// Rounds run up to a count or a time budget, whichever ends first: on a busy
// machine every round waits for five threads to be scheduled.
TEST(WeakReference, LockRacingTheLastReleaseGivesNilOrALiveObject)
{
    constexpr int kLockers = 4;
    constexpr int kMostRounds = 4000;
    constexpr int kFewestRounds = 200;
    const auto budgetEnd = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    Ref<WeakTarget> strong;
    Weak<WeakTarget> weak;
    std::atomic<int> deadObjectsSeen { 0 };
    std::atomic<long> successfulLocks { 0 };
    // Written by the releaser before the round's last barrier, read by all
    // after it.
    bool lastRound = false;
    std::barrier round(kLockers + 1);

    std::vector<std::thread> lockers;
    for (int i = 0; i < kLockers; ++i) {
        lockers.emplace_back([&] {
            while (true) {
                round.arrive_and_wait(); // the round's object is published
                while (Ref<WeakTarget> object = weak.lock()) {
                    if (!object->isAlive())
                        ++deadObjectsSeen;
                    ++successfulLocks;
                }
                round.arrive_and_wait(); // the round is over
                if (lastRound)
                    return;
            }
        });
    }
    std::thread releaser([&] {
        for (int r = 0; !lastRound; ++r) {
            strong = make<WeakTarget>();
            weak = strong;
            round.arrive_and_wait();
            for (int spin = 0; spin < (r % 64) * 8; ++spin)
                std::atomic_signal_fence(std::memory_order_seq_cst);
            strong = nullptr;
            lastRound = r + 1 >= kMostRounds || (r + 1 >= kFewestRounds && std::chrono::steady_clock::now() > budgetEnd);
            round.arrive_and_wait();
        }
    });
    for (std::thread& thread : lockers)
        thread.join();
    releaser.join();
    EXPECT_EQ(deadObjectsSeen.load(), 0);
    EXPECT_GT(successfulLocks.load(), 0);
}

TEST(ReferenceCount, ContendedRetainsAndReleasesBalance)
{
    Ref<NSObject> object = make<NSObject>();
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            for (int n = 0; n < 20000; ++n) {
                Ref<NSObject> copy = object;
                Weak<NSObject> weak = copy;
                Ref<NSObject> locked = weak.lock();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(object->retainCount(), 1u);
}

// MARK: - Classes and protocols

class RTMoving {
    OBJC_PROTOCOL(RTMoving)
public:
    virtual ~RTMoving() = default;
    virtual void stop() { }
};

class RTDriving : public RTMoving {
    OBJC_PROTOCOL(RTDriving, RTMoving)
public:
    virtual void honk() { }
};

OBJC_METHOD_SELECTORS(RTMoving, (stop, "stop"))
OBJC_METHOD_SELECTORS(RTDriving, (honk, "honk"))

class RTFloating {
    OBJC_PROTOCOL(RTFloating)
public:
    virtual ~RTFloating() = default;
};

class RTVehicle : public NSObject {
    OBJC_CLASS(RTVehicle, NSObject)
public:
    explicit RTVehicle(int wheels = 0) : m_wheels(wheels) { }
    int wheels() const { return m_wheels; }

    Ref<NSString> name() { return NSSTR("vehicle"); }
    Ref<NSString> describeWith(NSString* prefix) { return prefix->stringByAppendingString(NSSTR(" vehicle")); }
    Ref<NSString> join(NSString* first, Ref<NSString> second) const { return first->stringByAppendingString(second); }
    void touch() { ++m_touches; }
    int touches() const { return m_touches; }

private:
    int m_wheels;
    int m_touches { 0 };
};
OBJC_REGISTER_CLASS(RTVehicle, .methods = { objc_method<&RTVehicle::name, "name">(), objc_method<&RTVehicle::describeWith, "describeWith:">(), objc_method<&RTVehicle::join, "join:with:">(), objc_method<&RTVehicle::touch, "touch">() })

class RTCar : public RTVehicle, public RTDriving {
    OBJC_CLASS(RTCar, RTVehicle, RTDriving)
public:
    RTCar() : RTVehicle(4) { }
    void honk() override { }
    Ref<NSString> model() { return NSSTR("car"); }
};
OBJC_REGISTER_CLASS(RTCar, .methods = { objc_method<&RTCar::model, "model">() })

class RTRaceCar : public RTCar {
    OBJC_CLASS(RTRaceCar, RTCar)
};
OBJC_REGISTER_CLASS(RTRaceCar)

// No default initializer: no factory.
class RTBoat : public NSObject, public RTFloating {
    OBJC_CLASS(RTBoat, NSObject, RTFloating)
public:
    explicit RTBoat(int length) : m_length(length) { }
    int length() const { return m_length; }

private:
    int m_length;
};
OBJC_REGISTER_CLASS(RTBoat)

TEST(ClassRegistry, ClassesAreFoundByTheirNames)
{
    EXPECT_EQ(NSClassFromString(NSSTR("RTCar")), RTCar::classObject());
    EXPECT_EQ(NSClassFromString(NSSTR("NSObject")), NSObject::classObject());
    EXPECT_EQ(NSClassFromString(NSSTR("RTSubmarine")), nullptr);
    EXPECT_EQ(NSClassFromString(nullptr), nullptr);
    EXPECT_EQ(str(NSStringFromClass(RTRaceCar::classObject())), "RTRaceCar");
    EXPECT_EQ(str(NSStringFromClass(make<RTCar>()->getClass())), "RTCar");
    EXPECT_FALSE(NSStringFromClass(nullptr));
}

TEST(ClassRegistry, SuperclassChain)
{
    std::string chain;
    for (Class cls = RTRaceCar::classObject(); cls; cls = class_getSuperclass(cls))
        chain += std::string(class_getName(cls)) + " ";
    EXPECT_EQ(chain, "RTRaceCar RTCar RTVehicle NSObject ");
}

TEST(ClassRegistry, KindAndMembership)
{
    Ref<RTRaceCar> raceCar = make<RTRaceCar>();
    Ref<RTVehicle> vehicle = make<RTVehicle>();
    struct Case {
        NSObject* object;
        Class cls;
        bool kind;
        bool member;
    };
    const Case cases[] = {
        { raceCar, RTRaceCar::classObject(), true, true },
        { raceCar, RTCar::classObject(), true, false },
        { raceCar, RTVehicle::classObject(), true, false },
        { raceCar, NSObject::classObject(), true, false },
        { raceCar, RTBoat::classObject(), false, false },
        { raceCar, nullptr, false, false },
        { vehicle, RTCar::classObject(), false, false },
        { vehicle, RTVehicle::classObject(), true, true },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(class_getName(test.object->getClass())) + " / " + class_getName(test.cls));
        EXPECT_EQ(test.object->isKindOfClass(test.cls), test.kind);
        EXPECT_EQ(test.object->isMemberOfClass(test.cls), test.member);
    }
}

TEST(ClassRegistry, FactoryMakesInstancesOfClassesWithADefaultInitializer)
{
    Ref<NSObject> made = NSClassFromString(NSSTR("RTRaceCar"))->createInstance();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getClass(), RTRaceCar::classObject());
    ASSERT_TRUE(dyn_cast<RTCar>(made.get()));
    EXPECT_EQ(dyn_cast<RTCar>(made.get())->wheels(), 4);
    EXPECT_EQ(made->retainCount(), 1u);
    EXPECT_FALSE(RTBoat::classObject()->createInstance());
}

TEST(ClassRegistry, ProtocolConformanceFollowsProtocolAndClassInheritance)
{
    Ref<RTRaceCar> raceCar = make<RTRaceCar>();
    Ref<RTBoat> boat = make<RTBoat>(3);
    struct Case {
        NSObject* object;
        const Protocol* protocol;
        bool conforms;
    };
    const Case cases[] = {
        { raceCar, RTDriving::protocolObject(), true }, // adopted by the superclass
        { raceCar, RTMoving::protocolObject(), true }, // through RTDriving
        { raceCar, RTFloating::protocolObject(), false },
        { boat, RTFloating::protocolObject(), true },
        { boat, RTMoving::protocolObject(), false },
        { raceCar, nullptr, false },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(class_getName(test.object->getClass())) + " / " + protocol_getName(test.protocol));
        EXPECT_EQ(test.object->conformsToProtocol(test.protocol), test.conforms);
        EXPECT_EQ(class_conformsToProtocol(test.object->getClass(), test.protocol), test.conforms);
    }
    EXPECT_TRUE(protocol_conformsToProtocol(RTDriving::protocolObject(), RTMoving::protocolObject()));
    EXPECT_FALSE(protocol_conformsToProtocol(RTMoving::protocolObject(), RTDriving::protocolObject()));
}

TEST(ClassRegistry, ProtocolsAreFoundByTheirNames)
{
    EXPECT_EQ(NSProtocolFromString(NSSTR("RTDriving")), RTDriving::protocolObject());
    EXPECT_EQ(NSProtocolFromString(NSSTR("RTFlying")), nullptr);
    EXPECT_EQ(str(NSStringFromProtocol(RTMoving::protocolObject())), "RTMoving");
    EXPECT_FALSE(NSStringFromProtocol(nullptr));
    EXPECT_EQ(class_copyProtocolList(RTCar::classObject()), std::vector<const Protocol*> { RTDriving::protocolObject() });
    EXPECT_TRUE(class_copyProtocolList(RTRaceCar::classObject()).empty()) << "only the class's own protocols";
}

TEST(ClassRegistry, ValueClassesAdoptTheCopyingProtocols)
{
    Ref<NSMutableArray> mutableArray = make<NSMutableArray>();
    Ref<NSObject> plain = make<NSObject>();
    struct Case {
        NSObject* object;
        const Protocol* protocol;
        bool conforms;
    };
    const Case cases[] = {
        { NSSTR("text"), NSCopying::protocolObject(), true },
        { NSSTR("text"), NSMutableCopying::protocolObject(), true },
        { mutableArray, NSCopying::protocolObject(), true }, // through NSArray
        { plain, NSCopying::protocolObject(), false },
        { plain, NSObjectProtocol::protocolObject(), true },
        { mutableArray, NSObjectProtocol::protocolObject(), true },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(class_getName(test.object->getClass())) + " / " + protocol_getName(test.protocol));
        EXPECT_EQ(test.object->conformsToProtocol(test.protocol), test.conforms);
    }
    EXPECT_EQ(NSProtocolFromString(NSSTR("NSObject")), NSObjectProtocol::protocolObject());
    EXPECT_EQ(NSProtocolFromString(NSSTR("NSCopying")), NSCopying::protocolObject());
}

TEST(Selectors, AreInternedAndConvertToStrings)
{
    SEL made = NSSelectorFromString(NSSTR("tableView:didSelectRowAtIndexPath:"));
    EXPECT_EQ(made, SELECTOR(tableView:didSelectRowAtIndexPath:));
    EXPECT_EQ(made, sel_registerName(std::string("tableView:didSelectRowAtIndexPath:").c_str()));
    EXPECT_FALSE(made == SELECTOR(tableView:));
    EXPECT_EQ(str(NSStringFromSelector(made)), "tableView:didSelectRowAtIndexPath:");
    EXPECT_FALSE(NSSelectorFromString(nullptr));
    EXPECT_FALSE(NSStringFromSelector(SEL()));
}

// MARK: - Dynamic sends

TEST(DynamicSend, RespondsToSelectorExactlyForTableEntries)
{
    Ref<RTRaceCar> raceCar = make<RTRaceCar>();
    Ref<RTVehicle> vehicle = make<RTVehicle>();
    struct Case {
        NSObject* object;
        SEL selector;
        bool responds;
    };
    const Case cases[] = {
        { raceCar, SELECTOR(honk), true }, // optional method marked by the superclass
        { raceCar, SELECTOR(name), true }, // inherited dynamic method
        { raceCar, SELECTOR(stop), false }, // optional method not marked
        { vehicle, SELECTOR(honk), false },
        { vehicle, SELECTOR(describeWith:), true },
        { vehicle, SELECTOR(describeWith), false },
        { vehicle, SEL(), false },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(class_getName(test.object->getClass())) + " " + sel_getName(test.selector));
        EXPECT_EQ(test.object->respondsToSelector(test.selector), test.responds);
        EXPECT_EQ(class_respondsToSelector(test.object->getClass(), test.selector), test.responds);
    }
}

// MARK: - Facts stated once

namespace {

class RTTableView;

// A delegate protocol with a class-side hook, an overloaded member and a
// parent.
class RTTableDelegate : public RTMoving {
    OBJC_PROTOCOL(RTTableDelegate, RTMoving)
public:
    virtual int tableView(RTTableView*, int section) { return 0; }
    virtual int tableView(RTTableView*, NSString* identifier) { return 0; }
    virtual void tableViewDidReload(RTTableView*) { }
};

class RTDrawable : public NSObject {
    OBJC_CLASS(RTDrawable, NSObject)
public:
    virtual void draw() { }
};

}

OBJC_METHOD_SELECTORS(RTTableDelegate,
    (tableView, "tableView:numberOfRowsInSection:", int(RTTableView*, int)),
    (tableView, "tableView:rowForIdentifier:", int(RTTableView*, NSString*)),
    (tableViewDidReload, "tableViewDidReload:"))
OBJC_METHOD_SELECTORS(RTDrawable, (draw, "draw"))

namespace {

class RTRowCounter : public NSObject, public RTTableDelegate {
    OBJC_CLASS(RTRowCounter, NSObject, RTTableDelegate)
public:
    using RTTableDelegate::tableView;
    int tableView(RTTableView*, int section) override { return section; }
};

class RTRowCounterWithReload : public RTRowCounter {
    OBJC_CLASS(RTRowCounterWithReload, RTRowCounter)
public:
    void tableViewDidReload(RTTableView*) override { }
    void stop() override { }
};

class RTCircle : public RTDrawable {
    OBJC_CLASS(RTCircle, RTDrawable)
public:
    void draw() override { }
};

class RTFilledCircle : public RTCircle {
    OBJC_CLASS(RTFilledCircle, RTCircle)
};

}

OBJC_REGISTER_CLASS(RTDrawable)
OBJC_REGISTER_CLASS(RTRowCounter)
OBJC_REGISTER_CLASS(RTRowCounterWithReload)
OBJC_REGISTER_CLASS(RTCircle)
OBJC_REGISTER_CLASS(RTFilledCircle)

TEST(MethodSelectors, ClassesRespondExactlyToTheMethodsTheyOrTheirSuperclassesOverride)
{
    struct Case {
        Class cls;
        SEL selector;
        bool responds;
    };
    const Case cases[] = {
        { RTRowCounter::classObject(), SELECTOR(tableView:numberOfRowsInSection:), true },
        { RTRowCounter::classObject(), SELECTOR(tableView:rowForIdentifier:), false }, // the other overload
        { RTRowCounter::classObject(), SELECTOR(tableViewDidReload:), false },
        { RTRowCounter::classObject(), SELECTOR(stop), false }, // the parent protocol's
        { RTRowCounterWithReload::classObject(), SELECTOR(tableView:numberOfRowsInSection:), true }, // inherited
        { RTRowCounterWithReload::classObject(), SELECTOR(tableViewDidReload:), true },
        { RTRowCounterWithReload::classObject(), SELECTOR(stop), true },
        { RTDrawable::classObject(), SELECTOR(draw), false }, // the declaring class's default
        { RTCircle::classObject(), SELECTOR(draw), true },
        { RTFilledCircle::classObject(), SELECTOR(draw), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(class_getName(c.cls)) + " " + sel_getName(c.selector));
        EXPECT_EQ(class_respondsToSelector(c.cls, c.selector), c.responds);
    }
    // The entry is the overriding class's own; a subclass inherits it.
    Method own = class_getInstanceMethod(RTCircle::classObject(), SELECTOR(draw));
    EXPECT_EQ(class_getInstanceMethod(RTFilledCircle::classObject(), SELECTOR(draw)), own);
    EXPECT_FALSE(method_getImplementation(own)) << "called statically, not sendable";
    EXPECT_THROW(make<RTCircle>()->performSelector(SELECTOR(draw)), ObjCException);
}

TEST(MethodSelectors, ProtocolsKnowTheSelectorsTheyAndTheirParentsDeclare)
{
    const Protocol* table = RTTableDelegate::protocolObject();
    EXPECT_TRUE(table->declaresSelector(SELECTOR(tableView:rowForIdentifier:)));
    EXPECT_TRUE(table->declaresSelector(SELECTOR(stop))) << "declared by the parent";
    EXPECT_FALSE(table->declaresSelector(SELECTOR(honk)));
    EXPECT_FALSE(RTMoving::protocolObject()->declaresSelector(SELECTOR(tableViewDidReload:)));
}

#ifndef NDEBUG
namespace {

// Registered with a superclass its C++ class skips.
class RTWronglyRegisteredCar : public RTVehicle {
    OBJC_CLASS(RTWronglyRegisteredCar, NSObject)
public:
    RTWronglyRegisteredCar() : RTVehicle(4) { }
};

// Derives from a protocol its class macro does not name.
class RTUnnamedFloater : public NSObject, public RTFloating {
    OBJC_CLASS(RTUnnamedFloater, NSObject)
};

}

OBJC_REGISTER_CLASS(RTWronglyRegisteredCar)
OBJC_REGISTER_CLASS(RTUnnamedFloater)

TEST(ClassRegistryDeathTest, FirstCreationRefusesARegistrationThatDisagreesWithTheClass)
{
    EXPECT_DEATH(make<RTWronglyRegisteredCar>(), "class RTWronglyRegisteredCar: its C\\+\\+ class derives from RTVehicle, which its registered superclass chain lacks");
    EXPECT_DEATH(make<RTUnnamedFloater>(), "class RTUnnamedFloater: its C\\+\\+ class derives from protocol RTFloating, which no OBJC_CLASS");
}
#endif

namespace {

class RTCounter : public NSObject {
    OBJC_CLASS(RTCounter, NSObject)
public:
    Ref<NSObject> first() { return NSSTR("first"); }
    Ref<NSObject> second() { return NSSTR("second"); }
};

class RTCounterChild : public RTCounter {
    OBJC_CLASS(RTCounterChild, RTCounter)
};

}

OBJC_REGISTER_CLASS(RTCounter, .methods = { objc_method<&RTCounter::first, "first">(), objc_method<&RTCounter::second, "second">() })
OBJC_REGISTER_CLASS(RTCounterChild)

// Senders on several threads while another thread adds methods (which makes
// every lookup cache stale), replaces and exchanges implementations: every
// send reaches one of the implementations the entry has had.
TEST(DynamicSend, SendsRacingMethodChangesReachAnImplementationTheEntryHad)
{
    constexpr int kSenders = 4;
    constexpr int kSendsPerThread = 20000;
    Ref<RTCounterChild> receiver = make<RTCounterChild>();
    SEL first = SELECTOR(first);
    std::atomic<int> unexpected { 0 };
    std::atomic<int> sendersDone { 0 };

    std::vector<std::thread> senders;
    for (int t = 0; t < kSenders; ++t) {
        senders.emplace_back([&] {
            for (int i = 0; i < kSendsPerThread; ++i) {
                Ref<NSObject> result = objc_msgSend(receiver.get(), first);
                std::string text = str(result.get());
                if (text != "first" && text != "second" && text != "replaced")
                    ++unexpected;
                if (!receiver->respondsToSelector(first))
                    ++unexpected;
            }
            ++sendersDone;
        });
    }
    std::thread changer([&] {
        Method firstMethod = class_getInstanceMethod(RTCounter::classObject(), SELECTOR(first));
        Method secondMethod = class_getInstanceMethod(RTCounter::classObject(), SELECTOR(second));
        for (int round = 0; sendersDone.load() < kSenders; ++round) {
            std::string name = "added" + std::to_string(round);
            class_addMethod(RTCounterChild::classObject(), sel_registerName(name.c_str()),
                [](NSObject*, SEL, NSObject*, NSObject*) -> Ref<NSObject> { return nullptr; });
            method_exchangeImplementations(firstMethod, secondMethod);
            IMP old = method_setImplementation(secondMethod, [](NSObject*, SEL, NSObject*, NSObject*) -> Ref<NSObject> { return NSSTR("replaced"); });
            method_setImplementation(secondMethod, old);
        }
    });
    for (std::thread& sender : senders)
        sender.join();
    changer.join();
    EXPECT_EQ(unexpected.load(), 0);
}

TEST(DynamicSend, PerformSelectorWithNoneOneAndTwoArguments)
{
    Ref<RTCar> car = make<RTCar>();
    EXPECT_EQ(str(dyn_cast<NSString>(car->performSelector(SELECTOR(name)).get())), "vehicle");
    EXPECT_EQ(str(dyn_cast<NSString>(car->performSelector(SELECTOR(describeWith:), NSSTR("red")).get())), "red vehicle");
    EXPECT_EQ(str(dyn_cast<NSString>(car->performSelector(SELECTOR(join:with:), NSSTR("a"), NSSTR("b")).get())), "ab");
    EXPECT_FALSE(car->performSelector(SELECTOR(touch)));
    EXPECT_EQ(car->touches(), 1);
    EXPECT_FALSE(objc_msgSend(nullptr, SELECTOR(touch))) << "a nil receiver answers nil";
}

TEST(DynamicSend, UnrecognizedSelectorRaises)
{
    Ref<RTCar> car = make<RTCar>();
    std::string expected = "-[RTCar fly:]: unrecognized selector sent to instance " + addressOf(car.get());
    EXPECT_EQ(raisedBy([&] { car->performSelector(SELECTOR(fly:), NSSTR("x")); }),
        std::make_pair(std::string("NSInvalidArgumentException"), expected));
    // Marked optional methods are called statically; they cannot be sent.
    EXPECT_EQ(raisedBy([&] { car->performSelector(SELECTOR(honk)); }).first, "NSInvalidArgumentException");
}

namespace {

class RTForwarder : public NSObject {
    OBJC_CLASS(RTForwarder, NSObject)
public:
    explicit RTForwarder(NSObject* target = nullptr) : m_target(target) { }
    Ref<NSObject> forwardingTargetForSelector(SEL selector) const override
    {
        if (selector == SELECTOR(name) || selector == SELECTOR(touch))
            return m_target ? m_target : Ref<NSObject>(const_cast<RTForwarder*>(this));
        return nullptr;
    }
    Ref<NSString> own() { return NSSTR("own"); }

private:
    Ref<NSObject> m_target;
};

}
OBJC_REGISTER_CLASS(RTForwarder, .methods = { objc_method<&RTForwarder::own, "name2">() })

TEST(DynamicSend, ForwardingTargetReceivesMessagesTheObjectLacks)
{
    Ref<RTVehicle> vehicle = make<RTVehicle>();
    Ref<RTForwarder> forwarder = make<RTForwarder>(vehicle);
    EXPECT_EQ(str(dyn_cast<NSString>(forwarder->performSelector(SELECTOR(name)).get())), "vehicle");
    forwarder->performSelector(SELECTOR(touch));
    EXPECT_EQ(vehicle->touches(), 1);
    EXPECT_EQ(str(dyn_cast<NSString>(forwarder->performSelector(SELECTOR(name2)).get())), "own") << "own methods first";

    std::string expected = "-[RTForwarder model]: unrecognized selector sent to instance " + addressOf(forwarder.get());
    EXPECT_EQ(raisedBy([&] { forwarder->performSelector(SELECTOR(model)); }).second, expected);

    Ref<RTForwarder> selfForwarding = make<RTForwarder>();
    EXPECT_EQ(raisedBy([&] { selfForwarding->performSelector(SELECTOR(name)); }).first, "NSInvalidArgumentException")
        << "forwarding to itself ends the search";
}

// MARK: - Swizzling

namespace {

class RTGreeter : public NSObject {
    OBJC_CLASS(RTGreeter, NSObject)
public:
    Ref<NSString> hello() { return NSSTR("hello"); }
    Ref<NSString> goodbye() { return NSSTR("goodbye"); }
};

class RTLoudGreeter : public RTGreeter {
    OBJC_CLASS(RTLoudGreeter, RTGreeter)
};

class RTQuietGreeter : public RTGreeter {
    OBJC_CLASS(RTQuietGreeter, RTGreeter)
};

std::string send(NSObject* receiver, SEL selector)
{
    return str(dyn_cast<NSString>(objc_msgSend(receiver, selector).get()));
}

IMP constantIMP(const char* text)
{
    return [text](NSObject*, SEL, NSObject*, NSObject*) -> Ref<NSObject> { return NSString::stringWithUTF8String(text); };
}

}
OBJC_REGISTER_CLASS(RTGreeter, .methods = { objc_method<&RTGreeter::hello, "hello">(), objc_method<&RTGreeter::goodbye, "goodbye">() })
OBJC_REGISTER_CLASS(RTLoudGreeter)
OBJC_REGISTER_CLASS(RTQuietGreeter)

TEST(Swizzling, ExchangedImplementationsSwapWhatSendsCall)
{
    Ref<RTLoudGreeter> greeter = make<RTLoudGreeter>();
    Method hello = class_getInstanceMethod(RTLoudGreeter::classObject(), SELECTOR(hello));
    Method goodbye = class_getInstanceMethod(RTGreeter::classObject(), SELECTOR(goodbye));
    ASSERT_TRUE(hello && goodbye);
    EXPECT_EQ(hello, class_getInstanceMethod(RTGreeter::classObject(), SELECTOR(hello))) << "the inherited entry";
    EXPECT_EQ(method_getName(hello), SELECTOR(hello));
    EXPECT_EQ(class_getInstanceMethod(RTGreeter::classObject(), SELECTOR(shout)), nullptr);

    method_exchangeImplementations(hello, goodbye);
    EXPECT_EQ(send(greeter, SELECTOR(hello)), "goodbye");
    EXPECT_EQ(send(greeter, SELECTOR(goodbye)), "hello");
    method_exchangeImplementations(hello, goodbye);
    EXPECT_EQ(send(greeter, SELECTOR(hello)), "hello");

    IMP original = method_setImplementation(hello, constantIMP("hi"));
    EXPECT_EQ(send(greeter, SELECTOR(hello)), "hi");
    EXPECT_EQ(str(dyn_cast<NSString>(original(greeter, SELECTOR(hello), nullptr, nullptr).get())), "hello");
    method_setImplementation(hello, original);
    EXPECT_EQ(send(make<RTGreeter>(), SELECTOR(hello)), "hello");
}

TEST(Swizzling, ReplacingInASubclassLeavesTheSuperclass)
{
    IMP inherited = class_replaceMethod(RTQuietGreeter::classObject(), SELECTOR(goodbye), constantIMP("BYE"));
    ASSERT_TRUE(inherited);
    EXPECT_EQ(send(make<RTQuietGreeter>(), SELECTOR(goodbye)), "BYE");
    EXPECT_EQ(send(make<RTGreeter>(), SELECTOR(goodbye)), "goodbye");
    EXPECT_NE(class_getInstanceMethod(RTQuietGreeter::classObject(), SELECTOR(goodbye)),
        class_getInstanceMethod(RTGreeter::classObject(), SELECTOR(goodbye)));

    EXPECT_FALSE(class_addMethod(RTGreeter::classObject(), SELECTOR(hello), constantIMP("again")));
    bool hadWave = class_respondsToSelector(RTGreeter::classObject(), SELECTOR(wave)); // when the test is repeated
    EXPECT_EQ(class_addMethod(RTGreeter::classObject(), SELECTOR(wave), constantIMP("wave")), !hadWave);
    EXPECT_FALSE(class_addMethod(RTGreeter::classObject(), SELECTOR(wave), constantIMP("again")));
    EXPECT_EQ(send(make<RTQuietGreeter>(), SELECTOR(wave)), "wave");
    EXPECT_TRUE(make<RTQuietGreeter>()->respondsToSelector(SELECTOR(wave)));
}
