// HVNumberFormatter.h: numbers to and from text in a number style, with
// one shared formatter in the current locale. Any thread; calls are
// serialised.
#pragma once

#include <Foundation/NSNumberFormatter.h>
#include <ObjC/NSObject.h>

class NSNumber;
class NSString;

class HVNumberFormatter : public NSObject {
    OBJC_CLASS(HVNumberFormatter, NSObject)
public:
    static Ref<NSString> stringFromNumber(NSNumber* number, NSNumberFormatterStyle style);
    // nil when the text does not parse in the style.
    static Ref<NSNumber> numberFromString(NSString* string, NSNumberFormatterStyle style);
};
