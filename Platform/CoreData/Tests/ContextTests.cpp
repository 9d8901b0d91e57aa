// ContextTests.cpp: a context's objects: change tracking, relationships and
// their inverses, delete rules, faults, refreshing, validation, undo,
// key-value observation of properties, child contexts and queues.
#include "CoreDataTestSupport.h"

#include <Foundation/NSDate.h>
#include <Foundation/NSException.h>
#include <Foundation/NSKeyValueObserving.h>
#include <Foundation/NSNotification.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSNull.h>
#include <Foundation/NSOrderedSet.h>
#include <Foundation/NSPredicate.h>
#include <Foundation/NSThread.h>
#include <Foundation/NSUndoManager.h>
#include <Testing/RunLoopPump.h>

#include <gtest/gtest.h>

#include <atomic>

using namespace coredata_test;

namespace {

class ContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_model = makeModel();
        m_coordinator = makeCoordinator(m_model, NSSQLiteStoreType, storeURL("Context.sqlite"));
        ASSERT_TRUE(m_coordinator);
        m_context = newContext();
    }

    Ref<NSManagedObjectContext> newContext(NSManagedObjectContextConcurrencyType type = NSConfinementConcurrencyType)
    {
        Ref<NSManagedObjectContext> context = make<NSManagedObjectContext>(type);
        context->setPersistentStoreCoordinator(m_coordinator);
        return context;
    }

    Ref<NSManagedObject> person(const char* name, NSManagedObjectContext* context = nullptr)
    {
        Ref<NSManagedObject> object = insert(context ? context : m_context.get(), "Person");
        object->setValueForKey(ns(name), NSSTR("name"));
        return object;
    }

    void save(NSManagedObjectContext* context = nullptr)
    {
        Ref<NSError> error;
        ASSERT_TRUE((context ? context : m_context.get())->save(&error)) << str(error);
    }

    Ref<NSManagedObjectModel> m_model;
    Ref<NSPersistentStoreCoordinator> m_coordinator;
    Ref<NSManagedObjectContext> m_context;
};

std::string errorCode(NSError* error)
{
    return error ? str(error->domain()) + " " + std::to_string(error->code()) : "<no error>";
}

NSSet* setValue(NSManagedObject* object, const char* key)
{
    return cast<NSSet>(object->valueForKey(ns(key)).get());
}

class Recorder : public NSObject {
    OBJC_CLASS(Recorder, NSObject)
public:
    void observeValueForKeyPath(NSString* keyPath, NSObject*, NSDictionary* change, void*) override
    {
        NSObject* old = change->objectForKey(NSKeyValueChangeOldKey);
        NSObject* now = change->objectForKey(NSKeyValueChangeNewKey);
        events.push_back(str(keyPath) + ": " + shortDescription(old) + " -> " + shortDescription(now));
    }
    void note(NSNotification* notification) { notifications.push_back(Ref<NSNotification>(notification)); }

    static std::string shortDescription(NSObject* value)
    {
        if (!value || value == NSNull::null())
            return "-";
        if (auto* object = dyn_cast<NSManagedObject>(value))
            return str(object->valueForKey(NSSTR("name")));
        return str(value);
    }

    std::vector<std::string> events;
    std::vector<Ref<NSNotification>> notifications;
};

} // namespace

OBJC_REGISTER_CLASS(Recorder, .methods = { objc_method<&Recorder::note, "note:">() })

