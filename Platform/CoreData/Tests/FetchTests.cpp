// FetchTests.cpp: fetch requests: the SQLite store's compiled predicates
// and orders give what evaluation in memory gives; unsaved changes,
// sub-entities, windows, dictionary and count results, prefetching.
#include "CoreDataTestSupport.h"

#include <CoreData/SQLitePredicate.h>
#include <CoreData/SQLiteSchema.h>

#include <Foundation/NSDate.h>
#include <Foundation/NSException.h>
#include <Foundation/NSExpression.h>
#include <Foundation/NSOrderedSet.h>
#include <Foundation/NSPredicate.h>
#include <Foundation/NSSortDescriptor.h>

#include <gtest/gtest.h>

using namespace coredata_test;

namespace {

struct PersonRow {
    const char* name;
    int age;
    double score;
    bool active;
    const char* department; // nullptr: none
    std::vector<const char*> tags;
    int notes;
    const char* mentor;
};

const PersonRow kPeople[] = {
    { "Ann", 30, 1.5, true, "Sales", { "red", "blue" }, 2, nullptr },
    { "anna", 31, 2.5, false, "Sales", { "red" }, 0, "Ann" },
    { "Bob", 25, 0.5, true, "Support", {}, 1, "Ann" },
    { "Björn", 44, 9.0, false, nullptr, { "green" }, 0, nullptr },
    { "Cy", 19, 3.0, true, "Support", { "blue", "green" }, 3, "Bob" },
    { "Élodie", 52, 7.25, false, "R&D", { "red", "green", "blue" }, 0, nullptr },
    { "dave", 25, 4.0, true, nullptr, {}, 0, "Cy" },
    { "Zoë", 67, 5.5, false, "R&D", { "blue" }, 1, "Élodie" },
};

// The same people in a store of each type; fetches of each store are
// compared with evaluation in memory over all people.
class FetchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_model = makeModel();
        m_sqlite = fill(NSSQLiteStoreType, storeURL("Fetch.sqlite"));
        m_memory = fill(NSInMemoryStoreType, nullptr);
    }

    Ref<NSManagedObjectContext> fill(NSString* type, NSURL* url)
    {
        Ref<NSPersistentStoreCoordinator> coordinator = makeCoordinator(m_model, type, url);
        Ref<NSManagedObjectContext> context = make<NSManagedObjectContext>(NSConfinementConcurrencyType);
        context->setPersistentStoreCoordinator(coordinator);
        std::map<std::string, Ref<NSManagedObject>> departments, tags, people;
        for (const PersonRow& row : kPeople) {
            Ref<NSManagedObject> person = insert(context, row.age > 60 ? "Employee" : "Person");
            person->setValueForKey(ns(row.name), NSSTR("name"));
            person->setValueForKey(NSNumber::numberWithInt(row.age), NSSTR("age"));
            person->setValueForKey(NSNumber::numberWithDouble(row.score), NSSTR("score"));
            person->setValueForKey(NSNumber::numberWithBool(row.active), NSSTR("active"));
            person->setValueForKey(NSDate::dateWithTimeIntervalSinceReferenceDate(row.age * 1000.0), NSSTR("born"));
            if (row.department) {
                Ref<NSManagedObject>& department = departments[row.department];
                if (!department) {
                    department = insert(context, "Department");
                    department->setValueForKey(ns(row.department), NSSTR("name"));
                }
                person->setValueForKey(department, NSSTR("department"));
            }
            for (const char* title : row.tags) {
                Ref<NSManagedObject>& tag = tags[title];
                if (!tag) {
                    tag = insert(context, "Tag");
                    tag->setValueForKey(ns(title), NSSTR("title"));
                }
                person->mutableSetValueForKey(NSSTR("tags"))->addObject(tag);
            }
            for (int i = 0; i < row.notes; ++i) {
                Ref<NSManagedObject> note = insert(context, "Note");
                note->setValueForKey(NSString::stringWithFormat("note %d of %s", i, row.name), NSSTR("text"));
                person->mutableOrderedSetValueForKey(NSSTR("notes"))->addObject(note);
            }
            people[row.name] = person;
        }
        for (const PersonRow& row : kPeople) {
            if (row.mentor)
                people[row.name]->setValueForKey(people[row.mentor], NSSTR("mentor"));
        }
        Ref<NSError> error;
        EXPECT_TRUE(context->save(&error)) << str(error);
        // A fresh context, so that the store answers.
        Ref<NSManagedObjectContext> reader = make<NSManagedObjectContext>(NSConfinementConcurrencyType);
        reader->setPersistentStoreCoordinator(coordinator);
        return reader;
    }

    Ref<NSManagedObject> personNamed(NSManagedObjectContext* context, const char* name)
    {
        Ref<NSArray> found = fetch(context, "Person", NSPredicate::predicateWithFormat("name == %@", ns(name).get()));
        return found->count() ? Ref<NSManagedObject>(cast<NSManagedObject>(found->objectAtIndex(0))) : nullptr;
    }

    Ref<NSManagedObjectModel> m_model;
    Ref<NSManagedObjectContext> m_sqlite;
    Ref<NSManagedObjectContext> m_memory;
};

