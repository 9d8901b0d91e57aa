// RuntimeInternal.h: hooks between the root class and the runtime's side
// tables. Private to the runtime.
#pragma once

class NSObject;

// Each removes the object's entries from its table; called while the object
// is destroyed, only when the object's flag for that table is set.
void objc_removeAssociatedObjectsOnDestruction(const NSObject* object);
void objc_removeSyncLockOnDestruction(const NSObject* object);
void objc_removeObservationInfoOnDestruction(const NSObject* object);
