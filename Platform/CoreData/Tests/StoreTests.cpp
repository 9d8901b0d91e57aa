// StoreTests.cpp: the three store types: saving and fetching back, values
// of every attribute type, reopening, metadata, object IDs and their URIs,
// model mismatch, damaged files, options and removal.
#include "CoreDataTestSupport.h"

#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSException.h>
#include <Foundation/NSSortDescriptor.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace coredata_test;

namespace {

struct StoreKind {
    const char* name;
    NSString* (*type)();
    bool hasFile;
};

const StoreKind kStoreKinds[] = {
    { "sqlite", [] { return NSSQLiteStoreType; }, true },
    { "binary", [] { return NSBinaryStoreType; }, true },
    { "memory", [] { return NSInMemoryStoreType; }, false },
};

class StoreTest : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override
    {
        m_model = makeModel();
        m_url = GetParam().hasFile ? storeURL(std::string("Store.") + GetParam().name) : nullptr;
    }

    Ref<NSPersistentStoreCoordinator> open(Ref<NSError>* error = nullptr)
    {
        Ref<NSError> openError;
        Ref<NSPersistentStoreCoordinator> coordinator = makeCoordinator(m_model, GetParam().type(), m_url, &openError);
        if (error)
            *error = openError;
        else
            EXPECT_TRUE(coordinator) << str(openError);
        return coordinator;
    }

    Ref<NSManagedObjectContext> context(NSPersistentStoreCoordinator* coordinator)
    {
        Ref<NSManagedObjectContext> context = make<NSManagedObjectContext>(NSConfinementConcurrencyType);
        context->setPersistentStoreCoordinator(coordinator);
        return context;
    }

    Ref<NSManagedObjectModel> m_model;
    Ref<NSURL> m_url;
};

} // namespace

TEST_P(StoreTest, SavesAndFetchesEveryAttributeType)
{
    Ref<NSPersistentStoreCoordinator> coordinator = open();
    Ref<NSManagedObjectContext> writer = context(coordinator);
    Ref<NSManagedObject> ann = insert(writer, "Person");
    ann->setValueForKey(NSSTR("Ann"), NSSTR("name"));
    ann->setValueForKey(NSNumber::numberWithInt(41), NSSTR("age"));
    ann->setValueForKey(NSNumber::numberWithDouble(2.5), NSSTR("score"));
    ann->setValueForKey(NSNumber::numberWithBool(true), NSSTR("active"));
    ann->setValueForKey(NSDate::dateWithTimeIntervalSinceReferenceDate(1234.5), NSSTR("born"));
    ann->setValueForKey(NSData::dataWithBytes("\x00\x01\x02", 3), NSSTR("photo"));
    ann->setValueForKey(NSArray::arrayWithObjects({ NSSTR("a"), NSNumber::numberWithInt(1) }), NSSTR("labels"));
    ann->setValueForKey(NSSTR("annie"), NSSTR("nickname"));
    Ref<NSManagedObject> bob = insert(writer, "Employee");
    bob->setValueForKey(NSSTR("Bob"), NSSTR("name"));
    bob->setValueForKey(NSNumber::numberWithLongLong(5000000000LL), NSSTR("salary"));
    EXPECT_TRUE(ann->objectID()->isTemporaryID());
    Ref<NSError> error;
    ASSERT_TRUE(writer->save(&error)) << str(error);
    EXPECT_FALSE(ann->objectID()->isTemporaryID());
    EXPECT_FALSE(writer->hasChanges());

    // A second context reads what the first wrote.
    Ref<NSManagedObjectContext> reader = context(coordinator);
    Ref<NSArray> people = fetch(reader, "Person", nullptr, NSArray::arrayWithObject(NSSortDescriptor::sortDescriptorWithKey(NSSTR("name"), true)));
    ASSERT_EQ(people->count(), 2u);
    auto* annAgain = cast<NSManagedObject>(people->objectAtIndex(0));
    EXPECT_TRUE(annAgain->objectID()->isEqual(ann->objectID().get()));
    EXPECT_EQ(str(annAgain->valueForKey(NSSTR("name"))), "Ann");
    EXPECT_EQ(cast<NSNumber>(annAgain->valueForKey(NSSTR("age")).get())->intValue(), 41);
    EXPECT_EQ(cast<NSNumber>(annAgain->valueForKey(NSSTR("score")).get())->doubleValue(), 2.5);
    EXPECT_TRUE(cast<NSNumber>(annAgain->valueForKey(NSSTR("active")).get())->boolValue());
    EXPECT_EQ(cast<NSDate>(annAgain->valueForKey(NSSTR("born")).get())->timeIntervalSinceReferenceDate(), 1234.5);
    EXPECT_TRUE(annAgain->valueForKey(NSSTR("photo"))->isEqual(NSData::dataWithBytes("\x00\x01\x02", 3).get()));
    EXPECT_EQ(str(annAgain->valueForKey(NSSTR("labels"))), str(NSArray::arrayWithObjects({ NSSTR("a"), NSNumber::numberWithInt(1) })));
    // The named transformer stored the upper-case text.
    EXPECT_EQ(str(annAgain->valueForKey(NSSTR("nickname"))), "ANNIE");
    auto* bobAgain = cast<NSManagedObject>(people->objectAtIndex(1));
    EXPECT_EQ(str(bobAgain->entity()->name()), "Employee");
    EXPECT_EQ(cast<NSNumber>(bobAgain->valueForKey(NSSTR("salary")).get())->longLongValue(), 5000000000LL);
    EXPECT_EQ(fetch(reader, "Employee")->count(), 1u);
}

