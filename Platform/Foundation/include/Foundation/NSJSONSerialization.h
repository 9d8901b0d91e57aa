// NSJSONSerialization.h: JSON text to objects and back.
//
// Reading is strict RFC 8259 UTF-8 (a leading byte order mark is skipped):
// objects become NSDictionary (in document order; a repeated key keeps its
// last value), arrays NSArray, strings NSString, null NSNull, true/false
// bool NSNumbers, integers that fit long long NSNumbers of that kind (larger
// ones up to 2^64-1 unsigned long long, beyond that double), other numbers
// double. Malformed input of any kind gives nil and an NSError in
// NSCocoaErrorDomain with code 3840 and an NSDebugDescription; the reader
// never reads past the data and bounds its nesting depth.
//
// Writing takes an NSArray or NSDictionary top level holding NSString,
// NSNumber (finite), NSNull, NSArray and NSDictionary with string keys. The
// compact form has no spaces and escapes "/" as "\/"; dictionaries keep
// their order; bool numbers write true/false and doubles their shortest text
// that reads back the same. Anything else gives nil and an NSError.
//
// Thread-safe: no shared state.
#pragma once

#include <ObjC/NSObject.h>

class NSData;
class NSError;

enum NSJSONReadingOptions : NSUInteger {
    NSJSONReadingMutableContainers = 1u << 0,
    NSJSONReadingMutableLeaves = 1u << 1,
    NSJSONReadingAllowFragments = 1u << 2,
};
inline NSJSONReadingOptions operator|(NSJSONReadingOptions a, NSJSONReadingOptions b)
{
    return static_cast<NSJSONReadingOptions>(static_cast<NSUInteger>(a) | static_cast<NSUInteger>(b));
}

enum NSJSONWritingOptions : NSUInteger {
    NSJSONWritingPrettyPrinted = 1u << 0,
};

class NSJSONSerialization : public NSObject {
    OBJC_CLASS(NSJSONSerialization, NSObject)
public:
    // Nil data raises NSInvalidArgumentException. `error` may be null; it is
    // cleared on success.
    static Ref<NSObject> JSONObjectWithData(const NSData* data, NSJSONReadingOptions options, Ref<NSError>* error);
    static Ref<NSData> dataWithJSONObject(const NSObject* object, NSJSONWritingOptions options, Ref<NSError>* error);
    static bool isValidJSONObject(const NSObject* object);

    // Deepest nesting of arrays and objects read or written.
    static constexpr NSUInteger kMaximumDepth = 512;

    NSJSONSerialization() = default;
};