TEST_F(ContextTest, TracksInsertsUpdatesAndDeletes)
{
    Ref<NSManagedObject> ann = person("Ann");
    EXPECT_TRUE(ann->isInserted());
    EXPECT_TRUE(m_context->hasChanges());
    EXPECT_EQ(m_context->insertedObjects()->count(), 1u);
    save();
    EXPECT_FALSE(ann->isInserted());
    EXPECT_FALSE(m_context->hasChanges());

    ann->setValueForKey(NSNumber::numberWithInt(30), NSSTR("age"));
    EXPECT_TRUE(ann->isUpdated());
    EXPECT_TRUE(m_context->updatedObjects()->containsObject(ann));
    EXPECT_EQ(str(ann->changedValues()), str(NSDictionary::dictionaryWithObject(NSNumber::numberWithInt(30), NSSTR("age"))));
    EXPECT_EQ(str(ann->committedValuesForKeys(NSArray::arrayWithObject(NSSTR("age")))), str(NSDictionary::dictionaryWithObject(NSNull::null(), NSSTR("age"))));
    save();
    EXPECT_FALSE(ann->isUpdated());

    m_context->deleteObject(ann);
    EXPECT_TRUE(ann->isDeleted());
    EXPECT_TRUE(m_context->deletedObjects()->containsObject(ann));
    save();
    EXPECT_FALSE(ann->isDeleted());
    EXPECT_EQ(ann->managedObjectContext(), nullptr);
    EXPECT_EQ(fetch(m_context, "Person")->count(), 0u);

    // An object inserted and deleted before a save never reaches the store.
    Ref<NSManagedObject> ghost = person("Ghost");
    m_context->deleteObject(ghost);
    EXPECT_FALSE(m_context->insertedObjects()->containsObject(ghost));
    save();
    EXPECT_EQ(fetch(newContext(), "Person")->count(), 0u);
}

TEST_F(ContextTest, KeepsInversesOfRelationships)
{
    Ref<NSManagedObject> sales = insert(m_context, "Department");
    Ref<NSManagedObject> support = insert(m_context, "Department");
    Ref<NSManagedObject> ann = person("Ann");
    Ref<NSManagedObject> bob = person("Bob");

    ann->setValueForKey(sales, NSSTR("department"));
    bob->setValueForKey(sales, NSSTR("department"));
    EXPECT_EQ(setValue(sales, "people")->count(), 2u);
    ann->setValueForKey(support, NSSTR("department"));
    EXPECT_FALSE(setValue(sales, "people")->containsObject(ann));
    EXPECT_TRUE(setValue(support, "people")->containsObject(ann));

    // Through the live set of the other side.
    support->mutableSetValueForKey(NSSTR("people"))->addObject(bob);
    EXPECT_EQ(bob->valueForKey(NSSTR("department")).get(), support.get());
    EXPECT_FALSE(setValue(sales, "people")->containsObject(bob));
    support->mutableSetValueForKey(NSSTR("people"))->removeObject(ann);
    EXPECT_FALSE(ann->valueForKey(NSSTR("department")));

    // Many to many.
    Ref<NSManagedObject> red = insert(m_context, "Tag");
    red->setValueForKey(NSSTR("red"), NSSTR("title"));
    ann->mutableSetValueForKey(NSSTR("tags"))->addObject(red);
    bob->mutableSetValueForKey(NSSTR("tags"))->addObject(red);
    EXPECT_EQ(setValue(red, "people")->count(), 2u);
    red->mutableSetValueForKey(NSSTR("people"))->removeObject(ann);
    EXPECT_EQ(setValue(ann, "tags")->count(), 0u);

    // Ordered, and setting a whole set.
    Ref<NSManagedObject> first = insert(m_context, "Note");
    Ref<NSManagedObject> second = insert(m_context, "Note");
    first->setValueForKey(NSSTR("first"), NSSTR("text"));
    second->setValueForKey(NSSTR("second"), NSSTR("text"));
    bob->setValueForKey(NSOrderedSet::orderedSetWithObjects({ second.get(), first.get() }), NSSTR("notes"));
    EXPECT_EQ(first->valueForKey(NSSTR("owner")).get(), bob.get());
    save();

    // Everything as saved, read by another context.
    Ref<NSManagedObjectContext> reader = newContext();
    Ref<NSArray> people = fetch(reader, "Person", NSPredicate::predicateWithFormat("name == 'Bob'"));
    ASSERT_EQ(people->count(), 1u);
    auto* bobAgain = cast<NSManagedObject>(people->objectAtIndex(0));
    EXPECT_EQ(str(bobAgain->valueForKeyPath(NSSTR("department.people.@count"))), "1");
    auto* notes = cast<NSOrderedSet>(bobAgain->valueForKey(NSSTR("notes")).get());
    ASSERT_EQ(notes->count(), 2u);
    EXPECT_EQ(str(notes->objectAtIndex(0)->valueForKey(NSSTR("text"))), "second");
    EXPECT_EQ(names(cast<NSSet>(bobAgain->valueForKey(NSSTR("tags")).get())->allObjects(), "title"), (std::vector<std::string> { "red" }));
}

