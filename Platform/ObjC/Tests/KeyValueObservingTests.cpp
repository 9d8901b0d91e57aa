// KeyValueObservingTests.cpp: observers, options, change dictionaries,
// dotted key paths and the lifetimes around them.
#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSKeyValueObserving.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <ObjC/Lock.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class KVOPerson : public NSObject {
    OBJC_CLASS(KVOPerson, NSObject)
public:
    KVOPerson() = default;
    explicit KVOPerson(NSString* name) { setName(name); }
    OBJC_PROPERTY(Ref<NSString>, name, setName)
    OBJC_PROPERTY(NSInteger, age, setAge)
    OBJC_PROPERTY(Ref<KVOPerson>, partner, setPartner)
    OBJC_READONLY_PROPERTY(NSInteger, score)

public:
    // Changes a read-only property, announcing it by hand.
    void bumpScore()
    {
        willChangeValueForKey(NSSTR("score"));
        ++m_score;
        didChangeValueForKey(NSSTR("score"));
    }
};

std::string describe(NSObject* value)
{
    if (!value)
        return "(nil)";
    if (value == NSNull::null())
        return "<null>";
    if (auto* string = dyn_cast<NSString>(value))
        return string->UTF8String();
    if (auto* number = dyn_cast<NSNumber>(value))
        return number->stringValue()->UTF8String();
    return class_getName(value->getClass());
}

// "kind=1 old=a new=b prior": the entries of a change dictionary in a fixed
// order; entries it does not know are flagged.
std::string summarize(NSDictionary* change)
{
    std::string summary;
    NSUInteger known = 0;
    auto add = [&](NSString* key, const char* label, bool valueShown) {
        NSObject* value = change->objectForKey(key);
        if (!value)
            return;
        ++known;
        if (!summary.empty())
            summary += ' ';
        summary += label;
        if (valueShown)
            summary += "=" + describe(value);
    };
    add(NSKeyValueChangeKindKey, "kind", true);
    add(NSKeyValueChangeOldKey, "old", true);
    add(NSKeyValueChangeNewKey, "new", true);
    add(NSKeyValueChangeNotificationIsPriorKey, "prior", false);
    if (NSObject* prior = change->objectForKey(NSKeyValueChangeNotificationIsPriorKey); prior && !dyn_cast<NSNumber>(prior)->boolValue())
        summary += "(NO)";
    if (change->count() != known)
        summary += " +unknown entries";
    return summary;
}

class KVOObserver : public NSObject {
    OBJC_CLASS(KVOObserver, NSObject)
public:
    ~KVOObserver() override
    {
        if (onDestroy)
            onDestroy();
    }

    struct Notification {
        std::string keyPath;
        NSObject* object;
        void* context;
        std::string change;
        std::thread::id thread;
    };

    void observeValueForKeyPath(NSString* keyPath, NSObject* object, NSDictionary* change, void* context) override
    {
        {
            Locker locker { m_lock };
            m_notifications.push_back({ keyPath->UTF8String(), object, context, summarize(change), std::this_thread::get_id() });
        }
        if (onNotify)
            onNotify(keyPath, object, change, context);
    }

    std::vector<Notification> take()
    {
        Locker locker { m_lock };
        return std::exchange(m_notifications, {});
    }
    // The change summaries only.
    std::vector<std::string> changes()
    {
        std::vector<std::string> result;
        for (const Notification& notification : take())
            result.push_back(notification.change);
        return result;
    }

    std::function<void(NSString*, NSObject*, NSDictionary*, void*)> onNotify;
    // Runs in the destructor, after the last reference went.
    std::function<void()> onDestroy;

private:
    Lock m_lock;
    std::vector<Notification> m_notifications GUARDED_BY(m_lock);
};

using Changes = std::vector<std::string>;

template<class Body>
std::pair<std::string, std::string> raisedBy(Body body)
{
    try {
        body();
    } catch (const ObjCException& e) {
        return { e.exception()->name()->UTF8String(), e.exception()->reason()->UTF8String() };
    }
    return { "(nothing raised)", "" };
}

