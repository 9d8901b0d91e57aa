// NSSortDescriptor.h: one sort criterion: a key path, a direction and a
// comparison (a selector or a comparator). Immutable; may be shared between
// threads.
#pragma once

#include <Foundation/NSEnumerator.h>

class NSSortDescriptor : public NSObject, public NSCopying {
    OBJC_CLASS(NSSortDescriptor, NSObject, NSCopying)
public:
    // A nil key compares the objects themselves. The selector defaults to
    // "compare:".
    NSSortDescriptor(NSString* key, bool ascending, SEL selector = SEL());
    NSSortDescriptor(NSString* key, bool ascending, NSComparator comparator);
    ~NSSortDescriptor() override;

    static Ref<NSSortDescriptor> sortDescriptorWithKey(NSString* key, bool ascending);
    static Ref<NSSortDescriptor> sortDescriptorWithKey(NSString* key, bool ascending, SEL selector);
    static Ref<NSSortDescriptor> sortDescriptorWithKey(NSString* key, bool ascending, NSComparator comparator);

    NSString* key() const { return m_key; }
    bool ascending() const { return m_ascending; }
    SEL selector() const { return m_selector; }
    const NSComparator& comparator() const { return m_comparator; }

    // Compares the values at the key path of both objects, reversed when
    // descending. A nil value orders before any other value.
    NSComparisonResult compareObject(NSObject* object1, NSObject* object2) const;
    Ref<NSSortDescriptor> reversedSortDescriptor() const;

    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    // "(key, ascending, compare:)"
    Ref<NSString> description() const override;
    Ref<NSObject> copyWithZone() const override { return Ref<NSObject>(const_cast<NSSortDescriptor*>(this)); }

private:
    Ref<NSString> m_key;
    bool m_ascending;
    SEL m_selector;
    NSComparator m_comparator; // empty when the selector compares
};

// Compares two objects with a comparison selector: "compare:" of NSString,
// NSNumber and NSDate and the string comparisons of NSString directly; any other selector
// is sent through the method table and must return an NSNumber holding the
// NSComparisonResult. A nil object orders before any other.
NSComparisonResult NSCompareObjectsWithSelector(NSObject* object1, NSObject* object2, SEL selector);