TEST_F(ContextTest, AppliesDeleteRules)
{
    Ref<NSManagedObject> sales = insert(m_context, "Department");
    Ref<NSManagedObject> ann = person("Ann");
    Ref<NSManagedObject> note = insert(m_context, "Note");
    ann->setValueForKey(sales, NSSTR("department"));
    ann->mutableOrderedSetValueForKey(NSSTR("notes"))->addObject(note);
    save();

    // Nullify: the person stays, without a department.
    m_context->deleteObject(sales);
    EXPECT_FALSE(ann->valueForKey(NSSTR("department")));
    // Cascade: the person's notes go with the person.
    m_context->deleteObject(ann);
    EXPECT_TRUE(note->isDeleted());
    save();
    Ref<NSManagedObjectContext> reader = newContext();
    EXPECT_EQ(fetch(reader, "Note")->count(), 0u);
    EXPECT_EQ(fetch(reader, "Department")->count(), 0u);

    // Deny: a department with people refuses its deletion at save.
    Ref<NSPersistentStoreCoordinator> coordinator = makeCoordinator(makeModel(true), NSInMemoryStoreType, nullptr);
    Ref<NSManagedObjectContext> context = make<NSManagedObjectContext>(NSConfinementConcurrencyType);
    context->setPersistentStoreCoordinator(coordinator);
    Ref<NSManagedObject> strict = insert(context, "Department");
    Ref<NSManagedObject> cy = insert(context, "Person");
    cy->setValueForKey(strict, NSSTR("department"));
    ASSERT_TRUE(context->save(nullptr));
    context->deleteObject(strict);
    Ref<NSError> error;
    EXPECT_FALSE(context->save(&error));
    EXPECT_EQ(errorCode(error), "NSCocoaErrorDomain 1600");
}

TEST_F(ContextTest, FaultsFireOnAccess)
{
    Ref<NSManagedObject> ann = person("Ann");
    ann->setValueForKey(NSNumber::numberWithInt(5), NSSTR("age"));
    save();
    Ref<NSManagedObjectID> annID = ann->objectID();

    Ref<NSManagedObjectContext> reader = newContext();
    Ref<NSManagedObject> fault = reader->objectWithID(annID);
    EXPECT_TRUE(fault->isFault());
    EXPECT_EQ(reader->objectRegisteredForID(annID).get(), fault.get());
    EXPECT_EQ(str(fault->valueForKey(NSSTR("name"))), "Ann");
    EXPECT_FALSE(fault->isFault());

    // Fetched objects are faults by default, with their values at hand.
    Ref<NSManagedObjectContext> other = newContext();
    Ref<NSArray> fetched = fetch(other, "Person");
    ASSERT_EQ(fetched->count(), 1u);
    EXPECT_TRUE(cast<NSManagedObject>(fetched->objectAtIndex(0))->isFault());
    EXPECT_EQ(str(fetched->objectAtIndex(0)->valueForKey(NSSTR("age"))), "5");

    // An object that is gone: the fault cannot fire.
    m_context->deleteObject(ann);
    save();
    Ref<NSManagedObjectContext> late = newContext();
    Ref<NSManagedObject> gone = late->objectWithID(annID);
    try {
        gone->valueForKey(NSSTR("name"));
        FAIL() << "no exception";
    } catch (const ObjCException& exception) {
        EXPECT_EQ(str(exception.exception()->name()), "NSObjectInaccessibleException");
    }
    Ref<NSError> error;
    EXPECT_FALSE(newContext()->existingObjectWithID(annID, &error));
    EXPECT_EQ(errorCode(error), "NSCocoaErrorDomain 133000");
}