std::vector<std::string> evaluatedInMemory(NSArray* all, NSPredicate* predicate)
{
    Ref<NSMutableArray> passing = NSMutableArray::array();
    for (NSObject* object : *all) {
        if (predicate->evaluateWithObject(object))
            passing->addObject(object);
    }
    return names(passing);
}

} // namespace

TEST_F(FetchTest, CompiledPredicatesAgreeWithMemory)
{
    Ref<NSManagedObject> annSQL = personNamed(m_sqlite, "Ann");
    Ref<NSManagedObject> bobSQL = personNamed(m_sqlite, "Bob");
    Ref<NSManagedObject> redSQL = cast<NSManagedObject>(fetch(m_sqlite, "Tag", NSPredicate::predicateWithFormat("title == 'red'"))->objectAtIndex(0));
    Ref<NSDate> born30 = NSDate::dateWithTimeIntervalSinceReferenceDate(30000);
    // Formats with at most one object argument, bound per store.
    struct Case {
        const char* format;
        std::function<Ref<NSObject>(NSManagedObjectContext*)> argument;
        bool compiles { true }; // SQLite applies all of it
    };
    auto none = [](NSManagedObjectContext*) { return Ref<NSObject>(); };
    auto value = [](Ref<NSObject> object) { return [object](NSManagedObjectContext*) { return object; }; };
    auto personArgument = [this](const char* name) { return [this, name](NSManagedObjectContext* context) { return Ref<NSObject>(personNamed(context, name)); }; };
    auto tagArgument = [](const char* title) {
        return [title](NSManagedObjectContext* context) {
            return Ref<NSObject>(cast<NSManagedObject>(fetch(context, "Tag", NSPredicate::predicateWithFormat("title == %@", ns(title).get()))->objectAtIndex(0)));
        };
    };
    Case cases[] = {
        { "name == 'Ann'", none },
        { "name != 'Ann'", none },
        { "name ==[c] 'ann'", none },
        { "name ==[cd] 'ELODIE'", none },
        { "name != nil", none },
        { "name < 'Bob'", none },
        { "name >= 'anna'", none },
        { "name BEGINSWITH 'A'", none },
        { "name BEGINSWITH[c] 'a'", none },
        { "name ENDSWITH[cd] 'E'", none },
        { "name CONTAINS[d] 'o'", none },
        { "name LIKE '?o*'", none },
        { "name LIKE[c] 'A*'", none },
        { "name MATCHES '[A-Z].*'", none },
        { "name IN {'Ann', 'Cy', 'nobody'}", none },
        { "name IN {'Ann', nil}", none },
        { "age == 25", none },
        { "age != 25", none },
        { "age > 30 AND age <= 52", none },
        { "age BETWEEN {25, 31}", none },
        { "age IN {19, 44, 67}", none },
        { "score < 3", none },
        { "active == YES", none },
        { "active == NO OR age < 20", none },
        { "NOT (age > 30)", none },
        { "NOT (department.name == 'Sales')", none },
        { "born > %@", value(born30) },
        { "department == nil", none },
        { "department != nil", none },
        { "department.name == 'Sales'", none },
        { "department.name BEGINSWITH[c] 'r'", none },
        { "mentor.name == 'Ann'", none },
        { "mentor.mentor.name == 'Ann'", none },
        { "mentor == nil", none },
        { "mentor == %@", personArgument("Ann") },
        { "mentor != %@", personArgument("Ann") },
        { "SELF == %@", personArgument("Bob") },
        { "SELF != %@", personArgument("Bob") },
        { "ANY tags.title == 'red'", none },
        { "ANY tags.title BEGINSWITH 'g'", none },
        { "tags.title CONTAINS 'blue'", none },
        { "'green' IN tags.title", none },
        { "%@ IN tags", tagArgument("red") },
        { "tags.@count == 0", none },
        { "tags.@count >= 2", none },
        { "notes.@count > 0 AND tags.@count < 3", none },
        { "ANY notes.text CONTAINS 'of Cy'", none },
        { "(age < 20 OR age > 50) AND name != 'Zoë'", none },
        { "TRUEPREDICATE", none },
        { "FALSEPREDICATE", none },
        { "ALL tags.title != 'red'", none, false },
        { "SUBQUERY_FREE == nil OR name == 'Ann'", none, false },
        { "labels == nil", none },
        { "labels == %@", value(NSArray::arrayWithObject(NSSTR("x"))), false },
    };
    coredata::sqlite::Schema schema(m_model);
    Ref<NSPersistentStore> sqliteStore = m_sqlite->persistentStoreCoordinator()->defaultStore();
    NSEntityDescription* personEntity = m_model->entityNamed(NSSTR("Person"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        std::vector<std::string> expected;
        for (NSManagedObjectContext* context : { m_sqlite.get(), m_memory.get() }) {
            Ref<NSObject> argument = c.argument(context);
            Ref<NSPredicate> predicate = argument ? NSPredicate::predicateWithFormat(c.format, argument.get()) : NSPredicate::predicateWithFormat(c.format);
            std::vector<std::string> inMemory;
            try {
                inMemory = evaluatedInMemory(fetch(context, "Person"), predicate);
            } catch (const ObjCException&) {
                // A key the entity lacks: the fetch refuses it too.
                EXPECT_THROW(fetch(context, "Person", predicate), ObjCException);
                continue;
            }
            EXPECT_EQ(names(fetch(context, "Person", predicate)), inMemory);
            if (context == m_sqlite.get()) {
                expected = inMemory;
                Ref<NSPredicate> forStore = argument ? NSPredicate::predicateWithFormat(c.format, dyn_cast<NSManagedObject>(argument.get()) ? Ref<NSObject>(cast<NSManagedObject>(argument.get())->objectID()).get() : argument.get())
                                                     : NSPredicate::predicateWithFormat(c.format);
                EXPECT_EQ(!coredata::sqlite::compilePredicate(schema, sqliteStore, personEntity, forStore).residual, c.compiles);
            } else {
                EXPECT_EQ(inMemory, expected);
            }
        }
    }
}

TEST_F(FetchTest, OrdersLikeTheSortDescriptors)
{
    struct Case {
        std::vector<Ref<NSSortDescriptor>> descriptors;
        NSUInteger offset;
        NSUInteger limit;
    } cases[] = {
        { { NSSortDescriptor::sortDescriptorWithKey(NSSTR("name"), true) }, 0, 0 },
        { { NSSortDescriptor::sortDescriptorWithKey(NSSTR("name"), false) }, 0, 0 },
        { { NSSortDescriptor::sortDescriptorWithKey(NSSTR("name"), true, SELECTOR(caseInsensitiveCompare:)) }, 0, 0 },
        { { NSSortDescriptor::sortDescriptorWithKey(NSSTR("name"), true, SELECTOR(localizedCaseInsensitiveCompare:)) }, 0, 0 },
        { { NSSortDescriptor::sortDescriptorWithKey(NSSTR("age"), false), NSSortDescriptor::sortDescriptorWithKey(NSSTR("name"), true) }, 0, 0 },
        { { NSSortDescriptor::sortDescriptorWithKey(NSSTR("age"), true), NSSortDescriptor::sortDescriptorWithKey(NSSTR("name"), true) }, 2, 3 },
        { { NSSortDescriptor::sortDescriptorWithKey(NSSTR("department.name"), true), NSSortDescriptor::sortDescriptorWithKey(NSSTR("name"), true) }, 1, 4 },
        { { NSSortDescriptor::sortDescriptorWithKey(NSSTR("born"), false) }, 0, 1 },
    };
    for (const Case& c : cases) {
        Ref<NSMutableArray> descriptors = NSMutableArray::array();
        for (const Ref<NSSortDescriptor>& descriptor : c.descriptors)
            descriptors->addObject(descriptor.get());
        SCOPED_TRACE(str(descriptors));
        std::vector<std::string> expected;
        for (NSManagedObjectContext* context : { m_sqlite.get(), m_memory.get() }) {
            Ref<NSFetchRequest> request = NSFetchRequest::fetchRequestWithEntityName(NSSTR("Person"));
            request->setSortDescriptors(descriptors);
            request->setFetchOffset(c.offset);
            request->setFetchLimit(c.limit);
            Ref<NSArray> sorted = context->executeFetchRequest(request, nullptr);
            std::vector<std::string> order;
            for (NSObject* object : *sorted)
                order.push_back(str(object->valueForKey(NSSTR("name"))));
            // In memory: all, sorted, then the window.
            Ref<NSArray> all = fetch(context, "Person")->sortedArrayUsingDescriptors(descriptors);
            std::vector<std::string> reference;
            for (NSUInteger i = c.offset; i < all->count() && (!c.limit || reference.size() < c.limit); ++i)
                reference.push_back(str(all->objectAtIndex(i)->valueForKey(NSSTR("name"))));
            EXPECT_EQ(order, reference);
        }
    }
}

TEST_F(FetchTest, IncludesUnsavedChanges)
{
    for (NSManagedObjectContext* context : { m_sqlite.get(), m_memory.get() }) {
        Ref<NSPredicate> predicate = NSPredicate::predicateWithFormat("age < 30");
        Ref<NSManagedObject> newcomer = insert(context, "Person");
        newcomer->setValueForKey(NSSTR("Newcomer"), NSSTR("name"));
        newcomer->setValueForKey(NSNumber::numberWithInt(5), NSSTR("age"));
        personNamed(context, "Bob")->setValueForKey(NSNumber::numberWithInt(80), NSSTR("age"));
        personNamed(context, "Ann")->setValueForKey(NSNumber::numberWithInt(1), NSSTR("age"));
        context->deleteObject(personNamed(context, "Cy"));
        EXPECT_EQ(names(fetch(context, "Person", predicate)), (std::vector<std::string> { "Ann", "Newcomer", "dave" }));

        Ref<NSFetchRequest> request = NSFetchRequest::fetchRequestWithEntityName(NSSTR("Person"));
        request->setPredicate(predicate);
        request->setSortDescriptors(NSArray::arrayWithObject(NSSortDescriptor::sortDescriptorWithKey(NSSTR("age"), true)));
        request->setFetchLimit(2);
        EXPECT_EQ(names(context->executeFetchRequest(request, nullptr)), (std::vector<std::string> { "Ann", "Newcomer" }));
        request->setIncludesPendingChanges(false);
        request->setFetchLimit(0);
        // The store's view: Ann, Bob and Cy as saved, no newcomer.
        EXPECT_EQ(names(context->executeFetchRequest(request, nullptr)), (std::vector<std::string> { "Bob", "Cy", "dave" }));
        context->rollback();
    }
}

TEST_F(FetchTest, SubentitiesWindowsCountsAndDictionaries)
{
    for (NSManagedObjectContext* context : { m_sqlite.get(), m_memory.get() }) {
        Ref<NSFetchRequest> request = NSFetchRequest::fetchRequestWithEntityName(NSSTR("Person"));
        request->setIncludesSubentities(false);
        EXPECT_EQ(context->countForFetchRequest(request, nullptr), 7u);
        request->setIncludesSubentities(true);
        EXPECT_EQ(context->countForFetchRequest(request, nullptr), 8u);
        EXPECT_EQ(names(fetch(context, "Employee")), (std::vector<std::string> { "Zoë" }));

        request->setResultType(NSCountResultType);
        request->setPredicate(NSPredicate::predicateWithFormat("active == YES"));
        EXPECT_EQ(str(context->executeFetchRequest(request, nullptr)), str(NSArray::arrayWithObject(NSNumber::numberWithInt(4))));

        request->setResultType(NSManagedObjectIDResultType);
        Ref<NSArray> ids = context->executeFetchRequest(request, nullptr);
        ASSERT_EQ(ids->count(), 4u);
        EXPECT_TRUE(dyn_cast<NSManagedObjectID>(ids->objectAtIndex(0)));

        // Dictionaries: chosen attributes, a to-one as its ID and the
        // object's own ID; nil values are left out.
        Ref<NSExpressionDescription> objectID = make<NSExpressionDescription>();
        objectID->setName(NSSTR("objectID"));
        objectID->setExpression(NSExpression::expressionForEvaluatedObject());
        objectID->setExpressionResultType(NSObjectIDAttributeType);
        request->setResultType(NSDictionaryResultType);
        request->setPredicate(NSPredicate::predicateWithFormat("name IN {'Ann', 'dave'}"));
        request->setSortDescriptors(NSArray::arrayWithObject(NSSortDescriptor::sortDescriptorWithKey(NSSTR("name"), true)));
        request->setPropertiesToFetch(NSArray::arrayWithObjects({ NSSTR("name"), objectID.get(), context->persistentStoreCoordinator()->managedObjectModel()->entityNamed(NSSTR("Person"))->propertiesByName()->objectForKey(NSSTR("department")) }));
        Ref<NSArray> rows = context->executeFetchRequest(request, nullptr);
        ASSERT_EQ(rows->count(), 2u);
        auto* ann = cast<NSDictionary>(rows->objectAtIndex(0));
        auto* dave = cast<NSDictionary>(rows->objectAtIndex(1));
        EXPECT_EQ(str(ann->objectForKey(NSSTR("name"))), "Ann");
        EXPECT_TRUE(ann->objectForKey(NSSTR("objectID"))->isEqual(personNamed(context, "Ann")->objectID().get()));
        EXPECT_TRUE(dyn_cast<NSManagedObjectID>(ann->objectForKey(NSSTR("department"))));
        EXPECT_FALSE(dave->objectForKey(NSSTR("department")));
        EXPECT_EQ(dave->count(), 2u);
    }
}

TEST_F(FetchTest, PrefetchesRelationshipsAndFillsObjects)
{
    Ref<NSFetchRequest> request = NSFetchRequest::fetchRequestWithEntityName(NSSTR("Person"));
    request->setReturnsObjectsAsFaults(false);
    request->setRelationshipKeyPathsForPrefetching(NSArray::arrayWithObjects({ NSSTR("department"), NSSTR("tags"), NSSTR("notes") }));
    Ref<NSArray> people = m_sqlite->executeFetchRequest(request, nullptr);
    ASSERT_EQ(people->count(), 8u);
    for (NSObject* object : *people) {
        auto* person = cast<NSManagedObject>(object);
        EXPECT_FALSE(person->isFault());
        EXPECT_FALSE(person->hasFaultForRelationshipNamed(NSSTR("department")));
        EXPECT_FALSE(person->hasFaultForRelationshipNamed(NSSTR("tags")));
        EXPECT_FALSE(person->hasFaultForRelationshipNamed(NSSTR("notes")));
    }
    EXPECT_TRUE(cast<NSManagedObject>(people->objectAtIndex(0))->hasFaultForRelationshipNamed(NSSTR("mentor")) || !people->objectAtIndex(0)->valueForKey(NSSTR("mentor")));
}