// Stores with files.
using FileStoreTest = StoreTest;

TEST_P(FileStoreTest, ReopensWithWhatWasSaved)
{
    Ref<NSManagedObjectID> departmentID;
    {
        Ref<NSPersistentStoreCoordinator> coordinator = open();
        Ref<NSManagedObjectContext> writer = context(coordinator);
        Ref<NSManagedObject> department = insert(writer, "Department");
        department->setValueForKey(NSSTR("Sales"), NSSTR("name"));
        for (const char* name : { "Ann", "Bob", "Cy" }) {
            Ref<NSManagedObject> person = insert(writer, "Person");
            person->setValueForKey(ns(name), NSSTR("name"));
            person->setValueForKey(department, NSSTR("department"));
        }
        ASSERT_TRUE(writer->save(nullptr));
        departmentID = department->objectID();
    }
    Ref<NSPersistentStoreCoordinator> coordinator = open();
    Ref<NSManagedObjectContext> reader = context(coordinator);
    Ref<NSManagedObjectID> reopenedID = coordinator->managedObjectIDForURIRepresentation(departmentID->URIRepresentation());
    ASSERT_TRUE(reopenedID);
    Ref<NSManagedObject> department = reader->existingObjectWithID(reopenedID, nullptr);
    ASSERT_TRUE(department);
    EXPECT_EQ(str(department->valueForKey(NSSTR("name"))), "Sales");
    EXPECT_EQ(names(cast<NSSet>(department->valueForKey(NSSTR("people")).get())->allObjects()), (std::vector<std::string> { "Ann", "Bob", "Cy" }));
}

