// HVCoreDataKitTestSupport.cpp
#include "HVCoreDataKitTestSupport.h"

#include <Foundation/NSFileManager.h>
#include <Foundation/NSPathUtilities.h>
#include <Foundation/NSProcessInfo.h>

namespace hvcoredata_test {

namespace {

Ref<NSAttributeDescription> attribute(const char* name, NSAttributeType type)
{
    Ref<NSAttributeDescription> attribute = make<NSAttributeDescription>();
    attribute->setName(ns(name));
    attribute->setAttributeType(type);
    return attribute;
}

Ref<NSEntityDescription> entity(const char* name)
{
    Ref<NSEntityDescription> entity = make<NSEntityDescription>();
    entity->setName(ns(name));
    return entity;
}

Ref<NSManagedObjectModel> model(bool changed)
{
    Ref<NSEntityDescription> actor = entity("Actor");
    Ref<NSEntityDescription> user = entity("User");
    Ref<NSEntityDescription> page = entity("Page");
    Ref<NSEntityDescription> story = entity("Story");
    Ref<NSEntityDescription> note = entity("Note");
    actor->setProperties(NSArray::arrayWithObjects({ attribute("graphQLID", NSStringAttributeType).get(), attribute("name", NSStringAttributeType).get() }));
    user->setProperties(NSArray::arrayWithObject(attribute("age", NSInteger32AttributeType)));
    page->setProperties(NSArray::arrayWithObject(attribute("cacheID", NSStringAttributeType)));
    actor->setSubentities(NSArray::arrayWithObjects({ user.get(), page.get() }));
    Ref<NSRelationshipDescription> author = make<NSRelationshipDescription>();
    author->setName(NSSTR("author"));
    author->setDestinationEntity(actor);
    author->setMaxCount(1);
    Ref<NSMutableArray> storyProperties = NSMutableArray::array();
    storyProperties->addObject(attribute("graphQLID", NSStringAttributeType));
    storyProperties->addObject(attribute("title", NSStringAttributeType));
    storyProperties->addObject(author);
    if (changed)
        storyProperties->addObject(attribute("summary", NSStringAttributeType));
    story->setProperties(storyProperties);
    note->setProperties(NSArray::arrayWithObject(attribute("text", NSStringAttributeType)));
    Ref<NSManagedObjectModel> model = make<NSManagedObjectModel>();
    model->setEntities(NSArray::arrayWithObjects({ actor.get(), user.get(), page.get(), story.get(), note.get() }));
    return model;
}

} // namespace

Ref<NSManagedObjectModel> makeModel()
{
    return model(false);
}

Ref<NSManagedObjectModel> makeChangedModel()
{
    return model(true);
}

Ref<NSURL> freshDirectory()
{
    Ref<NSString> library = cast<NSString>(NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSUserDomainMask, true)->objectAtIndex(0));
    Ref<NSString> path = library->stringByAppendingPathComponent(NSProcessInfo::processInfo()->globallyUniqueString());
    NSFileManager::defaultManager()->createDirectoryAtPath(path, true, nullptr, nullptr);
    return NSURL::fileURLWithPath(path, true);
}

Ref<NSManagedObject> insert(NSManagedObjectContext* context, const char* entity, const char* graphQLID, const char* name)
{
    Ref<NSManagedObject> object = NSEntityDescription::insertNewObjectForEntityForName(ns(entity), context);
    if (graphQLID)
        object->setValueForKey(ns(graphQLID), NSSTR("graphQLID"));
    if (name)
        object->setValueForKey(ns(name), object->entity()->attributesByName()->objectForKey(NSSTR("name")) ? NSSTR("name") : NSSTR("text"));
    return object;
}

} // namespace hvcoredata_test