TEST_F(ContextTest, RefreshResetAndRollback)
{
    Ref<NSManagedObject> ann = person("Ann");
    save();
    ann->setValueForKey(NSSTR("Anna"), NSSTR("name"));
    m_context->refreshObject(ann, false);
    EXPECT_TRUE(ann->isFault());
    EXPECT_FALSE(m_context->hasChanges());
    EXPECT_EQ(str(ann->valueForKey(NSSTR("name"))), "Ann");

    // Merging keeps this context's changes and takes the store's others.
    Ref<NSManagedObjectContext> other = newContext();
    Ref<NSManagedObject> annElsewhere = other->existingObjectWithID(ann->objectID(), nullptr);
    annElsewhere->setValueForKey(NSNumber::numberWithInt(9), NSSTR("age"));
    save(other);
    ann->setValueForKey(NSSTR("Anne"), NSSTR("name"));
    m_context->refreshObject(ann, true);
    EXPECT_EQ(str(ann->valueForKey(NSSTR("name"))), "Anne");
    EXPECT_EQ(str(ann->valueForKey(NSSTR("age"))), "9");

    m_context->rollback();
    EXPECT_FALSE(m_context->hasChanges());
    EXPECT_EQ(str(ann->valueForKey(NSSTR("name"))), "Ann");
    Ref<NSManagedObject> temporary = person("Tmp");
    m_context->rollback();
    EXPECT_FALSE(temporary->managedObjectContext());

    m_context->reset();
    EXPECT_FALSE(ann->managedObjectContext());
    EXPECT_EQ(m_context->registeredObjects()->count(), 0u);
}

