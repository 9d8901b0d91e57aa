// NSKeyValueObserving.h: options and change dictionary keys of key-value
// observing. The methods are NSObject's:
//
//   object->addObserver(observer, NSSTR("feed.title"), NSKeyValueObservingOptionNew | NSKeyValueObservingOptionOld, &kContext);
//   ...
//   void Observer::observeValueForKeyPath(NSString* keyPath, NSObject* object, NSDictionary* change, void* context)
//   {
//       if (context != &kContext)
//           return super::observeValueForKeyPath(keyPath, object, change, context);
//       change->objectForKey(NSKeyValueChangeNewKey) ...
//   }
//   object->removeObserver(observer, NSSTR("feed.title"), &kContext);
//
// Notifications are sent synchronously, on the thread that changed the
// value, with no runtime lock held. Observers are not retained: an observer
// removes itself before it goes (one already being destroyed is skipped). An
// observed object that is destroyed with observers still registered drops
// them. A dotted key path follows the objects along it: observing "a.b"
// fires when a's b changes and when a is replaced (the observation then
// moves to the new a). Intermediate objects of a path are retained while
// they are part of an observation.
//
// Registration, removal and change notifications may come from any thread;
// will/did pairs nest per thread.
#pragma once

#include <ObjC/NSObject.h>

enum NSKeyValueObservingOptions : NSUInteger {
    NSKeyValueObservingOptionNew = 0x01,
    NSKeyValueObservingOptionOld = 0x02,
    NSKeyValueObservingOptionInitial = 0x04,
    NSKeyValueObservingOptionPrior = 0x08,
};
inline NSKeyValueObservingOptions operator|(NSKeyValueObservingOptions a, NSKeyValueObservingOptions b)
{
    return static_cast<NSKeyValueObservingOptions>(static_cast<NSUInteger>(a) | static_cast<NSUInteger>(b));
}

enum NSKeyValueChange : NSUInteger {
    NSKeyValueChangeSetting = 1,
    NSKeyValueChangeInsertion = 2,
    NSKeyValueChangeRemoval = 3,
    NSKeyValueChangeReplacement = 4,
};

// Keys of the change dictionary. Kind is an NSNumber of NSKeyValueChange;
// new and old values are NSNull where the value is nil; the prior
// notification (NSKeyValueObservingOptionPrior) carries IsPrior = YES.
extern NSString* const NSKeyValueChangeKindKey;
extern NSString* const NSKeyValueChangeNewKey;
extern NSString* const NSKeyValueChangeOldKey;
extern NSString* const NSKeyValueChangeIndexesKey;
extern NSString* const NSKeyValueChangeNotificationIsPriorKey;