std::string addressOf(const void* pointer)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", pointer);
    return buffer;
}

int kContextA;
int kContextB;

constexpr NSUInteger kNew = NSKeyValueObservingOptionNew;
constexpr NSUInteger kOld = NSKeyValueObservingOptionOld;
constexpr NSUInteger kInitial = NSKeyValueObservingOptionInitial;
constexpr NSUInteger kPrior = NSKeyValueObservingOptionPrior;

}
OBJC_REGISTER_CLASS(KVOPerson,
    .properties = {
        OBJC_PROPERTY_ENTRY(KVOPerson, name),
        OBJC_PROPERTY_ENTRY(KVOPerson, age),
        OBJC_PROPERTY_ENTRY(KVOPerson, partner),
        OBJC_READONLY_PROPERTY_ENTRY(KVOPerson, score),
    })
OBJC_REGISTER_CLASS(KVOObserver)

TEST(KeyValueObserving, ChangeKeysHaveThePlatformsValues)
{
    EXPECT_STREQ(NSKeyValueChangeKindKey->UTF8String(), "kind");
    EXPECT_STREQ(NSKeyValueChangeNewKey->UTF8String(), "new");
    EXPECT_STREQ(NSKeyValueChangeOldKey->UTF8String(), "old");
    EXPECT_STREQ(NSKeyValueChangeIndexesKey->UTF8String(), "indexes");
    EXPECT_STREQ(NSKeyValueChangeNotificationIsPriorKey->UTF8String(), "notificationIsPrior");
}

