// ValueCoding.h: attribute values as stores keep them, and the model's
// validation rules applied to objects.
#pragma once

#include <Foundation/NSString.h>

class NSAttributeDescription;
class NSData;
class NSError;
class NSManagedObject;

namespace coredata {

// A transformable attribute's value as stored: the named transformer's
// transformedValue, or a keyed archive without a name. Nil for nil, and
// for a value the transformer does not turn into data.
Ref<NSData> storedDataOfValue(NSAttributeDescription* attribute, NSObject* value);
// The value back from stored data; nil when it cannot be read.
Ref<NSObject> valueOfStoredData(NSAttributeDescription* attribute, NSData* data);
// Whether a value fits the attribute's type (nil always does).
bool valueFitsAttribute(NSAttributeDescription* attribute, NSObject* value);

// The model's rules for an inserted or updated object, and for a deleted
// one (deny rules).
bool validateObject(NSManagedObject* object, Ref<NSError>* error);
bool validateDeletion(NSManagedObject* object, Ref<NSError>* error);

} // namespace coredata
