// NSCFType.h: Core Foundation objects where objects are expected.
//
// On the platform a colour, an image or a path is also an object (toll-free
// bridging): it sits in arrays, dictionaries and animation values. Here such
// a value is carried by an NSCFType, which keeps it alive and remembers its
// C++ type, so that the bridging cast back to that type is checked:
//
//   Ref<NSObject> value = CFBridgingObject(color);        // (__bridge id)color
//   CGColor* back = CFBridgingCast<CGColor>(value.get()); // (__bridge CGColorRef)value
//
// Any thread.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <ObjC/NSObject.h>

class NSCFType : public NSObject {
    OBJC_CLASS(NSCFType, NSObject)
public:
    // `typeTag` names the C++ type of `object` (see CFBridgingObject).
    NSCFType(Ref<CFType> object, const void* typeTag);

    CFType* cfObject() const { return m_object.get(); }
    const void* typeTag() const { return m_typeTag; }

    // Two carriers of the same Core Foundation object are equal.
    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    Ref<NSObject> copyWithZone() const override { return Ref<NSObject>(const_cast<NSCFType*>(this)); }

    // The tag of a Core Foundation type: one address per type.
    template<class T>
    static const void* tagOf()
    {
        static const char tag = 0;
        return &tag;
    }

private:
    Ref<CFType> m_object;
    const void* m_typeTag;
};

// (__bridge id)object: nil for null. Immutable objects (const T*, such as
// CGPathRef) bridge as their type.
template<class T>
Ref<NSObject> CFBridgingObject(const T* object)
{
    static_assert(std::is_base_of_v<CFType, T>, "only Core Foundation objects are bridged");
    if (!object)
        return nullptr;
    return make<NSCFType>(Ref<CFType>(const_cast<T*>(object)), NSCFType::tagOf<T>());
}

// (__bridge T)object: the Core Foundation object `object` carries when it is
// a T; null for nil, another object or another type.
template<class T>
T* CFBridgingCast(const NSObject* object)
{
    const auto* carrier = dyn_cast<NSCFType>(object);
    if (!carrier || carrier->typeTag() != NSCFType::tagOf<T>())
        return nullptr;
    return static_cast<T*>(carrier->cfObject());
}