TEST(KeyValueObserving, OptionsShapeTheNotificationsAndTheirChangeDictionaries)
{
    struct Case {
        NSUInteger options;
        Changes onRegistration;
        Changes onChange; // name "a" -> "b"
    };
    const Case cases[] = {
        { 0, {}, { "kind=1" } },
        { kNew, {}, { "kind=1 new=b" } },
        { kOld, {}, { "kind=1 old=a" } },
        { kNew | kOld, {}, { "kind=1 old=a new=b" } },
        { kInitial, { "kind=1" }, { "kind=1" } },
        { kInitial | kNew | kOld, { "kind=1 new=a" }, { "kind=1 old=a new=b" } },
        { kPrior, {}, { "kind=1 prior", "kind=1" } },
        { kPrior | kNew | kOld, {}, { "kind=1 old=a prior", "kind=1 old=a new=b" } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE("options " + std::to_string(test.options));
        Ref<KVOPerson> person = make<KVOPerson>(NSSTR("a"));
        Ref<KVOObserver> observer = make<KVOObserver>();
        person->addObserver(observer, NSSTR("name"), test.options, &kContextA);
        EXPECT_EQ(observer->changes(), test.onRegistration);
        person->setName(NSSTR("b"));
        std::vector<KVOObserver::Notification> notifications = observer->take();
        Changes changes;
        for (const auto& notification : notifications) {
            changes.push_back(notification.change);
            EXPECT_EQ(notification.keyPath, "name");
            EXPECT_EQ(notification.object, person.get());
            EXPECT_EQ(notification.context, &kContextA);
        }
        EXPECT_EQ(changes, test.onChange);
        person->removeObserver(observer, NSSTR("name"), &kContextA);
        person->setName(NSSTR("c"));
        EXPECT_EQ(observer->changes(), Changes {}) << "removed";
    }
}

TEST(KeyValueObserving, NilValuesAreNullAndScalarsAreBoxed)
{
    Ref<KVOPerson> person = make<KVOPerson>();
    Ref<KVOObserver> observer = make<KVOObserver>();
    person->addObserver(observer, NSSTR("name"), kNew | kOld, nullptr);
    person->addObserver(observer, NSSTR("age"), kNew | kOld, nullptr);
    person->setName(NSSTR("x"));
    person->setName(nullptr);
    person->setAge(3);
    person->setValueForKey(NSNumber::numberWithInt(4), NSSTR("age"));
    EXPECT_EQ(observer->changes(), (Changes { "kind=1 old=<null> new=x", "kind=1 old=x new=<null>", "kind=1 old=0 new=3", "kind=1 old=3 new=4" }));
    person->removeObserver(observer, NSSTR("name"));
    person->removeObserver(observer, NSSTR("age"));
}

TEST(KeyValueObserving, ObserversAndContextsAreSeparateRegistrations)
{
    Ref<KVOPerson> person = make<KVOPerson>();
    Ref<KVOObserver> first = make<KVOObserver>();
    Ref<KVOObserver> second = make<KVOObserver>();
    person->addObserver(first, NSSTR("name"), 0, &kContextA);
    person->addObserver(first, NSSTR("name"), 0, &kContextB);
    person->addObserver(second, NSSTR("name"), 0, &kContextA);
    auto contexts = [](KVOObserver* observer) {
        std::vector<void*> result;
        for (const auto& notification : observer->take())
            result.push_back(notification.context);
        return result;
    };

    person->setName(NSSTR("x"));
    EXPECT_EQ(contexts(first), (std::vector<void*> { &kContextA, &kContextB }));
    EXPECT_EQ(contexts(second), (std::vector<void*> { &kContextA }));

    person->removeObserver(first, NSSTR("name"), &kContextA);
    person->setName(NSSTR("y"));
    EXPECT_EQ(contexts(first), (std::vector<void*> { &kContextB }));
    EXPECT_EQ(contexts(second), (std::vector<void*> { &kContextA }));

    person->removeObserver(first, NSSTR("name"));
    person->setName(NSSTR("z"));
    EXPECT_EQ(contexts(first), (std::vector<void*> {}));
    EXPECT_EQ(contexts(second), (std::vector<void*> { &kContextA }));
    person->removeObserver(second, NSSTR("name"), &kContextA);
}

TEST(KeyValueObserving, RemovalWithoutAContextTakesTheLatestRegistration)
{
    Ref<KVOPerson> person = make<KVOPerson>();
    Ref<KVOObserver> observer = make<KVOObserver>();
    person->addObserver(observer, NSSTR("name"), 0, &kContextA);
    person->addObserver(observer, NSSTR("name"), 0, &kContextB);
    person->addObserver(observer, NSSTR("age"), 0, &kContextB);
    person->removeObserver(observer, NSSTR("name"));
    person->setName(NSSTR("x"));
    std::vector<KVOObserver::Notification> notifications = observer->take();
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].context, &kContextA);
    person->removeObserver(observer, NSSTR("name"));
    person->removeObserver(observer, NSSTR("age"));
}

TEST(KeyValueObserving, RemovingAnObserverThatIsNotRegisteredRaises)
{
    Ref<KVOPerson> person = make<KVOPerson>();
    Ref<KVOObserver> observer = make<KVOObserver>();
    Ref<KVOObserver> stranger = make<KVOObserver>();
    person->addObserver(observer, NSSTR("name"), 0, &kContextA);
    auto message = [&](NSObject* who, const char* keyPath) {
        return "Cannot remove an observer <KVOObserver " + addressOf(who) + "> for the key path \"" + keyPath + "\" from <KVOPerson "
            + addressOf(person.get()) + "> because it is not registered as an observer.";
    };
    struct Case {
        const char* name;
        std::function<void()> body;
        std::string reason;
    };
    const Case cases[] = {
        { "another observer", [&] { person->removeObserver(stranger, NSSTR("name")); }, message(stranger, "name") },
        { "another key path", [&] { person->removeObserver(observer, NSSTR("age")); }, message(observer, "age") },
        { "another context", [&] { person->removeObserver(observer, NSSTR("name"), &kContextB); }, message(observer, "name") },
        { "a longer key path", [&] { person->removeObserver(observer, NSSTR("name.length")); }, message(observer, "name.length") },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(raisedBy(test.body), std::make_pair(std::string("NSRangeException"), test.reason));
    }
    person->removeObserver(observer, NSSTR("name"), &kContextA);
    EXPECT_EQ(raisedBy([&] { person->removeObserver(observer, NSSTR("name"), &kContextA); }).second, message(observer, "name"))
        << "removed twice";
}

