// NSCountedSet.h: a mutable set that counts how often each distinct object
// was added. Not thread-safe.
#pragma once

#include <Foundation/NSSet.h>

class NSCountedSet : public NSMutableSet {
    OBJC_CLASS(NSCountedSet, NSMutableSet)
public:
    NSCountedSet() = default;
    ~NSCountedSet() override;

    static Ref<NSCountedSet> set();
    static Ref<NSCountedSet> setWithArray(const NSArray* array);

    // 0 for an object that is not a member.
    NSUInteger countForObject(const NSObject* object) const;
    // Adds one to the object's count (the first equal object added stays the
    // member).
    void addObject(NSObject* object) override;
    // Takes one from the object's count; the object leaves at zero.
    void removeObject(const NSObject* object) override;

    // "<NSCountedSet: 0x...> (a [2], b [1])"
    Ref<NSString> description() const override;
    bool isEqual(const NSObject* other) const override;
    Ref<NSObject> copyWithZone() const override;
    Ref<NSObject> mutableCopyWithZone() const override;
};
