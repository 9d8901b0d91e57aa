// NSCoder.h: the keyed coder interface and the NSCoding protocol.
//
// A class that can be archived adopts NSCoding: it writes itself with
// encodeWithCoder and is made again from a coder by its constructor
// Name(NSCoder*) (the initWithCoder: body), registered beside the class:
//
//   class HVAttachment : public NSObject, public NSCoding {
//       OBJC_CLASS(HVAttachment, NSObject, NSCoding)
//   public:
//       explicit HVAttachment(NSCoder* coder);
//       void encodeWithCoder(NSCoder* coder) const override;
//   };
//   // HVAttachment.cpp
//   OBJC_REGISTER_CLASS(HVAttachment)
//   OBJC_REGISTER_CODING(HVAttachment)
//
// A class whose initWithCoder: may answer nil or another object registers a
// function instead: OBJC_REGISTER_CODING_WITH(Name, &Name::objectWithCoder).
//
// A class whose objects may sit in a cycle registers a function that makes
// the object first, calls coder->setObjectBeingDecoded(object), and only then
// decodes the children that may refer back to it.
//
// Coders raise (ObjCException carrying an NSException) on damaged archives
// and on values of the wrong kind, as the platform's do.
#pragma once

// NSString.h includes this header (strings are codeable); NSString is
// complete by the end of it.
#include <ObjC/NSObject.h>
#include <ObjC/Runtime.h>

#include <cstdint>
#include <span>
#include <vector>

class NSString;

class NSCoder : public NSObject {
    OBJC_CLASS(NSCoder, NSObject)
public:
    // Keyed coders answer YES; every coder here is keyed.
    virtual bool allowsKeyedCoding() const { return true; }
    virtual bool requiresSecureCoding() const { return false; }

    // Encoding. Only an archiver implements these; the base raises
    // NSInvalidArgumentException.
    virtual void encodeObject(NSObject* object, NSString* key);
    virtual void encodeConditionalObject(NSObject* object, NSString* key);
    virtual void encodeBool(bool value, NSString* key);
    virtual void encodeInt(int value, NSString* key);
    virtual void encodeInt32(int32_t value, NSString* key);
    virtual void encodeInt64(int64_t value, NSString* key);
    virtual void encodeInteger(NSInteger value, NSString* key);
    virtual void encodeFloat(float value, NSString* key);
    virtual void encodeDouble(double value, NSString* key);
    virtual void encodeBytes(const uint8_t* bytes, NSUInteger length, NSString* key);

    // Decoding. Only an unarchiver implements these; the base raises
    // NSInvalidArgumentException. A missing key gives nil, zero or NO.
    virtual bool containsValueForKey(NSString* key) const;
    virtual Ref<NSObject> decodeObjectForKey(NSString* key);
    // The object when it is of the class (or a subclass); otherwise raises
    // NSInvalidUnarchiveOperationException (built on decodeObjectForKey).
    virtual Ref<NSObject> decodeObjectOfClass(Class cls, NSString* key);
    virtual bool decodeBoolForKey(NSString* key);
    virtual int decodeIntForKey(NSString* key);
    virtual int32_t decodeInt32ForKey(NSString* key);
    virtual int64_t decodeInt64ForKey(NSString* key);
    virtual NSInteger decodeIntegerForKey(NSString* key);
    virtual float decodeFloatForKey(NSString* key);
    virtual double decodeDoubleForKey(NSString* key);
    // The bytes stay owned by the coder until it goes; *returnedLength is set
    // when the call returns normally.
    virtual const uint8_t* decodeBytesForKey(NSString* key, NSUInteger* returnedLength);

    // The elements of a collection under one key. The keyed archiver keeps
    // one array of references; other coders write each element under
    // "<key>.<index>" from 0 on, and reading stops at the first index missing.
    virtual void encodeArrayOfObjects(std::span<NSObject* const> objects, NSString* key);
    virtual std::vector<Ref<NSObject>> decodeArrayOfObjectsForKey(NSString* key);

    // From a registered coding function: the object it is making, so that
    // references back to it (cycles) resolve to it. Coders that write trees
    // ignore it.
    virtual void setObjectBeingDecoded(NSObject*) { }
};

class NSCoding {
    OBJC_PROTOCOL(NSCoding)
public:
    virtual ~NSCoding() = default;
    virtual void encodeWithCoder(NSCoder* coder) const = 0;
    // The class an archive names for this object (classForCoder): the
    // object's own unless a class archives itself as another.
    virtual Class classForCoder() const;
};

// Classes that check the classes of what they decode.
class NSSecureCoding : public NSCoding {
    OBJC_PROTOCOL(NSSecureCoding, NSCoding)
public:
    virtual ~NSSecureCoding() = default;
};

// How an unarchiver makes an instance of a class from a coder.
using NSCodingInitializer = Ref<NSObject> (*)(NSCoder* coder);
// Registers the initializer of a class (once, from a static initialiser).
void objc_registerCodingInitializer(Class cls, NSCodingInitializer initializer);
// The class's own initializer, or nil when it has none (a superclass's is
// not used: it would make an instance of the wrong class).
NSCodingInitializer objc_codingInitializer(Class cls);

#define OBJC_REGISTER_CODING_WITH(Name, function)                                                    \
    [[maybe_unused]] static const bool objcCodingRegistration_##Name = [] {                          \
        objc_registerCodingInitializer(Name::classObject(), function);                               \
        return true;                                                                                 \
    }();
#define OBJC_REGISTER_CODING(Name) \
    OBJC_REGISTER_CODING_WITH(Name, [](NSCoder* coder) -> Ref<NSObject> { return make<Name>(coder); })

#include <Foundation/NSString.h>
