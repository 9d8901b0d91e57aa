// RuntimeInternal.h: hooks between the root class and the runtime's side
// tables. Private to the runtime.
#pragma once

#include <ObjC/NSObject.h>

// Each removes the object's entries from its table; called while the object
// is destroyed, only when the object's flag for that table is set.
void objc_removeAssociatedObjectsOnDestruction(const NSObject* object);
void objc_removeSyncLockOnDestruction(const NSObject* object);
void objc_removeObservationInfoOnDestruction(const NSObject* object);

// Notes a change of the selector's entries (a `dealloc` hook switches
// destruction to sends).
void objc_noteMethodChange(SEL selector);
// Raises NSInvalidArgumentException for a selector the receiver lacks.
[[noreturn]] void objc_raiseUnrecognizedSelector(const NSObject* receiver, SEL selector);
// Destroys the object through its class's `dealloc` entry (directly when
// that entry still calls `rootDealloc`, the root's).
void objc_sendDealloc(NSObject* object, SEL dealloc, ObjCSendFunction rootDealloc);