TEST_F(ContextTest, ValidatesAgainstTheModel)
{
    Ref<NSManagedObjectModel> model = makeModel();
    auto* name = cast<NSAttributeDescription>(model->entityNamed(NSSTR("Tag"))->propertiesByName()->objectForKey(NSSTR("title")));
    name->setOptional(false);
    auto* age = cast<NSAttributeDescription>(model->entityNamed(NSSTR("Person"))->propertiesByName()->objectForKey(NSSTR("age")));
    age->setValidationPredicates(NSArray::arrayWithObjects({ NSPredicate::predicateWithFormat("SELF >= 0").get(), NSPredicate::predicateWithFormat("SELF <= 150").get() }),
        NSArray::arrayWithObjects({ NSNumber::numberWithInt(NSValidationNumberTooSmallError).get(), NSNumber::numberWithInt(NSValidationNumberTooLargeError).get() }));
    Ref<NSPersistentStoreCoordinator> coordinator = makeCoordinator(model, NSInMemoryStoreType, nullptr);
    Ref<NSManagedObjectContext> context = make<NSManagedObjectContext>(NSConfinementConcurrencyType);
    context->setPersistentStoreCoordinator(coordinator);

    struct Case {
        const char* label;
        std::function<void()> change;
        const char* code;
    } cases[] = {
        { "missing mandatory", [&] { insert(context, "Tag"); }, "NSCocoaErrorDomain 1570" },
        { "too large", [&] { insert(context, "Person")->setValueForKey(NSNumber::numberWithInt(200), NSSTR("age")); }, "NSCocoaErrorDomain 1610" },
        { "too small", [&] { insert(context, "Person")->setValueForKey(NSNumber::numberWithInt(-1), NSSTR("age")); }, "NSCocoaErrorDomain 1620" },
        { "wrong kind", [&] { insert(context, "Person")->setValueForKey(NSSTR("old"), NSSTR("age")); }, "NSCocoaErrorDomain 1550" },
        { "several", [&] { insert(context, "Tag"); insert(context, "Tag"); }, "NSCocoaErrorDomain 1560" },
        { "valid", [&] { insert(context, "Person")->setValueForKey(NSNumber::numberWithInt(3), NSSTR("age")); }, "<no error>" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.change();
        Ref<NSError> error;
        context->save(&error);
        EXPECT_EQ(errorCode(error), c.code);
        context->rollback();
    }
}

TEST_F(ContextTest, UndoesWhatTheUndoManagerSaw)
{
    Ref<NSManagedObject> ann = person("Ann");
    save();
    Ref<NSUndoManager> undoManager = make<NSUndoManager>();
    m_context->setUndoManager(undoManager);

    ann->setValueForKey(NSSTR("Anna"), NSSTR("name"));
    Ref<NSManagedObject> department = insert(m_context, "Department");
    ann->setValueForKey(department, NSSTR("department"));
    Ref<NSManagedObject> bob = person("Bob");
    m_context->undo();

    EXPECT_EQ(str(ann->valueForKey(NSSTR("name"))), "Ann");
    EXPECT_FALSE(ann->valueForKey(NSSTR("department")));
    EXPECT_EQ(m_context->insertedObjects()->count(), 0u);
    EXPECT_FALSE(m_context->hasChanges() && m_context->insertedObjects()->count());
    m_context->setUndoManager(nullptr);
    save();
    EXPECT_EQ(names(fetch(newContext(), "Person")), (std::vector<std::string> { "Ann" }));
}

TEST_F(ContextTest, AnnouncesPropertyChangesToObservers)
{
    Ref<NSManagedObject> ann = person("Ann");
    Ref<NSManagedObject> sales = insert(m_context, "Department");
    sales->setValueForKey(NSSTR("Sales"), NSSTR("name"));
    save();
    Ref<Recorder> recorder = make<Recorder>();
    NSUInteger options = NSKeyValueObservingOptionNew | NSKeyValueObservingOptionOld;
    ann->addObserver(recorder, NSSTR("name"), options, nullptr);
    ann->addObserver(recorder, NSSTR("department.name"), options, nullptr);
    ann->setValueForKey(NSSTR("Anna"), NSSTR("name"));
    ann->setValueForKey(sales, NSSTR("department"));
    sales->setValueForKey(NSSTR("Sales EU"), NSSTR("name"));
    EXPECT_EQ(recorder->events, (std::vector<std::string> { "name: Ann -> Anna", "department.name: - -> Sales", "department.name: Sales -> Sales EU" }));
    ann->removeObserver(recorder, NSSTR("name"));
    ann->removeObserver(recorder, NSSTR("department.name"));

    // A change merged from another context is announced too.
    sales->addObserver(recorder, NSSTR("name"), options, nullptr);
    recorder->events.clear();
    save();
    Ref<NSManagedObjectContext> other = newContext();
    other->existingObjectWithID(sales->objectID(), nullptr)->setValueForKey(NSSTR("Sales US"), NSSTR("name"));
    NSNotificationCenter::defaultCenter()->addObserver(recorder, SELECTOR(note:), NSManagedObjectContextDidSaveNotification, other);
    save(other);
    NSNotificationCenter::defaultCenter()->removeObserver(recorder);
    ASSERT_EQ(recorder->notifications.size(), 1u);
    m_context->mergeChangesFromContextDidSaveNotification(recorder->notifications[0]);
    EXPECT_EQ(recorder->events, (std::vector<std::string> { "name: Sales EU -> Sales US" }));
    sales->removeObserver(recorder, NSSTR("name"));
}

TEST_F(ContextTest, SaveNotificationsCarryTheSavedObjects)
{
    Ref<NSManagedObject> ann = person("Ann");
    Ref<NSManagedObject> bob = person("Bob");
    save();
    Ref<Recorder> recorder = make<Recorder>();
    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    center->addObserver(recorder, SELECTOR(note:), NSManagedObjectContextWillSaveNotification, m_context);
    center->addObserver(recorder, SELECTOR(note:), NSManagedObjectContextDidSaveNotification, m_context);
    center->addObserver(recorder, SELECTOR(note:), NSManagedObjectContextObjectsDidChangeNotification, m_context);
    Ref<NSManagedObject> cy = person("Cy");
    ann->setValueForKey(NSSTR("Anna"), NSSTR("name"));
    m_context->deleteObject(bob);
    m_context->processPendingChanges();
    save();
    center->removeObserver(recorder);
    ASSERT_EQ(recorder->notifications.size(), 3u);
    EXPECT_EQ(str(recorder->notifications[0]->name()), str(NSManagedObjectContextObjectsDidChangeNotification));
    EXPECT_EQ(str(recorder->notifications[1]->name()), str(NSManagedObjectContextWillSaveNotification));
    NSDictionary* saved = recorder->notifications[2]->userInfo();
    EXPECT_TRUE(cast<NSSet>(saved->objectForKey(NSInsertedObjectsKey))->containsObject(cy));
    EXPECT_TRUE(cast<NSSet>(saved->objectForKey(NSUpdatedObjectsKey))->containsObject(ann));
    EXPECT_TRUE(cast<NSSet>(saved->objectForKey(NSDeletedObjectsKey))->containsObject(bob));
}

TEST_F(ContextTest, MergesAnotherContextsSave)
{
    Ref<NSManagedObject> ann = person("Ann");
    Ref<NSManagedObject> bob = person("Bob");
    save();
    Ref<NSManagedObjectContext> other = newContext();
    Ref<NSManagedObject> annThere = other->existingObjectWithID(ann->objectID(), nullptr);
    Ref<NSManagedObject> bobThere = other->existingObjectWithID(bob->objectID(), nullptr);
    annThere->setValueForKey(NSNumber::numberWithInt(12), NSSTR("age"));

    Ref<Recorder> recorder = make<Recorder>();
    NSNotificationCenter::defaultCenter()->addObserver(recorder, SELECTOR(note:), NSManagedObjectContextDidSaveNotification, m_context);
    ann->setValueForKey(NSSTR("Anna"), NSSTR("name"));
    m_context->deleteObject(bob);
    person("Cy");
    save();
    NSNotificationCenter::defaultCenter()->removeObserver(recorder);
    other->mergeChangesFromContextDidSaveNotification(recorder->notifications.at(0));
    EXPECT_EQ(str(annThere->valueForKey(NSSTR("name"))), "Anna");
    // Its own unsaved change stays.
    EXPECT_EQ(str(annThere->valueForKey(NSSTR("age"))), "12");
    EXPECT_TRUE(annThere->isUpdated());
    EXPECT_FALSE(bobThere->managedObjectContext());
    EXPECT_EQ(names(fetch(other, "Person")), (std::vector<std::string> { "Anna", "Cy" }));
    save(other);
}

TEST_F(ContextTest, MergePoliciesResolveConflicts)
{
    struct Case {
        NSMergePolicy* policy;
        const char* name; // after both saves
        const char* age;
        bool saves;
    } cases[] = {
        { NSErrorMergePolicy, "Ann (store)", "1", false },
        { NSMergeByPropertyObjectTrumpMergePolicy, "Ann (store)", "7", true },
        { NSMergeByPropertyStoreTrumpMergePolicy, "Ann (store)", "7", true },
        { NSOverwriteMergePolicy, "Ann", "7", true },
        { NSRollbackMergePolicy, "Ann (store)", "1", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.policy->mergeType()));
        Ref<NSManagedObject> ann = person("Ann");
        ann->setValueForKey(NSNumber::numberWithInt(1), NSSTR("age"));
        save();
        Ref<NSManagedObjectContext> other = newContext();
        Ref<NSManagedObject> annThere = other->existingObjectWithID(ann->objectID(), nullptr);
        // The other context changes the name and saves first.
        annThere->setValueForKey(NSSTR("Ann (store)"), NSSTR("name"));
        save(other);
        // This context, holding old values, changes the age.
        m_context->setMergePolicy(c.policy);
        ann->setValueForKey(NSNumber::numberWithInt(7), NSSTR("age"));
        Ref<NSError> error;
        EXPECT_EQ(m_context->save(&error), c.saves) << str(error);
        if (!c.saves) {
            EXPECT_EQ(errorCode(error), "NSCocoaErrorDomain 133020");
        }
        Ref<NSManagedObjectContext> checker = newContext();
        Ref<NSManagedObject> stored = checker->existingObjectWithID(ann->objectID(), nullptr);
        EXPECT_EQ(str(stored->valueForKey(NSSTR("name"))), c.name);
        EXPECT_EQ(str(stored->valueForKey(NSSTR("age"))), c.age);
        m_context->rollback();
        m_context->deleteObject(ann);
        m_context->setMergePolicy(NSOverwriteMergePolicy);
        save();
    }
}

