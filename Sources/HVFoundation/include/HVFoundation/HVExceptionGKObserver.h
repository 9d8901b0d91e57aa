// HVExceptionGKObserver.h: lets a gatekeeper switch the base library's
// non-fatal assertions on and off.
//
// It observes the gatekeeper's value for "mobile_ios_log_assert_in_production"
// (including its value at creation) and sets HVAssertionsEnabled to the
// value's boolean on every change; no value turns them off. It is the
// switch's only writer. An application that wants its assertions governed by
// the gatekeeper keeps one for as long as the session lives; it stops
// observing when it goes.
#pragma once

#include <ObjC/NSObject.h>

class HVExceptionGKObserver : public NSObject {
    OBJC_CLASS(HVExceptionGKObserver, NSObject)
public:
    // initWithExceptionHandler:andGatekeeper: the handler is kept, not used.
    HVExceptionGKObserver(NSObject* exceptionHandler, NSObject* gatekeeper);
    ~HVExceptionGKObserver() override;

    void observeValueForKeyPath(NSString* keyPath, NSObject* object, NSDictionary* change, void* context) override;

private:
    Ref<NSObject> m_exceptionHandler;
    Ref<NSObject> m_gatekeeper;
};