TEST(KeyValueObserving, DottedKeyPathFollowsTheCurrentIntermediateObject)
{
    Ref<KVOPerson> ada = make<KVOPerson>(NSSTR("Ada"));
    Ref<KVOPerson> bob = make<KVOPerson>(NSSTR("Bob"));
    Ref<KVOObserver> observer = make<KVOObserver>();
    ada->setPartner(bob);
    ada->addObserver(observer, NSSTR("partner.name"), kNew | kOld, &kContextA);

    bob->setName(NSSTR("Robert"));
    std::vector<KVOObserver::Notification> notifications = observer->take();
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].keyPath, "partner.name");
    EXPECT_EQ(notifications[0].object, ada.get()) << "the observed object, not the intermediate";
    EXPECT_EQ(notifications[0].context, &kContextA);
    EXPECT_EQ(notifications[0].change, "kind=1 old=Bob new=Robert");

    Weak<KVOPerson> oldPartner = bob;
    ada->setPartner(make<KVOPerson>(NSSTR("Cy")));
    EXPECT_EQ(observer->changes(), Changes { "kind=1 old=Robert new=Cy" });
    bob->setName(NSSTR("Bobby"));
    EXPECT_EQ(observer->changes(), Changes {}) << "the old intermediate is no longer observed";
    bob = nullptr;
    EXPECT_FALSE(oldPartner.lock()) << "the observation let go of the old intermediate";

    ada->partner()->setName(NSSTR("Cyrus"));
    EXPECT_EQ(observer->changes(), Changes { "kind=1 old=Cy new=Cyrus" });

    ada->setPartner(nullptr);
    EXPECT_EQ(observer->changes(), Changes { "kind=1 old=Cyrus new=<null>" });
    ada->setPartner(make<KVOPerson>(NSSTR("Di")));
    EXPECT_EQ(observer->changes(), Changes { "kind=1 old=<null> new=Di" });
    ada->partner()->setAge(5);
    EXPECT_EQ(observer->changes(), Changes {}) << "other keys of the intermediate";

    ada->removeObserver(observer, NSSTR("partner.name"), &kContextA);
    ada->partner()->setName(NSSTR("Dee"));
    ada->setPartner(nullptr);
    EXPECT_EQ(observer->changes(), Changes {});
}

TEST(KeyValueObserving, LongerPathsRebuildBelowTheChangedStep)
{
    Ref<KVOPerson> root = make<KVOPerson>(NSSTR("root"));
    Ref<KVOPerson> middle = make<KVOPerson>(NSSTR("middle"));
    middle->setPartner(make<KVOPerson>(NSSTR("leaf")));
    root->setPartner(middle);
    Ref<KVOObserver> observer = make<KVOObserver>();
    root->addObserver(observer, NSSTR("partner.partner.name"), kNew | kOld | kInitial, nullptr);
    EXPECT_EQ(observer->changes(), Changes { "kind=1 new=leaf" });

    Ref<KVOPerson> oldLeaf = middle->partner();
    middle->setPartner(make<KVOPerson>(NSSTR("leaf2")));
    oldLeaf->setName(NSSTR("ignored"));
    middle->partner()->setName(NSSTR("leaf3"));
    Ref<KVOPerson> other = make<KVOPerson>(NSSTR("other"));
    other->setPartner(make<KVOPerson>(NSSTR("otherLeaf")));
    root->setPartner(other);
    middle->partner()->setName(NSSTR("ignored too"));
    other->partner()->setName(NSSTR("otherLeaf2"));
    EXPECT_EQ(observer->changes(),
        (Changes { "kind=1 old=leaf new=leaf2", "kind=1 old=leaf2 new=leaf3", "kind=1 old=leaf3 new=otherLeaf", "kind=1 old=otherLeaf new=otherLeaf2" }));
    root->removeObserver(observer, NSSTR("partner.partner.name"));
}

