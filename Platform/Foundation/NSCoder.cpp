#include <Foundation/NSCoder.h>

#include <Foundation/NSException.h>

#include <mutex>
#include <unordered_map>

OBJC_REGISTER_CLASS(NSCoder, NSObject)

namespace {

[[noreturn]] void raiseUnimplemented(const NSCoder* coder, const char* selector)
{
    NSException::raise(NSInvalidArgumentException, "*** -[%s %s]: this coder does not implement it",
        class_getName(coder->getClass()), selector);
}

struct CodingInitializers {
    std::mutex lock;
    std::unordered_map<Class, NSCodingInitializer> byClass;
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
Ref<NSObject> NSCoder::decodeObjectOfClass(Class, NSString*) { raiseUnimplemented(this, "decodeObjectOfClass:forKey:"); }
bool NSCoder::decodeBoolForKey(NSString*) { raiseUnimplemented(this, "decodeBoolForKey:"); }
int NSCoder::decodeIntForKey(NSString*) { raiseUnimplemented(this, "decodeIntForKey:"); }
int32_t NSCoder::decodeInt32ForKey(NSString*) { raiseUnimplemented(this, "decodeInt32ForKey:"); }
int64_t NSCoder::decodeInt64ForKey(NSString*) { raiseUnimplemented(this, "decodeInt64ForKey:"); }
NSInteger NSCoder::decodeIntegerForKey(NSString*) { raiseUnimplemented(this, "decodeIntegerForKey:"); }
float NSCoder::decodeFloatForKey(NSString*) { raiseUnimplemented(this, "decodeFloatForKey:"); }
double NSCoder::decodeDoubleForKey(NSString*) { raiseUnimplemented(this, "decodeDoubleForKey:"); }
const uint8_t* NSCoder::decodeBytesForKey(NSString*, NSUInteger*) { raiseUnimplemented(this, "decodeBytesForKey:returnedLength:"); }

void objc_registerCodingInitializer(Class cls, NSCodingInitializer initializer)
{
    auto& initializers = codingInitializers();
    std::lock_guard guard(initializers.lock);
    initializers.byClass[cls] = initializer;
}

NSCodingInitializer objc_codingInitializer(Class cls)
{
    auto& initializers = codingInitializers();
    std::lock_guard guard(initializers.lock);
    auto found = initializers.byClass.find(cls);
    return found == initializers.byClass.end() ? nullptr : found->second;
}
