// HVDataModelTestSupport.cpp
#include "HVDataModelTestSupport.h"

#include <HVDataModel/HVGeneratedManagedObjectModel.h>

#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSJSONSerialization.h>
#include <Foundation/NSPathUtilities.h>
#include <Foundation/NSProcessInfo.h>
#include <Foundation/NSURL.h>

#include <algorithm>

namespace hvdatamodel_test {

NSManagedObjectModel* generatedModel()
{
    static NSManagedObjectModel* const model = [] {
        Ref<NSManagedObjectModel> model = make<NSManagedObjectModel>();
        HVPopulateGeneratedManagedObjectModel(model);
        return model.leakRef();
    }();
    return model;
}

NSDictionary* entityRecords()
{
    static NSDictionary* const records = [] {
        Ref<NSMutableDictionary> records = NSMutableDictionary::dictionary();
        NSString* directory = NSSTR(TRELLION_DATA_MODEL_DIR "/entities");
        Ref<NSArray> files = NSFileManager::defaultManager()->contentsOfDirectoryAtPath(directory, nullptr);
        for (NSObject* file : *files) {
            Ref<NSData> data = NSData::dataWithContentsOfFile(directory->stringByAppendingPathComponent(cast<NSString>(file)));
            Ref<NSDictionary> json = dyn_cast<NSDictionary>(NSJSONSerialization::JSONObjectWithData(data, NSJSONReadingOptions(0), nullptr));
            records->addEntriesFromDictionary(cast<NSDictionary>(json->objectForKey(NSSTR("entities"))));
        }
        return Ref<NSDictionary>(records).leakRef();
    }();
    return records;
}

std::vector<std::string> entityNames()
{
    std::vector<std::string> names;
    Ref<NSArray> keys = entityRecords()->allKeys();
    for (NSObject* key : *keys)
        names.push_back(str(key));
    std::sort(names.begin(), names.end());
    return names;
}

NSEntityDescription* concreteEntity(NSEntityDescription* entity)
{
    for (NSEntityDescription* each : entity->selfAndDescendants()) {
        if (!each->isAbstract())
            return each;
    }
    return nullptr;
}

Ref<NSObject> sampleValue(NSAttributeDescription* attribute, const std::string& seed)
{
    Ref<NSString> text = ns(seed + "." + str(attribute->name()));
    switch (attribute->attributeType()) {
    case NSStringAttributeType:
        return text;
    case NSBooleanAttributeType:
        return NSNumber::numberWithBool(true);
    case NSInteger16AttributeType:
        return NSNumber::numberWithShort(-7);
    case NSInteger32AttributeType:
        return NSNumber::numberWithInt(70000);
    case NSInteger64AttributeType:
        return NSNumber::numberWithLongLong(1ll << 40);
    case NSDoubleAttributeType:
        return NSNumber::numberWithDouble(2.5);
    case NSDateAttributeType:
        return NSDate::dateWithTimeIntervalSinceReferenceDate(1000.5);
    case NSBinaryDataAttributeType:
        return NSData::dataWithBytes("\x00\x01\x02", 3);
    case NSTransformableAttributeType:
        break;
    default:
        return nullptr;
    }
    std::string transformer = str(attribute->valueTransformerName());
    if (transformer == "HVURLValueTransformer")
        return NSURL::URLWithString(ns("x-test://" + seed + "/" + str(attribute->name())));
    if (transformer == "HVURLOrderedSetValueTransformer")
        return NSMutableOrderedSet::orderedSetWithArray(NSArray::arrayWithObjects({ NSURL::URLWithString(ns("x-test://b")), NSURL::URLWithString(ns("x-test://a")) }));
    if (transformer == "MessagePackValueTransformer")
        return NSArray::arrayWithObjects({ text.get(), NSNumber::numberWithInt(3) });
    return NSDictionary::dictionaryWithObject(text, NSSTR("text"));
}

bool sameValue(NSObject* a, NSObject* b)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    auto* orderedA = dyn_cast<NSOrderedSet>(a);
    auto* orderedB = dyn_cast<NSOrderedSet>(b);
    if (orderedA && orderedB)
        return orderedA->array()->isEqual(orderedB->array().get());
    return a->isEqual(b);
}

void StoreTest::SetUp()
{
    SoftAssertCapture::SetUp();
    Ref<NSString> library = cast<NSString>(NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSUserDomainMask, true)->objectAtIndex(0));
    Ref<NSString> path = library->stringByAppendingPathComponent(NSProcessInfo::processInfo()->globallyUniqueString());
    NSFileManager::defaultManager()->createDirectoryAtPath(path, true, nullptr, nullptr);
    m_store = make<HVStore>(NSURL::fileURLWithPath(path, true), NSSTR("user"), generatedModel(), NSSQLiteStoreType);
    m_context = m_store->mainContext();
    ASSERT_TRUE(m_context);
}

void StoreTest::TearDown()
{
    m_context = nullptr;
    if (m_store && !m_store->isDisposed())
        m_store->dispose();
    m_store = nullptr;
    SoftAssertCapture::TearDown();
}

Ref<HVManagedObjectContext> StoreTest::freshContext()
{
    return m_store->queueContextWithConcurrencyType(NSMainQueueConcurrencyType, NSSTR("fresh"));
}

Ref<NSManagedObject> StoreTest::insert(NSManagedObjectContext* context, NSEntityDescription* entity)
{
    return NSEntityDescription::insertNewObjectForEntityForName(entity->name(), context);
}

void StoreTest::save(NSManagedObjectContext* context)
{
    Ref<NSError> error;
    EXPECT_TRUE(context->save(&error)) << str(error);
}

Ref<NSManagedObject> StoreTest::sameObjectIn(NSManagedObjectContext* context, NSManagedObject* object)
{
    return context->existingObjectWithID(object->objectID(), nullptr);
}

} // namespace hvdatamodel_test