TEST_F(ContextTest, PermanentIDs)
{
    Ref<NSManagedObject> ann = person("Ann");
    Ref<NSManagedObjectID> temporary = ann->objectID();
    EXPECT_TRUE(temporary->isTemporaryID());
    EXPECT_EQ(m_context->objectRegisteredForID(temporary).get(), ann.get());
    Ref<NSError> error;
    ASSERT_TRUE(m_context->obtainPermanentIDsForObjects(NSArray::arrayWithObject(ann), &error)) << str(error);
    Ref<NSManagedObjectID> permanent = ann->objectID();
    EXPECT_FALSE(permanent->isTemporaryID());
    EXPECT_EQ(m_context->objectRegisteredForID(permanent).get(), ann.get());
    EXPECT_FALSE(m_context->objectRegisteredForID(temporary));
    save();
    EXPECT_TRUE(ann->objectID()->isEqual(permanent.get()));
    EXPECT_EQ(str(ann->objectID()->URIRepresentation()->scheme()), "x-coredata");
    EXPECT_TRUE(temporary->URIRepresentation());
    EXPECT_FALSE(m_coordinator->managedObjectIDForURIRepresentation(temporary->URIRepresentation()));
}

TEST_F(ContextTest, ManyObjectsChangeTheirIDsInTheRegistry)
{
    // A save moves every object from its temporary ID to its permanent one.
    std::vector<Ref<NSManagedObject>> people;
    std::vector<Ref<NSManagedObjectID>> temporary;
    for (int i = 0; i < 2000; ++i) {
        people.push_back(person(("p" + std::to_string(i)).c_str()));
        temporary.push_back(people.back()->objectID());
    }
    save();
    for (size_t i = 0; i < people.size(); ++i) {
        EXPECT_FALSE(m_context->objectRegisteredForID(temporary[i])) << i;
        EXPECT_EQ(m_context->objectRegisteredForID(people[i]->objectID()).get(), people[i].get()) << i;
    }
    Ref<NSManagedObjectID> first = people[0]->objectID();
    m_context->reset();
    EXPECT_FALSE(m_context->objectRegisteredForID(first));
}

