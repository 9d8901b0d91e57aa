// CoreDataTestSupport.cpp
#include "CoreDataTestSupport.h"

#include <Foundation/NSData.h>
#include <Foundation/NSValueTransformer.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

class TestUppercaseTransformer : public NSValueTransformer {
    OBJC_CLASS(TestUppercaseTransformer, NSValueTransformer)
public:
    bool allowsReverseTransformation() const override { return true; }
    Ref<NSObject> transformedValue(NSObject* value) const override
    {
        auto* string = dyn_cast<NSString>(value);
        return string ? Ref<NSObject>(string->uppercaseString()->dataUsingEncoding(NSUTF8StringEncoding)) : nullptr;
    }
    Ref<NSObject> reverseTransformedValue(NSObject* value) const override
    {
        auto* data = dyn_cast<NSData>(value);
        return data ? Ref<NSObject>(NSString::stringWithData(data, NSUTF8StringEncoding)) : nullptr;
    }
};

} // namespace

OBJC_REGISTER_CLASS(TestUppercaseTransformer)

namespace coredata_test {

namespace {

Ref<NSAttributeDescription> attribute(const char* name, NSAttributeType type, bool indexed = false)
{
    Ref<NSAttributeDescription> attribute = make<NSAttributeDescription>();
    attribute->setName(ns(name));
    attribute->setAttributeType(type);
    attribute->setIndexed(indexed);
    return attribute;
}

Ref<NSRelationshipDescription> relationship(const char* name, NSEntityDescription* destination, bool toMany, NSDeleteRule rule = NSNullifyDeleteRule, bool ordered = false)
{
    Ref<NSRelationshipDescription> relationship = make<NSRelationshipDescription>();
    relationship->setName(ns(name));
    relationship->setDestinationEntity(destination);
    relationship->setMaxCount(toMany ? 0 : 1);
    relationship->setDeleteRule(rule);
    relationship->setOrdered(ordered);
    return relationship;
}

void pair(NSRelationshipDescription* a, NSRelationshipDescription* b)
{
    a->setInverseRelationship(b);
    b->setInverseRelationship(a);
}

Ref<NSEntityDescription> entity(const char* name)
{
    Ref<NSEntityDescription> entity = make<NSEntityDescription>();
    entity->setName(ns(name));
    return entity;
}

} // namespace

Ref<NSManagedObjectModel> makeModel(bool departmentDenies)
{
    Ref<NSEntityDescription> person = entity("Person");
    Ref<NSEntityDescription> employee = entity("Employee");
    Ref<NSEntityDescription> department = entity("Department");
    Ref<NSEntityDescription> tag = entity("Tag");
    Ref<NSEntityDescription> note = entity("Note");
    Ref<NSEntityDescription> item = entity("Item");
    Ref<NSEntityDescription> book = entity("Book");
    Ref<NSEntityDescription> film = entity("Film");
    item->setAbstract(true);

    Ref<NSAttributeDescription> active = attribute("active", NSBooleanAttributeType);
    active->setDefaultValue(NSNumber::numberWithBool(false));
    Ref<NSAttributeDescription> nickname = attribute("nickname", NSTransformableAttributeType);
    nickname->setValueTransformerName(NSSTR("TestUppercaseTransformer"));

    Ref<NSRelationshipDescription> personDepartment = relationship("department", department, false);
    Ref<NSRelationshipDescription> departmentPeople = relationship("people", person, true, departmentDenies ? NSDenyDeleteRule : NSNullifyDeleteRule);
    pair(personDepartment, departmentPeople);
    Ref<NSRelationshipDescription> personTags = relationship("tags", tag, true);
    Ref<NSRelationshipDescription> tagPeople = relationship("people", person, true);
    pair(personTags, tagPeople);
    Ref<NSRelationshipDescription> personNotes = relationship("notes", note, true, NSCascadeDeleteRule, true);
    Ref<NSRelationshipDescription> noteOwner = relationship("owner", person, false);
    pair(personNotes, noteOwner);
    Ref<NSRelationshipDescription> mentor = relationship("mentor", person, false);

    person->setProperties(NSArray::arrayWithObjects({ attribute("name", NSStringAttributeType, true).get(), attribute("age", NSInteger32AttributeType).get(),
        attribute("score", NSDoubleAttributeType).get(), active.get(), attribute("born", NSDateAttributeType).get(), attribute("photo", NSBinaryDataAttributeType).get(),
        attribute("labels", NSTransformableAttributeType).get(), nickname.get(), personDepartment.get(), personTags.get(), personNotes.get(), mentor.get() }));
    employee->setProperties(NSArray::arrayWithObject(attribute("salary", NSInteger64AttributeType)));
    person->setSubentities(NSArray::arrayWithObject(employee));
    department->setProperties(NSArray::arrayWithObjects({ attribute("name", NSStringAttributeType).get(), departmentPeople.get() }));
    tag->setProperties(NSArray::arrayWithObjects({ attribute("title", NSStringAttributeType).get(), tagPeople.get() }));
    note->setProperties(NSArray::arrayWithObjects({ attribute("text", NSStringAttributeType).get(), noteOwner.get() }));
    item->setProperties(NSArray::arrayWithObjects({ attribute("title", NSStringAttributeType).get(), attribute("year", NSInteger16AttributeType).get() }));
    item->setSubentities(NSArray::arrayWithObjects({ book.get(), film.get() }));

    Ref<NSManagedObjectModel> model = make<NSManagedObjectModel>();
    model->setEntities(NSArray::arrayWithObjects({ person.get(), employee.get(), department.get(), tag.get(), note.get(), item.get(), book.get(), film.get() }));
    return model;
}

Ref<NSURL> storeURL(const std::string& name)
{
    Ref<NSString> library = cast<NSString>(NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSUserDomainMask, true)->objectAtIndex(0));
    NSFileManager::defaultManager()->createDirectoryAtPath(library, true, nullptr, nullptr);
    return NSURL::fileURLWithPath(library->stringByAppendingPathComponent(ns(name)));
}

Ref<NSPersistentStoreCoordinator> makeCoordinator(NSManagedObjectModel* model, NSString* type, NSURL* url, Ref<NSError>* error)
{
    Ref<NSPersistentStoreCoordinator> coordinator = make<NSPersistentStoreCoordinator>(model);
    Ref<NSError> addError;
    Ref<NSPersistentStore> store = coordinator->addPersistentStoreWithType(type, nullptr, url, nullptr, &addError);
    if (error)
        *error = addError;
    if (!store)
        return nullptr;
    return coordinator;
}

Ref<NSManagedObject> insert(NSManagedObjectContext* context, const char* entity)
{
    return NSEntityDescription::insertNewObjectForEntityForName(ns(entity), context);
}

Ref<NSArray> fetch(NSManagedObjectContext* context, const char* entity, NSPredicate* predicate, NSArray* sortDescriptors)
{
    Ref<NSFetchRequest> request = NSFetchRequest::fetchRequestWithEntityName(ns(entity));
    request->setPredicate(predicate);
    request->setSortDescriptors(sortDescriptors);
    Ref<NSError> error;
    Ref<NSArray> results = context->executeFetchRequest(request, &error);
    EXPECT_TRUE(results) << str(error);
    return results ? results : NSArray::array();
}

std::vector<std::string> names(NSArray* objects, const char* key)
{
    std::vector<std::string> result;
    for (NSObject* object : *objects)
        result.push_back(str(object->valueForKey(ns(key))));
    std::sort(result.begin(), result.end());
    return result;
}

} // namespace coredata_test

