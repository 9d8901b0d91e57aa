// ModelTests.cpp: models built in code: inheritance, property places,
// immutability once used, version hashes and equality, keyed archiving,
// merging, and the names a model may use.
#include "CoreDataTestSupport.h"

#include <Foundation/NSData.h>
#include <Foundation/NSException.h>
#include <Foundation/NSKeyedArchiver.h>
#include <Foundation/NSKeyedUnarchiver.h>

#include <gtest/gtest.h>

using namespace coredata_test;

namespace {

std::string raisedReason(const std::function<void()>& body)
{
    try {
        body();
    } catch (const ObjCException& exception) {
        return str(exception.exception()->reason());
    }
    return "<no exception>";
}

NSAttributeDescription* attributeOf(NSManagedObjectModel* model, const char* entity, const char* name)
{
    return cast<NSAttributeDescription>(model->entityNamed(ns(entity))->propertiesByName()->objectForKey(ns(name)));
}

} // namespace

TEST(Model, SubentitiesInheritPropertiesFirst)
{
    Ref<NSManagedObjectModel> model = makeModel();
    model->finalizeModel();
    NSEntityDescription* person = model->entityNamed(NSSTR("Person"));
    NSEntityDescription* employee = model->entityNamed(NSSTR("Employee"));
    EXPECT_EQ(employee->superentity(), person);
    EXPECT_TRUE(employee->isKindOfEntity(person));
    EXPECT_FALSE(person->isKindOfEntity(employee));
    EXPECT_EQ(employee->rootEntity(), person);
    EXPECT_EQ(person->selfAndDescendants().size(), 2u);
    // Inherited properties keep their places in the sub-entity.
    ASSERT_EQ(employee->allProperties().size(), person->allProperties().size() + 1);
    for (size_t i = 0; i < person->allProperties().size(); ++i)
        EXPECT_EQ(employee->allProperties()[i], person->allProperties()[i]);
    EXPECT_EQ(str(employee->allProperties().back()->name()), "salary");
    EXPECT_EQ(employee->attributesByName()->count(), 9u);
    EXPECT_EQ(employee->relationshipsByName()->count(), 4u);
    EXPECT_TRUE(model->entityNamed(NSSTR("Item"))->isAbstract());
    EXPECT_EQ(str(model->entityNamed(NSSTR("Item"))->subentitiesByName()->allKeys()->sortedArrayUsingDescriptors(nullptr)), str(NSArray::arrayWithObjects({ NSSTR("Book"), NSSTR("Film") })));
    EXPECT_EQ(str(cast<NSRelationshipDescription>(person->relationshipsByName()->objectForKey(NSSTR("notes")))->inverseRelationship()->name()), "owner");
}

TEST(Model, ImmutableOnceUsed)
{
    Ref<NSManagedObjectModel> model = makeModel();
    make<NSPersistentStoreCoordinator>(model);
    EXPECT_FALSE(model->isEditable());
    const char* immutable = "Can't modify an immutable model.";
    EXPECT_EQ(raisedReason([&] { model->entityNamed(NSSTR("Tag"))->setName(NSSTR("Label")); }), immutable);
    EXPECT_EQ(raisedReason([&] { attributeOf(model, "Tag", "title")->setOptional(false); }), immutable);
    EXPECT_EQ(raisedReason([&] { model->setEntities(nullptr); }), immutable);
    // Abstract entities have no objects of their own.
    Ref<NSManagedObjectContext> context = make<NSManagedObjectContext>(NSConfinementConcurrencyType);
    context->setPersistentStoreCoordinator(make<NSPersistentStoreCoordinator>(model));
    EXPECT_EQ(raisedReason([&] { insert(context, "Item"); }), "Cannot create an instance of an abstract entity Item");
    EXPECT_EQ(raisedReason([&] { insert(context, "Nothing"); }), "+entityForName: could not locate an entity named 'Nothing' in this model.");
}

