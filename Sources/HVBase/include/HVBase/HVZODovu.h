// HVZODovu.h: whether the process runs in the performance lab, and the
// demo-app switch. Any thread.
#pragma once

#include <Foundation/NSDictionary.h>

class HVZODovu : public NSObject {
    OBJC_CLASS(HVZODovu, NSObject)
public:
    // YES when a launch argument is exactly "perfLab"; worked out once.
    static bool inZODovu();
    // Whether the arguments contain "perfLab" (the rule inZODovu applies).
    static bool argumentsRequestZODovu(NSArray* arguments);
    // The analytics code hands each event here in the lab; nothing is done.
    static void dumpEvent(NSDictionary* event) { }
};

class HVDemoApp : public NSObject {
    OBJC_CLASS(HVDemoApp, NSObject)
public:
    static bool enabled() { return false; }
};
