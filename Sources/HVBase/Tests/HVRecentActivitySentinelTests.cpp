#include <HVBase/HVRecentActivitySentinel.h>

#include <HVBase/HVDirectories.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSJSONSerialization.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <Testing/RunLoopPump.h>
#include <Testing/Strings.h>

#include <gtest/gtest.h>

#include <string>

using namespace Testing;

namespace {

bool fileExists()
{
    return NSFileManager::defaultManager()->fileExistsAtPath(HVRecentActivitySentinel::recentActivitiesFilename().get());
}

} // namespace

TEST(HVRecentActivitySentinel, KeepsTheLastFiveSignificantEventsInTheFile)
{
    EXPECT_TRUE(HVRecentActivitySentinel::recentActivitiesFilename()->isEqualToString(
        HVCachesDirectoryPath()->stringByAppendingPathComponent(ns("recent_activities.txt")).get()));
    HVRecentActivitySentinel::recentActivitiesFromDisk();
    ASSERT_FALSE(fileExists());

    // Other names are ignored.
    HVRecentActivitySentinel::significantEventDidOccur(ns("feed_scroll"), ns("feed"), nullptr);
    pumpMainRunLoop(0.05);
    EXPECT_FALSE(fileExists());

    HVRecentActivitySentinel::significantEventDidOccur(ns("composer_cancel"), ns("first"), nullptr);
    Ref<NSMutableDictionary> extra = NSMutableDictionary::dictionary();
    extra->setObject(ns("v"), ns("k"));
    for (int i = 0; i < 5; ++i)
        HVRecentActivitySentinel::significantEventDidOccur(ns("composer_init"), ns("composer"), i == 4 ? extra.get() : nullptr);
    ASSERT_TRUE(pumpMainRunLoopUntil([] { return fileExists(); }));
    ASSERT_TRUE(Testing::pumpMainRunLoopUntilDueWorkRan()) << "the later writes";

    Ref<NSArray> records = HVRecentActivitySentinel::recentActivitiesFromDisk();
    ASSERT_EQ(records->count(), 5u);
    for (NSUInteger i = 0; i < records->count(); ++i) {
        NSString* text = dyn_cast<NSString>(records->objectAtIndex(i));
        ASSERT_TRUE(text);
        Ref<NSData> data = NSData::dataWithBytes(text->UTF8String(), text->lengthOfBytesUsingEncoding(NSUTF8StringEncoding));
        Ref<NSObject> object = NSJSONSerialization::JSONObjectWithData(data.get(), NSJSONReadingOptions(0), nullptr);
        NSDictionary* record = dyn_cast<NSDictionary>(object.get());
        ASSERT_TRUE(record) << text->utf8();
        EXPECT_EQ(dyn_cast<NSString>(record->objectForKey(ns("eventName").get()))->utf8(), "composer_init");
        EXPECT_EQ(dyn_cast<NSString>(record->objectForKey(ns("module").get()))->utf8(), "composer");
        EXPECT_TRUE(dyn_cast<NSNumber>(record->objectForKey(ns("time").get())));
        EXPECT_EQ(record->objectForKey(ns("extra").get()) != nullptr, i == 4) << text->utf8();
    }

    // Read once: the file is gone.
    EXPECT_FALSE(fileExists());
    EXPECT_EQ(HVRecentActivitySentinel::recentActivitiesFromDisk()->count(), 0u);
}
