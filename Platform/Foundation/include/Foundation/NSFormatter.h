// NSFormatter.h: the abstract base of the formatters, which turn objects
// into text and text back into objects.
#pragma once

#include <Foundation/NSString.h>

class NSFormatter : public NSObject {
    OBJC_CLASS(NSFormatter, NSObject)
public:
    ~NSFormatter() override;

    // The text of the object; nil for objects of a kind the formatter does
    // not handle. The base class raises NSInvalidArgumentException: each
    // formatter defines it.
    virtual Ref<NSString> stringForObjectValue(NSObject* object) const;
    // getObjectValue:forString:errorDescription: — the object for the text,
    // or false with a description of the failure. The base class raises
    // NSInvalidArgumentException.
    virtual bool getObjectValue(Ref<NSObject>* object, NSString* string, Ref<NSString>* errorDescription) const;
};
