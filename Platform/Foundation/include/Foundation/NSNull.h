// NSNull.h: the singleton that stands for nil inside collections.
#pragma once

#include <Foundation/NSCoder.h>
#include <ObjC/NSObject.h>

// The shared NSNull.
class NSNull : public NSObject, public NSSecureCoding, public NSCopying {
    OBJC_CLASS(NSNull, NSObject, NSCopying, NSSecureCoding)
public:
    // NSCoding: no keys; decodes as the shared NSNull.
    void encodeWithCoder(NSCoder* coder) const override;
    static NSNull* null();
    Ref<NSString> description() const override;
    // Every NSNull stands for the same nothing, however it was made.
    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    Ref<NSObject> copyWithZone() const override { return Ref<NSObject>(const_cast<NSNull*>(this)); }
    NSNull() = default;
};
