#include <HVBase/HVRecentActivitySentinel.h>

#include <HVBase/HVDirectories.h>

#include <dispatch/queue.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDate.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSJSONSerialization.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSPropertyListSerialization.h>
#include <Foundation/NSSet.h>
#include <Foundation/NSString.h>
#include <ObjC/Lock.h>

#include <cmath>

OBJC_REGISTER_CLASS(HVRecentActivitySentinel)

namespace {

constexpr NSUInteger kMaxRecords = 5;

NSString* kEventName()
{
    static NSString* const string = NSString::constantString("eventName");
    return string;
}

NSString* kModule()
{
    static NSString* const string = NSString::constantString("module");
    return string;
}

NSString* kExtra()
{
    static NSString* const string = NSString::constantString("extra");
    return string;
}

NSString* kTime()
{
    static NSString* const string = NSString::constantString("time");
    return string;
}

NSString* kFilename()
{
    static NSString* const string = NSString::constantString("recent_activities.txt");
    return string;
}


NSSet* significantEvents()
{
    static NSSet* const events = [] {
        Ref<NSMutableArray> names = NSMutableArray::array();
        for (const char* name : { "composer_cancel", "composer_init", "composer_entry" })
            names->addObject(NSString::stringWithUTF8String(name).get());
        return NSSet::setWithArray(names.get()).leakRef();
    }();
    return events;
}

Lock& recordsLock()
{
    static Lock* const lock = new Lock;
    return *lock;
}

NSMutableArray* records() REQUIRES(recordsLock())
{
    static NSMutableArray* const list = NSMutableArray::array().leakRef();
    return list;
}

Ref<NSString> recordText(NSString* eventName, NSString* module, NSDictionary* extra)
{
    Ref<NSMutableDictionary> record = NSMutableDictionary::dictionary();
    record->setObject(eventName, kEventName());
    if (module)
        record->setObject(module, kModule());
    if (extra)
        record->setObject(extra, kExtra());
    double seconds = std::trunc(NSDate::date()->timeIntervalSince1970());
    record->setObject(NSNumber::numberWithLongLong(static_cast<long long>(seconds)).get(), kTime());
    Ref<NSData> json = NSJSONSerialization::dataWithJSONObject(record.get(), NSJSONWritingOptions(0), nullptr);
    return json ? NSString::stringWithData(json.get(), NSUTF8StringEncoding) : nullptr;
}

void writeRecords(NSArray* list)
{
    Ref<NSData> data = NSPropertyListSerialization::dataWithPropertyList(list, NSPropertyListXMLFormat_v1_0, 0, nullptr);
    if (!data)
        return;
    Ref<NSString> path = HVRecentActivitySentinel::recentActivitiesFilename();
    NSFileManager::defaultManager()->createDirectoryAtPath(HVCachesDirectoryPath(), true, nullptr, nullptr);
    data->writeToFile(path.get(), true);
}

} // namespace

void HVRecentActivitySentinel::significantEventDidOccur(NSString* eventName, NSString* module, NSDictionary* extra)
{
    if (!eventName || !significantEvents()->containsObject(eventName))
        return;
    Ref<NSString> text = recordText(eventName, module, extra);
    if (!text)
        return;
    Ref<NSArray> snapshot;
    {
        Locker locker { recordsLock() };
        NSMutableArray* list = records();
        list->addObject(text.get());
        if (list->count() > kMaxRecords)
            list->removeObjectAtIndex(0);
        snapshot = list->copy();
    }
    dispatch_async(dispatch_get_main_queue(), [snapshot] { writeRecords(snapshot.get()); });
}

Ref<NSString> HVRecentActivitySentinel::recentActivitiesFilename()
{
    return HVCachesDirectoryPath()->stringByAppendingPathComponent(kFilename());
}

Ref<NSArray> HVRecentActivitySentinel::recentActivitiesFromDisk()
{
    Ref<NSString> path = recentActivitiesFilename();
    NSFileManager* manager = NSFileManager::defaultManager();
    if (!manager->fileExistsAtPath(path.get()))
        return NSArray::array();
    Ref<NSData> data = NSData::dataWithContentsOfFile(path.get());
    manager->removeItemAtPath(path.get(), nullptr);
    Ref<NSObject> plist = data ? NSPropertyListSerialization::propertyListWithData(data.get(), NSPropertyListReadOptions(0), nullptr, nullptr) : nullptr;
    if (NSArray* array = dyn_cast<NSArray>(plist.get()))
        return Ref<NSArray>(array);
    return NSArray::array();
}
