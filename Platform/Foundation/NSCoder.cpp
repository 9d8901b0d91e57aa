#include <Foundation/NSCoder.h>

#include <Foundation/NSException.h>
#include <ObjC/Lock.h>

#include <cassert>
#include <unordered_map>

OBJC_REGISTER_CLASS(NSCoder)

namespace {

[[noreturn]] void raiseUnimplemented(const NSCoder* coder, const char* selector)
{
    NSException::raise(NSInvalidArgumentException, "*** -[%s %s]: this coder does not implement it",
        class_getName(coder->getClass()), selector);
}

struct CodingInitializers {
    Lock lock;
    std::unordered_map<Class, NSCodingInitializer> byClass GUARDED_BY(lock);
};

CodingInitializers& codingInitializers()
{
    static auto* initializers = new CodingInitializers;
    return *initializers;
}

}

void NSCoder::encodeObject(NSObject*, NSString*) { raiseUnimplemented(this, "encodeObject:forKey:"); }
void NSCoder::encodeConditionalObject(NSObject*, NSString*) { raiseUnimplemented(this, "encodeConditionalObject:forKey:"); }
void NSCoder::encodeBool(bool, NSString*) { raiseUnimplemented(this, "encodeBool:forKey:"); }
void NSCoder::encodeInt(int, NSString*) { raiseUnimplemented(this, "encodeInt:forKey:"); }
void NSCoder::encodeInt32(int32_t, NSString*) { raiseUnimplemented(this, "encodeInt32:forKey:"); }
void NSCoder::encodeInt64(int64_t, NSString*) { raiseUnimplemented(this, "encodeInt64:forKey:"); }
void NSCoder::encodeInteger(NSInteger, NSString*) { raiseUnimplemented(this, "encodeInteger:forKey:"); }
void NSCoder::encodeFloat(float, NSString*) { raiseUnimplemented(this, "encodeFloat:forKey:"); }
void NSCoder::encodeDouble(double, NSString*) { raiseUnimplemented(this, "encodeDouble:forKey:"); }
void NSCoder::encodeBytes(const uint8_t*, NSUInteger, NSString*) { raiseUnimplemented(this, "encodeBytes:length:forKey:"); }

bool NSCoder::containsValueForKey(NSString*) const { raiseUnimplemented(this, "containsValueForKey:"); }
Ref<NSObject> NSCoder::decodeObjectForKey(NSString*) { raiseUnimplemented(this, "decodeObjectForKey:"); }
Ref<NSObject> NSCoder::decodeObjectOfClass(Class cls, NSString* key)
{
    Ref<NSObject> object = decodeObjectForKey(key);
    if (object && cls && !object->isKindOfClass(cls))
        NSException::raise(NSInvalidUnarchiveOperationException, "*** -[%s decodeObjectOfClass:forKey:]: value for key (%@) was of unexpected class (%s); allowed class is %s", class_getName(getClass()), key, class_getName(object->getClass()), class_getName(cls));
    return object;
}
bool NSCoder::decodeBoolForKey(NSString*) { raiseUnimplemented(this, "decodeBoolForKey:"); }
int NSCoder::decodeIntForKey(NSString*) { raiseUnimplemented(this, "decodeIntForKey:"); }
int32_t NSCoder::decodeInt32ForKey(NSString*) { raiseUnimplemented(this, "decodeInt32ForKey:"); }
int64_t NSCoder::decodeInt64ForKey(NSString*) { raiseUnimplemented(this, "decodeInt64ForKey:"); }
NSInteger NSCoder::decodeIntegerForKey(NSString*) { raiseUnimplemented(this, "decodeIntegerForKey:"); }
float NSCoder::decodeFloatForKey(NSString*) { raiseUnimplemented(this, "decodeFloatForKey:"); }
double NSCoder::decodeDoubleForKey(NSString*) { raiseUnimplemented(this, "decodeDoubleForKey:"); }
const uint8_t* NSCoder::decodeBytesForKey(NSString*, NSUInteger*) { raiseUnimplemented(this, "decodeBytesForKey:returnedLength:"); }

static Ref<NSString> elementKey(NSString* key, size_t index)
{
    return NSString::stringWithFormat("%@.%zu", key, index);
}

void NSCoder::encodeArrayOfObjects(std::span<NSObject* const> objects, NSString* key)
{
    for (size_t i = 0; i < objects.size(); ++i)
        encodeObject(objects[i], elementKey(key, i));
}

std::vector<Ref<NSObject>> NSCoder::decodeArrayOfObjectsForKey(NSString* key)
{
    std::vector<Ref<NSObject>> objects;
    for (;;) {
        Ref<NSString> elementName = elementKey(key, objects.size());
        if (!containsValueForKey(elementName))
            return objects;
        Ref<NSObject> element = decodeObjectForKey(elementName);
        if (!element)
            NSException::raise(NSInvalidUnarchiveOperationException, "*** -[%s decodeArrayOfObjectsForKey:]: nil element for key (%@)", class_getName(getClass()), elementName.get());
        objects.push_back(std::move(element));
    }
}

Class NSCoding::classForCoder() const
{
    const NSObject* object = dyn_cast<NSObject>(this);
    assert(object && "NSCoding is adopted by objects");
    return object->getClass();
}

void objc_registerCodingInitializer(Class cls, NSCodingInitializer initializer)
{
    auto& initializers = codingInitializers();
    Locker locker { initializers.lock };
    initializers.byClass[cls] = initializer;
}

NSCodingInitializer objc_codingInitializer(Class cls)
{
    auto& initializers = codingInitializers();
    Locker locker { initializers.lock };
    auto found = initializers.byClass.find(cls);
    return found == initializers.byClass.end() ? nullptr : found->second;
}
