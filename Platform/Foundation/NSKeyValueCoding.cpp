// NSKeyValueCoding.cpp: valueForKey: and friends over the declared
// properties of a class.
#include <Foundation/NSKeyValueCoding.h>

#include <Foundation/NSException.h>
#include <Foundation/NSString.h>

namespace objc_detail {

void raiseNilValueForKey(const NSObject* object, const char* key)
{
    NSException::raise(NSInvalidArgumentException, "[<%s %p> setNilValueForKey]: could not set nil as the value for the key %s.",
        class_getName(object->getClass()), static_cast<const void*>(object), key);
}

void raiseWrongValueForKey(const NSObject* object, const char* key)
{
    NSException::raise(NSInvalidArgumentException, "[<%s %p> setValue:forKey:]: value of the wrong kind for the key %s.",
        class_getName(object->getClass()), static_cast<const void*>(object), key);
}

bool notifyWillChange(NSObject* object, const char* key)
{
    if (!object->hasSideTableFlag(NSObject::HasObservationInfo))
        return false;
    object->willChangeValueForKey(NSString::stringWithUTF8String(key));
    return true;
}

void notifyDidChange(NSObject* object, const char* key)
{
    object->didChangeValueForKey(NSString::stringWithUTF8String(key));
}

}

Ref<NSObject> NSObject::valueForKey(NSString* key) const
{
    if (!key)
        NSException::raise(NSInvalidArgumentException, "[<%s %p> valueForKey:]: attempt to retrieve a value for a nil key",
            class_getName(getClass()), static_cast<const void*>(this));
    if (const ObjCPropertyEntry* property = getClass()->propertyNamed(key->UTF8String()))
        return property->get(this);
    return valueForUndefinedKey(key);
}

void NSObject::setValueForKey(NSObject* value, NSString* key)
{
    if (!key)
        NSException::raise(NSInvalidArgumentException, "[<%s %p> setValue:forKey:]: attempt to set a value for a nil key",
            class_getName(getClass()), static_cast<const void*>(this));
    const ObjCPropertyEntry* property = getClass()->propertyNamed(key->UTF8String());
    if (property && property->set) {
        property->set(this, value);
        return;
    }
    setValueForUndefinedKey(value, key);
}

Ref<NSObject> NSObject::valueForUndefinedKey(NSString* key) const
{
    NSException::raise(NSUndefinedKeyException, "[<%s %p> valueForUndefinedKey:]: this class is not key value coding-compliant for the key %@.",
        class_getName(getClass()), static_cast<const void*>(this), key);
}

void NSObject::setValueForUndefinedKey(NSObject*, NSString* key)
{
    NSException::raise(NSUndefinedKeyException, "[<%s %p> setValue:forUndefinedKey:]: this class is not key value coding-compliant for the key %@.",
        class_getName(getClass()), static_cast<const void*>(this), key);
}

Ref<NSObject> NSObject::valueForKeyPath(NSString* keyPath) const
{
    if (!keyPath)
        return valueForKey(keyPath);
    NSRange dot = keyPath->rangeOfString(NSSTR("."));
    if (dot.location == NSNotFound)
        return valueForKey(keyPath);
    Ref<NSObject> first = valueForKey(keyPath->substringToIndex(dot.location));
    if (!first)
        return nullptr;
    return first->valueForKeyPath(keyPath->substringFromIndex(dot.location + 1));
}

void NSObject::setValueForKeyPath(NSObject* value, NSString* keyPath)
{
    if (!keyPath) {
        setValueForKey(value, keyPath);
        return;
    }
    NSRange dot = keyPath->rangeOfString(NSSTR("."), NSBackwardsSearch);
    if (dot.location == NSNotFound) {
        setValueForKey(value, keyPath);
        return;
    }
    Ref<NSObject> owner = valueForKeyPath(keyPath->substringToIndex(dot.location));
    if (owner)
        owner->setValueForKey(value, keyPath->substringFromIndex(dot.location + 1));
}
