// HVModelValueTransformers.h: the value transformers the model's
// transformable attributes name, registered under their class names. Each
// turns a value into NSData and back and may be used from any thread.
//
// - "HVURLValueTransformer": one URL as the UTF-8 bytes of its absolute
//   string; empty data reads back as nil.
// - "HVURLOrderedSetValueTransformer": an ordered set of URLs as a
//   MessagePack array of their absolute strings; reads back as a mutable
//   ordered set; empty data reads back as nil.
// - "MessagePackValueTransformer": a plain value (arrays, dictionaries,
//   strings, numbers) as MessagePack.
// - "HVMessagePackCoderValueTransformer": a coded object as the archive of
//   an HVMessagePackCoder.
#pragma once

#include <Foundation/NSValueTransformer.h>

class HVURLValueTransformer : public NSValueTransformer {
    OBJC_CLASS(HVURLValueTransformer, NSValueTransformer)
public:
    Class transformedValueClass() const override;
    bool allowsReverseTransformation() const override { return true; }
    Ref<NSObject> transformedValue(NSObject* value) const override;
    Ref<NSObject> reverseTransformedValue(NSObject* value) const override;
};

class HVURLOrderedSetValueTransformer : public NSValueTransformer {
    OBJC_CLASS(HVURLOrderedSetValueTransformer, NSValueTransformer)
public:
    Class transformedValueClass() const override;
    bool allowsReverseTransformation() const override { return true; }
    Ref<NSObject> transformedValue(NSObject* value) const override;
    Ref<NSObject> reverseTransformedValue(NSObject* value) const override;
};

class MessagePackValueTransformer : public NSValueTransformer {
    OBJC_CLASS(MessagePackValueTransformer, NSValueTransformer)
public:
    Class transformedValueClass() const override;
    bool allowsReverseTransformation() const override { return true; }
    Ref<NSObject> transformedValue(NSObject* value) const override;
    Ref<NSObject> reverseTransformedValue(NSObject* value) const override;
};

class HVMessagePackCoderValueTransformer : public NSValueTransformer {
    OBJC_CLASS(HVMessagePackCoderValueTransformer, NSValueTransformer)
public:
    Class transformedValueClass() const override;
    bool allowsReverseTransformation() const override { return true; }
    Ref<NSObject> transformedValue(NSObject* value) const override;
    Ref<NSObject> reverseTransformedValue(NSObject* value) const override;
};

// Registers the four under their names (once; later calls do nothing).
void HVRegisterModelValueTransformers();