TEST_F(ContextTest, ChildContextsSaveIntoTheirParent)
{
    Ref<NSManagedObjectContext> parent = newContext(NSPrivateQueueConcurrencyType);
    Ref<NSManagedObjectContext> child = make<NSManagedObjectContext>(NSMainQueueConcurrencyType);
    child->setParentContext(parent);
    Ref<NSManagedObject> ann = person("Ann", child);
    Ref<NSManagedObject> sales = insert(child, "Department");
    ann->setValueForKey(sales, NSSTR("department"));
    save(child);

    parent->performBlockAndWait([&] {
        EXPECT_EQ(parent->insertedObjects()->count(), 2u);
        Ref<NSArray> people = fetch(parent, "Person");
        ASSERT_EQ(people->count(), 1u);
        EXPECT_TRUE(people->objectAtIndex(0)->valueForKey(NSSTR("department")));
        Ref<NSError> error;
        EXPECT_TRUE(parent->save(&error)) << str(error);
    });
    EXPECT_EQ(names(fetch(newContext(), "Person")), (std::vector<std::string> { "Ann" }));

    // A child's fetch sees its parent's unsaved changes, and its own.
    parent->performBlockAndWait([&] { person("Bob", parent); });
    person("Cy", child);
    EXPECT_EQ(names(fetch(child, "Person")), (std::vector<std::string> { "Ann", "Bob", "Cy" }));
}

TEST_F(ContextTest, QueuesOfTheThreeKinds)
{
    Ref<NSManagedObjectContext> privateContext = newContext(NSPrivateQueueConcurrencyType);
    std::atomic<bool> ranOffMain { false };
    std::atomic<bool> done { false };
    privateContext->performBlock([&] {
        ranOffMain = !NSThread::isMainThread();
        // Re-entrant on its own queue.
        privateContext->performBlockAndWait([&] { person("Ann", privateContext); });
        save(privateContext);
        done = true;
    });
    EXPECT_TRUE(Testing::pumpMainRunLoopUntil([&] { return done.load(); }, 10));
    EXPECT_TRUE(ranOffMain);

    Ref<NSManagedObjectContext> mainContext = newContext(NSMainQueueConcurrencyType);
    bool ranOnMain = false;
    mainContext->performBlock([&] { ranOnMain = NSThread::isMainThread(); });
    EXPECT_TRUE(Testing::pumpMainRunLoopUntil([&] { return ranOnMain; }, 10));
    mainContext->performBlockAndWait([&] { EXPECT_EQ(names(fetch(mainContext, "Person")), (std::vector<std::string> { "Ann" })); });

    EXPECT_THROW(m_context->performBlock([] { }), ObjCException);
}
