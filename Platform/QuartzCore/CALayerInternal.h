// CALayerInternal.h: what the layer classes share. Private to QuartzCore.
#pragma once

#include <CoreGraphics/CGContext.h>
#include <Foundation/NSCFType.h>
#include <Foundation/NSKeyValueCoding.h>
#include <ObjC/Ref.h>

class NSMutableDictionary;
class NSObject;
class NSString;

// A key-value coding entry of a layer class's property: the value boxed
// (numbers, NSValues, objects) or, for colours and paths, bridged.
#define CA_KVC_ENTRY_GETTER(Class, name, getter, setter, Type)                                                         \
    ObjCPropertyEntry                                                                                                  \
    {                                                                                                                  \
        #name, [](const NSObject* self) -> Ref<NSObject> { return objc_box(cast<Class>(self)->getter()); },            \
            [](NSObject* self, NSObject* value) { cast<Class>(self)->setter(objc_unbox<Type>(value, self, #name)); }   \
    }
#define CA_KVC_ENTRY(Class, name, setter, Type) CA_KVC_ENTRY_GETTER(Class, name, name, setter, Type)
#define CA_KVC_BRIDGED_ENTRY(Class, name, setter, Type)                                                                  \
    ObjCPropertyEntry                                                                                                    \
    {                                                                                                                    \
        #name, [](const NSObject* self) -> Ref<NSObject> { return CFBridgingObject(cast<Class>(self)->name()); },        \
            [](NSObject* self, NSObject* value) { cast<Class>(self)->setter(CFBridgingCast<Type>(value)); }              \
    }

// Whether a key is the given name (false for nil).
bool CAKeyIs(NSString* key, const char* name);

// Opaque black, the default of shadow and fill colours.
CGColorRef CAOpaqueBlackColor();
// The rectangle, rounded by `radius` when it is positive, as the current path.
void CAAddRoundedRect(CGContextRef context, CGRect rect, CGFloat radius);
// The value of a key without a property; null when not stored.
NSObject* CAStoredAttribute(const Ref<NSMutableDictionary>& attributes, NSString* key);
// Stores or (for nil) removes a value of a key without a property.
void CAStoreAttribute(Ref<NSMutableDictionary>& attributes, NSObject* value, NSString* key);