INSTANTIATE_TEST_SUITE_P(Types, StoreTest, ::testing::ValuesIn(kStoreKinds), [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Types, FileStoreTest, ::testing::Values(kStoreKinds[0], kStoreKinds[1]), [](const auto& info) { return std::string(info.param.name); });

TEST_P(FileStoreTest, MetadataIsKeptWithTheStore)
{
    {
        Ref<NSPersistentStoreCoordinator> coordinator = open();
        Ref<NSPersistentStore> store = coordinator->defaultStore();
        Ref<NSDictionary> metadata = coordinator->metadataForPersistentStore(store);
        EXPECT_EQ(str(metadata->objectForKey(NSStoreTypeKey)), str(GetParam().type()));
        EXPECT_TRUE(dyn_cast<NSString>(metadata->objectForKey(NSStoreUUIDKey)));
        EXPECT_EQ(str(metadata->objectForKey(NSStoreUUIDKey)), str(store->identifier()));
        Ref<NSMutableDictionary> changed = metadata->mutableCopy();
        changed->setObject(NSSTR("value"), NSSTR("app.key"));
        changed->removeObjectForKey(NSStoreUUIDKey);
        coordinator->setMetadata(changed, store);
        EXPECT_EQ(str(coordinator->metadataForPersistentStore(store)->objectForKey(NSStoreUUIDKey)), str(store->identifier()));
        // Written by a save, even one without object changes.
        ASSERT_TRUE(context(coordinator)->save(nullptr));
    }
    Ref<NSError> error;
    Ref<NSDictionary> onDisk = NSPersistentStoreCoordinator::metadataForPersistentStoreOfType(GetParam().type(), m_url, &error);
    ASSERT_TRUE(onDisk) << str(error);
    EXPECT_EQ(str(onDisk->objectForKey(NSSTR("app.key"))), "value");
    Ref<NSPersistentStoreCoordinator> coordinator = open();
    EXPECT_EQ(str(coordinator->metadataForPersistentStore(coordinator->defaultStore())->objectForKey(NSSTR("app.key"))), "value");
}

TEST_P(FileStoreTest, AnotherModelIsRefused)
{
    {
        Ref<NSPersistentStoreCoordinator> coordinator = open();
        insert(context(coordinator), "Tag");
    }
    Ref<NSManagedObjectModel> other = makeModel();
    cast<NSAttributeDescription>(other->entityNamed(NSSTR("Tag"))->propertiesByName()->objectForKey(NSSTR("title")))->setAttributeType(NSInteger32AttributeType);
    Ref<NSError> error;
    EXPECT_FALSE(makeCoordinator(other, GetParam().type(), m_url, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(str(error->domain()), "NSCocoaErrorDomain");
    EXPECT_EQ(error->code(), NSPersistentStoreIncompatibleVersionHashError);
    // The file is untouched: the first model still opens it.
    EXPECT_TRUE(open());
}

TEST_P(FileStoreTest, ADamagedFileIsReportedAsCorrupt)
{
    int fd = ::open(m_url->path()->UTF8String(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    std::string garbage(8192, 'x');
    ASSERT_EQ(::write(fd, garbage.data(), garbage.size()), static_cast<ssize_t>(garbage.size()));
    ::close(fd);
    Ref<NSError> error;
    EXPECT_FALSE(makeCoordinator(m_model, GetParam().type(), m_url, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(str(error->domain()), "NSCocoaErrorDomain");
    EXPECT_EQ(error->code(), NSFileReadCorruptFileError);
}

TEST(SQLiteStore, DamagedPagesFailWithTheSQLiteCode)
{
    Ref<NSManagedObjectModel> model = makeModel();
    Ref<NSURL> url = storeURL("Damaged.sqlite");
    Ref<NSManagedObjectID> firstID;
    {
        Ref<NSPersistentStoreCoordinator> coordinator = makeCoordinator(model, NSSQLiteStoreType, url);
        Ref<NSManagedObjectContext> context = make<NSManagedObjectContext>(NSConfinementConcurrencyType);
        context->setPersistentStoreCoordinator(coordinator);
        for (int i = 0; i < 2000; ++i)
            insert(context, "Note")->setValueForKey(NSString::stringWithFormat("note %d with some text to fill pages", i), NSSTR("text"));
        ASSERT_TRUE(context->save(nullptr));
        firstID = cast<NSManagedObject>(fetch(context, "Note")->objectAtIndex(0))->objectID();
    }
    // Checkpointed by the close; the notes' pages lie past the schema.
    int fd = ::open(url->path()->UTF8String(), O_WRONLY);
    ASSERT_GE(fd, 0);
    off_t size = ::lseek(fd, 0, SEEK_END);
    ASSERT_GT(size, 40960);
    std::string garbage(static_cast<size_t>(size) - 32768, '\xab');
    ASSERT_EQ(::pwrite(fd, garbage.data(), garbage.size(), 32768), static_cast<ssize_t>(garbage.size()));
    ::close(fd);

    Ref<NSError> error;
    Ref<NSPersistentStoreCoordinator> coordinator = makeCoordinator(model, NSSQLiteStoreType, url, &error);
    ASSERT_TRUE(coordinator) << str(error);
    Ref<NSManagedObjectContext> context = make<NSManagedObjectContext>(NSConfinementConcurrencyType);
    context->setPersistentStoreCoordinator(coordinator);
    Ref<NSFetchRequest> request = NSFetchRequest::fetchRequestWithEntityName(NSSTR("Note"));
    EXPECT_FALSE(context->executeFetchRequest(request, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(str(error->domain()), "NSSQLiteErrorDomain");
    EXPECT_EQ(error->code(), 11);
    // A fault that cannot be read raises with the file and the code.
    try {
        context->objectWithID(coordinator->managedObjectIDForURIRepresentation(firstID->URIRepresentation()))->valueForKey(NSSTR("text"));
        FAIL() << "no exception";
    } catch (const ObjCException& exception) {
        EXPECT_EQ(str(exception.exception()->name()), "NSInternalInconsistencyException");
        NSDictionary* userInfo = exception.exception()->userInfo();
        ASSERT_TRUE(userInfo);
        EXPECT_EQ(str(userInfo->objectForKey(NSSQLiteErrorDomain)), "11");
        EXPECT_EQ(str(userInfo->objectForKey(NSFilePathErrorKey)), str(url->path()));
    }
}

TEST(SQLiteStore, TakesOnlyKnownPragmasAndRunsWithTheLog)
{
    Ref<NSManagedObjectModel> model = makeModel();
    struct Case {
        Ref<NSDictionary> pragmas;
        bool opens;
    } cases[] = {
        { NSDictionary::dictionaryWithKeysAndObjects({ { NSSTR("journal_mode"), NSSTR("WAL") }, { NSSTR("synchronous"), NSSTR("NORMAL") } }), true },
        { NSDictionary::dictionaryWithObject(NSNumber::numberWithInt(-2000), NSSTR("cache_size")), true },
        { NSDictionary::dictionaryWithObject(NSSTR("WAL; DROP TABLE x"), NSSTR("journal_mode")), false },
        { NSDictionary::dictionaryWithObject(NSSTR("1"), NSSTR("writable_schema")), false },
        { NSDictionary::dictionaryWithObject(NSSTR("NORMAL"), NSSTR("synchronous = OFF; --")), false },
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(str(c.pragmas));
        Ref<NSPersistentStoreCoordinator> coordinator = make<NSPersistentStoreCoordinator>(model);
        Ref<NSDictionary> options = NSDictionary::dictionaryWithKeysAndObjects({
            { NSSQLitePragmasOption, c.pragmas.get() },
            { NSMigratePersistentStoresAutomaticallyOption, NSNumber::numberWithBool(false).get() },
            { NSInferMappingModelAutomaticallyOption, NSNumber::numberWithBool(false).get() },
            { NSPersistentStoreFileProtectionKey, NSFileProtectionNone },
        });
        Ref<NSURL> url = storeURL("Pragmas" + std::to_string(index++) + ".sqlite");
        Ref<NSError> error;
        Ref<NSPersistentStore> store = coordinator->addPersistentStoreWithType(NSSQLiteStoreType, nullptr, url, options, &error);
        EXPECT_EQ(static_cast<bool>(store), c.opens) << str(error);
        if (!store)
            continue;
        Ref<NSManagedObjectContext> context = make<NSManagedObjectContext>(NSConfinementConcurrencyType);
        context->setPersistentStoreCoordinator(coordinator);
        insert(context, "Tag");
        ASSERT_TRUE(context->save(nullptr));
        EXPECT_TRUE(NSFileManager::defaultManager()->fileExistsAtPath(url->path()->stringByAppendingString(NSSTR("-wal"))));
    }
}

TEST(Coordinator, RemovesStoresAndResolvesURIs)
{
    Ref<NSManagedObjectModel> model = makeModel();
    Ref<NSPersistentStoreCoordinator> coordinator = make<NSPersistentStoreCoordinator>(model);
    Ref<NSError> error;
    EXPECT_FALSE(coordinator->addPersistentStoreWithType(NSSTR("Nonsense"), nullptr, nullptr, nullptr, &error));
    EXPECT_EQ(error->code(), NSPersistentStoreInvalidTypeError);
    EXPECT_FALSE(coordinator->addPersistentStoreWithType(NSSQLiteStoreType, nullptr, nullptr, nullptr, &error));
    Ref<NSPersistentStore> store = coordinator->addPersistentStoreWithType(NSSQLiteStoreType, nullptr, storeURL("Uri.sqlite"), nullptr, &error);
    ASSERT_TRUE(store) << str(error);
    EXPECT_EQ(coordinator->persistentStoreForURL(storeURL("Uri.sqlite")).get(), store.get());

    Ref<NSManagedObjectContext> context = make<NSManagedObjectContext>(NSConfinementConcurrencyType);
    context->setPersistentStoreCoordinator(coordinator);
    Ref<NSManagedObject> tag = insert(context, "Tag");
    ASSERT_TRUE(context->save(nullptr));
    Ref<NSURL> uri = tag->objectID()->URIRepresentation();
    EXPECT_EQ(str(uri), "x-coredata://" + str(store->identifier()) + "/Tag/p1");
    Ref<NSManagedObjectID> resolved = coordinator->managedObjectIDForURIRepresentation(uri);
    ASSERT_TRUE(resolved);
    EXPECT_TRUE(resolved->isEqual(tag->objectID().get()));
    EXPECT_EQ(resolved->persistentStore().get(), store.get());
    for (const char* bad : { "x-coredata://00000000-0000-0000-0000-000000000000/Tag/p1", "x-coredata://%@/Nothing/p1", "x-coredata://%@/Tag/q1", "x-coredata://%@/Tag/p", "http://%@/Tag/p1" }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(coordinator->managedObjectIDForURIRepresentation(NSURL::URLWithString(NSString::stringWithFormat(bad, store->identifier()))));
    }

    EXPECT_TRUE(coordinator->removePersistentStore(store, &error));
    EXPECT_EQ(coordinator->persistentStores()->count(), 0u);
    EXPECT_FALSE(coordinator->managedObjectIDForURIRepresentation(uri));
    EXPECT_FALSE(coordinator->removePersistentStore(store, &error));
}