TEST(KeyValueObserving, ManualAnnouncementsNestPerKey)
{
    Ref<KVOPerson> person = make<KVOPerson>();
    Ref<KVOObserver> observer = make<KVOObserver>();
    person->addObserver(observer, NSSTR("score"), kNew | kOld | kPrior, nullptr);
    person->addObserver(observer, NSSTR("age"), kNew | kOld | kPrior, nullptr);

    person->bumpScore();
    EXPECT_EQ(observer->changes(), (Changes { "kind=1 old=0 prior", "kind=1 old=0 new=1" }));

    // will(score) will(age) [age 7, score 2] did(age) did(score)
    person->willChangeValueForKey(NSSTR("score"));
    person->setAge(7);
    person->bumpScore();
    person->didChangeValueForKey(NSSTR("score"));
    std::vector<std::string> keyPaths;
    for (const auto& notification : observer->take())
        keyPaths.push_back(notification.keyPath);
    EXPECT_EQ(keyPaths, (std::vector<std::string> { "score", "age", "age", "score", "score", "score" }));

    // Both pairs see 2 before and 3 after.
    person->willChangeValueForKey(NSSTR("score"));
    person->bumpScore();
    person->didChangeValueForKey(NSSTR("score"));
    EXPECT_EQ(observer->changes(), (Changes { "kind=1 old=2 prior", "kind=1 old=2 prior", "kind=1 old=2 new=3", "kind=1 old=2 new=3" }));

    person->didChangeValueForKey(NSSTR("score")); // without a will: nothing
    EXPECT_EQ(observer->changes(), Changes {});
    person->removeObserver(observer, NSSTR("score"));
    person->removeObserver(observer, NSSTR("age"));
}

TEST(KeyValueObserving, ObservedObjectDestroyedWithObserversRegisteredDropsThem)
{
    Ref<KVOObserver> observer = make<KVOObserver>();
    Ref<KVOPerson> partner = make<KVOPerson>(NSSTR("p"));
    Weak<KVOPerson> weakPartner = partner;
    {
        Ref<KVOPerson> person = make<KVOPerson>();
        person->setPartner(partner);
        person->addObserver(observer, NSSTR("name"), kNew, nullptr);
        person->addObserver(observer, NSSTR("partner.name"), kNew, nullptr);
    }
    partner->setName(NSSTR("q"));
    EXPECT_EQ(observer->changes(), Changes {});
    partner = nullptr;
    EXPECT_FALSE(weakPartner.lock()) << "the dropped observation released the intermediate";

    // New objects, possibly at the same address, start without observers.
    for (int i = 0; i < 8; ++i)
        make<KVOPerson>()->setName(NSSTR("fresh"));
    EXPECT_EQ(observer->changes(), Changes {});
}

TEST(KeyValueObserving, ObserverThatIsGoneIsSkipped)
{
    // The gone observer is registered first and is still being destroyed
    // (its memory and log alive) when the first change comes; the observer
    // after it hears every change.
    Ref<KVOPerson> person = make<KVOPerson>();
    Ref<KVOObserver> survivor = make<KVOObserver>();
    Changes heardByTheGone;
    {
        Ref<KVOObserver> gone = make<KVOObserver>();
        gone->onNotify = [&](NSString*, NSObject*, NSDictionary* change, void*) { heardByTheGone.push_back(summarize(change)); };
        gone->onDestroy = [&] { person->setName(NSSTR("while destroyed")); };
        person->addObserver(gone, NSSTR("name"), kNew | kPrior, nullptr);
        person->addObserver(survivor, NSSTR("name"), kNew | kPrior, nullptr);
    }
    person->setName(NSSTR("after"));
    EXPECT_EQ(heardByTheGone, Changes {});
    EXPECT_EQ(survivor->changes(), (Changes { "kind=1 prior", "kind=1 new=while destroyed", "kind=1 prior", "kind=1 new=after" }));
    person->removeObserver(survivor, NSSTR("name"));
}

