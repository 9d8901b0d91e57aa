// NSPropertyListSerialization.h: property lists (strings, numbers, data,
// dates, arrays and dictionaries with string keys) to and from bytes.
//
// Reading accepts the XML form, the binary form and the old text form
// (braces and parentheses; a strings file, "key" = "value"; lines without
// braces, reads as a dictionary). Writing produces the XML or the binary
// form.
#pragma once

#include <Foundation/NSString.h>

class NSData;
class NSError;

enum NSPropertyListFormat : NSUInteger {
    NSPropertyListOpenStepFormat = 1,
    NSPropertyListXMLFormat_v1_0 = 100,
    NSPropertyListBinaryFormat_v1_0 = 200,
};

enum NSPropertyListMutabilityOptions : NSUInteger {
    NSPropertyListImmutable = 0,
    NSPropertyListMutableContainers = 1,
    NSPropertyListMutableContainersAndLeaves = 2,
};
using NSPropertyListReadOptions = NSPropertyListMutabilityOptions;
using NSPropertyListWriteOptions = NSUInteger;

class NSPropertyListSerialization : public NSObject {
    OBJC_CLASS(NSPropertyListSerialization, NSObject)
public:
    // Nil and NSCocoaErrorDomain NSPropertyListWriteStreamError when the
    // object is not a property list or the format cannot be written.
    static Ref<NSData> dataWithPropertyList(NSObject* plist, NSPropertyListFormat format, NSPropertyListWriteOptions options, Ref<NSError>* error);
    // Nil and NSPropertyListReadCorruptError for malformed data; `format`
    // (may be null) receives the form that was read.
    static Ref<NSObject> propertyListWithData(NSData* data, NSPropertyListReadOptions options, NSPropertyListFormat* format, Ref<NSError>* error);
    // propertyList:isValidForFormat:
    static bool propertyListIsValidForFormat(NSObject* plist, NSPropertyListFormat format);
};
