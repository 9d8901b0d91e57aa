// NSValueTransformer.h: named conversions of values, one way or both.
//
// Subclasses override transformedValue (and reverseTransformedValue when
// allowsReverseTransformation answers YES). Transformers are found by name:
// one registered with setValueTransformer, or else a new instance of the
// registered class of that name when it is a value transformer. The table
// is safe to use from any thread; a transformer must be too.
#pragma once

#include <Foundation/NSString.h>

class NSArray;

// The keyed-archive transformer: transformedValue unarchives NSData into an
// object, reverseTransformedValue archives an object into NSData.
extern NSString* const NSKeyedUnarchiveFromDataTransformerName;
extern NSString* const NSNegateBooleanTransformerName;
extern NSString* const NSIsNilTransformerName;
extern NSString* const NSIsNotNilTransformerName;

class NSValueTransformer : public NSObject {
    OBJC_CLASS(NSValueTransformer, NSObject)
public:
    NSValueTransformer() = default;
    ~NSValueTransformer() override;

    // Registers (or, with nil, removes) the transformer under the name.
    static void setValueTransformer(NSValueTransformer* transformer, NSString* name);
    // The registered transformer of that name; else, when a class of that
    // name is a value transformer, a new instance of it, registered under
    // the name; else nil.
    static Ref<NSValueTransformer> valueTransformerForName(NSString* name);
    static Ref<NSArray> valueTransformerNames();

    // The class of the values transformedValue answers (class methods on
    // the platform); NSObject by default.
    virtual Class transformedValueClass() const;
    // NO by default.
    virtual bool allowsReverseTransformation() const { return false; }
    // The value itself by default.
    virtual Ref<NSObject> transformedValue(NSObject* value) const;
    // Raises NSInvalidArgumentException unless the transformer allows the
    // reverse transformation; otherwise the value itself by default.
    virtual Ref<NSObject> reverseTransformedValue(NSObject* value) const;
};