TEST(KeyValueObserving, RegistrationsChangedDuringANotificationApplyToLaterChanges)
{
    Ref<KVOPerson> person = make<KVOPerson>();
    Ref<KVOObserver> leaver = make<KVOObserver>();
    Ref<KVOObserver> latecomer = make<KVOObserver>();
    leaver->onNotify = [&](NSString*, NSObject*, NSDictionary* change, void*) {
        if (change->objectForKey(NSKeyValueChangeNotificationIsPriorKey)) {
            person->removeObserver(leaver, NSSTR("name"));
            person->addObserver(latecomer, NSSTR("name"), kNew, nullptr);
        }
    };
    person->addObserver(leaver, NSSTR("name"), kPrior, nullptr);
    person->setName(NSSTR("x"));
    EXPECT_EQ(leaver->changes(), Changes { "kind=1 prior" }) << "removed before the did-change";
    EXPECT_EQ(latecomer->changes(), Changes {}) << "added after the will-change";
    person->setName(NSSTR("y"));
    EXPECT_EQ(leaver->changes(), Changes {});
    EXPECT_EQ(latecomer->changes(), Changes { "kind=1 new=y" });
    person->removeObserver(latecomer, NSSTR("name"));
}

TEST(KeyValueObserving, NotificationsArriveOnTheThreadThatChangedTheValue)
{
    Ref<KVOPerson> person = make<KVOPerson>();
    Ref<KVOObserver> observer = make<KVOObserver>();
    person->addObserver(observer, NSSTR("age"), kNew, nullptr);
    std::thread::id changer;
    std::thread thread([&] {
        changer = std::this_thread::get_id();
        person->setAge(1);
    });
    thread.join();
    std::vector<KVOObserver::Notification> notifications = observer->take();
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].thread, changer);
    person->removeObserver(observer, NSSTR("age"));
}

TEST(KeyValueObserving, UnhandledNotificationRaises)
{
    Ref<KVOPerson> person = make<KVOPerson>();
    Ref<NSObject> observer = make<NSObject>();
    person->addObserver(observer, NSSTR("age"), 0, nullptr);
    auto [name, reason] = raisedBy([&] { person->setAge(1); });
    EXPECT_EQ(name, "NSInternalInconsistencyException");
    EXPECT_NE(reason.find("An -observeValueForKeyPath:ofObject:change:context: message was received but not handled."), std::string::npos);
    person->removeObserver(observer, NSSTR("age"));
}

// Registrations come and go on several threads while another thread keeps
// changing the values (run under ThreadSanitizer too).
TEST(KeyValueObserving, ConcurrentRegistrationAndChanges)
{
    Ref<KVOPerson> person = make<KVOPerson>();
    Ref<KVOPerson> partner = make<KVOPerson>();
    person->setPartner(partner);
    std::vector<Ref<KVOObserver>> observers;
    for (int i = 0; i < 3; ++i)
        observers.push_back(make<KVOObserver>());

    std::atomic<bool> stop { false };
    std::thread changer([&] {
        for (NSInteger age = 0; !stop.load(); ++age) {
            person->setAge(age);
            partner->setAge(age);
        }
    });
    std::vector<std::thread> registrars;
    for (KVOObserver* observer : observers) {
        registrars.emplace_back([&person, observer] {
            for (int n = 0; n < 300; ++n) {
                person->addObserver(observer, NSSTR("age"), kNew | kOld, &kContextA);
                person->addObserver(observer, NSSTR("partner.age"), kNew | kPrior, &kContextB);
                person->removeObserver(observer, NSSTR("partner.age"));
                person->removeObserver(observer, NSSTR("age"));
            }
        });
    }
    for (std::thread& thread : registrars)
        thread.join();
    stop = true;
    changer.join();

    for (KVOObserver* observer : observers)
        observer->take();
    person->setAge(-1);
    partner->setAge(-1);
    for (KVOObserver* observer : observers)
        EXPECT_EQ(observer->changes(), Changes {}) << "every registration was removed";
}
