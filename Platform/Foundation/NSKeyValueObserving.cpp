// NSKeyValueObserving.cpp: placeholder until observation lands.
#include <ObjC/NSObject.h>

#include "../ObjC/RuntimeInternal.h"

void NSObject::addObserver(NSObject*, NSString*, NSUInteger, void*) { }
void NSObject::removeObserver(NSObject*, NSString*, void*) { }
void NSObject::removeObserver(NSObject*, NSString*) { }
void NSObject::willChangeValueForKey(NSString*) { }
void NSObject::didChangeValueForKey(NSString*) { }
void NSObject::observeValueForKeyPath(NSString*, NSObject*, NSDictionary*, void*) { }
void objc_removeObservationInfoOnDestruction(const NSObject*) { }
