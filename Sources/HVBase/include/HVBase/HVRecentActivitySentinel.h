// HVRecentActivitySentinel.h: the last few significant user actions, kept
// in a file so that the report of a crash can tell what the user was doing.
// Recording from any thread; the file is written on the main queue.
#pragma once

#include <ObjC/NSObject.h>

class NSArray;
class NSDictionary;
class NSString;

class HVRecentActivitySentinel : public NSObject {
    OBJC_CLASS(HVRecentActivitySentinel, NSObject)
public:
    // Keeps a record of a significant event (others are ignored), at most
    // the last five.
    static void significantEventDidOccur(NSString* eventName, NSString* module, NSDictionary* extra);
    // "recent_activities.txt" in the caches directory.
    static Ref<NSString> recentActivitiesFilename();
    // The records of the file, which is then deleted; empty without a file.
    static Ref<NSArray> recentActivitiesFromDisk();
};