TEST(Model, VersionHashesDecideCompatibility)
{
    Ref<NSManagedObjectModel> model = makeModel();
    EXPECT_TRUE(model->isEqual(makeModel().get()));
    struct Case {
        const char* label;
        std::function<void(NSManagedObjectModel*)> change;
        bool compatible;
    } cases[] = {
        { "index added", [](NSManagedObjectModel* m) { attributeOf(m, "Tag", "title")->setIndexed(true); }, true },
        { "user info", [](NSManagedObjectModel* m) { m->entityNamed(NSSTR("Tag"))->setUserInfo(NSDictionary::dictionaryWithObject(NSSTR("v"), NSSTR("k"))); }, true },
        { "default value", [](NSManagedObjectModel* m) { attributeOf(m, "Person", "age")->setDefaultValue(NSNumber::numberWithInt(3)); }, true },
        { "attribute type", [](NSManagedObjectModel* m) { attributeOf(m, "Person", "age")->setAttributeType(NSInteger64AttributeType); }, false },
        { "optionality", [](NSManagedObjectModel* m) { attributeOf(m, "Tag", "title")->setOptional(false); }, false },
        { "attribute renamed", [](NSManagedObjectModel* m) { attributeOf(m, "Note", "text")->setName(NSSTR("body")); }, false },
        { "ordered", [](NSManagedObjectModel* m) { cast<NSRelationshipDescription>(m->entityNamed(NSSTR("Person"))->propertiesByName()->objectForKey(NSSTR("tags")))->setOrdered(true); }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Ref<NSManagedObjectModel> changed = makeModel();
        c.change(changed);
        EXPECT_EQ(changed->isEqual(model.get()), c.compatible);
        EXPECT_EQ(model->isConfigurationCompatibleWithStoreMetadata(nullptr, NSDictionary::dictionaryWithObject(changed->entityVersionHashesByName(), NSStoreModelVersionHashesKey)), c.compatible);
    }
}

TEST(Model, ArchivesWithEntitiesWiredByName)
{
    Ref<NSManagedObjectModel> model = makeModel();
    Ref<NSData> archive = NSKeyedArchiver::archivedDataWithRootObject(model);
    Ref<NSManagedObjectModel> decoded = dyn_cast<NSManagedObjectModel>(NSKeyedUnarchiver::unarchiveObjectWithData(archive));
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->isEqual(model.get()));
    NSEntityDescription* person = decoded->entityNamed(NSSTR("Person"));
    EXPECT_EQ(decoded->entityNamed(NSSTR("Employee"))->superentity(), person);
    auto* department = cast<NSRelationshipDescription>(person->relationshipsByName()->objectForKey(NSSTR("department")));
    EXPECT_EQ(department->destinationEntity(), decoded->entityNamed(NSSTR("Department")));
    EXPECT_EQ(str(department->inverseRelationship()->name()), "people");
    EXPECT_EQ(str(attributeOf(decoded, "Person", "nickname")->valueTransformerName()), "TestUppercaseTransformer");
    EXPECT_TRUE(attributeOf(decoded, "Person", "name")->isIndexed());
    // A copy is a new model equal to the first.
    Ref<NSManagedObjectModel> copy = cast<NSManagedObjectModel>(model->copy());
    EXPECT_NE(copy->entityNamed(NSSTR("Person")), model->entityNamed(NSSTR("Person")));
    EXPECT_TRUE(copy->isEqual(model.get()));

    // The decoded model works with a store.
    Ref<NSPersistentStoreCoordinator> coordinator = makeCoordinator(decoded, NSInMemoryStoreType, nullptr);
    Ref<NSManagedObjectContext> context = make<NSManagedObjectContext>(NSConfinementConcurrencyType);
    context->setPersistentStoreCoordinator(coordinator);
    insert(context, "Employee")->setValueForKey(NSSTR("Eve"), NSSTR("name"));
    EXPECT_TRUE(context->save(nullptr));
    EXPECT_EQ(names(fetch(context, "Person")), (std::vector<std::string> { "Eve" }));
}

TEST(Model, MergesModelsAndFindsThemInBundles)
{
    Ref<NSEntityDescription> extra = make<NSEntityDescription>();
    extra->setName(NSSTR("Extra"));
    Ref<NSManagedObjectModel> small = make<NSManagedObjectModel>();
    small->setEntities(NSArray::arrayWithObject(extra));
    Ref<NSManagedObjectModel> merged = NSManagedObjectModel::modelByMergingModels(NSArray::arrayWithObjects({ makeModel().get(), small.get() }));
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->entities()->count(), 9u);
    EXPECT_FALSE(NSManagedObjectModel::modelByMergingModels(NSArray::arrayWithObjects({ makeModel().get(), makeModel().get() })));

    Ref<NSString> directory = storeURL("Models")->path();
    NSFileManager::defaultManager()->createDirectoryAtPath(directory, true, nullptr, nullptr);
    ASSERT_TRUE(NSKeyedArchiver::archiveRootObject(makeModel(), directory->stringByAppendingPathComponent(NSSTR("People.mom"))));
    ASSERT_TRUE(NSKeyedArchiver::archiveRootObject(small, directory->stringByAppendingPathComponent(NSSTR("Extra.mom"))));
    Ref<NSManagedObjectModel> fromBundle = NSManagedObjectModel::mergedModelFromBundles(NSArray::arrayWithObject(NSBundle::bundleWithPath(directory)));
    ASSERT_TRUE(fromBundle);
    EXPECT_TRUE(fromBundle->entityNamed(NSSTR("Extra")));
    EXPECT_TRUE(fromBundle->entityNamed(NSSTR("Person")));
}

TEST(Model, RefusesNamesAStoreCannotUse)
{
    struct Case {
        const char* entity;
        const char* property;
    } cases[] = {
        { "Bad Name", "title" },
        { "Drop\"Table", "title" },
        { "Fine", "with space" },
        { "Fine", "_leading" },
        { "Fine", "semi;colon" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entity) + "." + c.property);
        Ref<NSEntityDescription> entity = make<NSEntityDescription>();
        entity->setName(ns(c.entity));
        Ref<NSAttributeDescription> attribute = make<NSAttributeDescription>();
        attribute->setName(ns(c.property));
        attribute->setAttributeType(NSStringAttributeType);
        entity->setProperties(NSArray::arrayWithObject(attribute));
        Ref<NSManagedObjectModel> model = make<NSManagedObjectModel>();
        model->setEntities(NSArray::arrayWithObject(entity));
        EXPECT_THROW(make<NSPersistentStoreCoordinator>(model), ObjCException);
    }
}
