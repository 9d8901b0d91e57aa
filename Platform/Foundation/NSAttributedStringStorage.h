// NSAttributedStringStorage.h: the concrete classes of the attributed-string
// cluster and the runs they keep.
#pragma once

#include <Foundation/NSMutableAttributedString.h>

#include <vector>

// The shared empty attribute dictionary (immutable).
NSDictionary* emptyAttributes();

// The attributes at `index` (below the length) read through the primitive,
// for walks over runs: nil counts as no attributes, and an effective range
// that misses the index as the index alone, so every walk moves forward.
Ref<NSDictionary> attributesAtIndexForWalk(const NSAttributedString* string, NSUInteger index, NSRange* effectiveRange);

struct AttributeRun {
    Ref<NSDictionary> attributes;
    NSRange range;
};
// The attribute runs over `range` (within the string) as the primitive
// reports them, clipped to the range.
std::vector<AttributeRun> attributeRunsInRange(const NSAttributedString* string, NSRange range);

// A text and its attribute runs. The runs are contiguous, cover the text and
// hold immutable, non-nil dictionaries; no two neighbours are equal. An empty
// text has no runs.
class AttributedStringStorage {
public:
    AttributedStringStorage(NSString* string, NSDictionary* attributes);
    // The text and attributes of `source` over `range` (which must lie
    // within it), read through its primitives.
    AttributedStringStorage(const NSAttributedString* source, NSRange range);

    NSString* string() const { return m_string.get(); }
    NSUInteger length() const;
    // An index not below length() raises NSRangeException naming the class.
    NSDictionary* attributesAtIndex(NSUInteger index, NSRange* effectiveRange, const char* className) const;

    // `range` must lie within the text; see the primitives of
    // NSMutableAttributedString for the attributes the new characters take.
    void replaceCharacters(NSRange range, NSString* string);
    void setAttributes(NSDictionary* attributes, NSRange range);

private:
    struct Run {
        NSUInteger length;
        Ref<NSDictionary> attributes;
    };

    // `index` must be below length().
    NSDictionary* runAtIndex(NSUInteger index, NSRange* effectiveRange) const;
    // Makes a run start at `location` (at most the length) and answers its
    // index (the number of runs for the end of the text).
    size_t splitAt(NSUInteger location);
    void replaceRuns(NSRange range, NSUInteger newLength, NSDictionary* attributes);
    void coalesce();

    Ref<NSString> m_string;
    std::vector<Run> m_runs;
};

class NSConcreteAttributedString final : public NSAttributedString {
    OBJC_CLASS(NSConcreteAttributedString, NSAttributedString)
public:
    explicit NSConcreteAttributedString(AttributedStringStorage storage)
        : m_storage(std::move(storage))
    {
    }
    ~NSConcreteAttributedString() override;

    using NSAttributedString::attributesAtIndex;
    Ref<NSString> string() const override;
    Ref<NSDictionary> attributesAtIndex(NSUInteger index, NSRange* effectiveRange) const override;
    NSUInteger length() const override { return m_storage.length(); }
    // Sent through the method table, so that a replaced copyWithZone: takes
    // effect as it does on the platform.
    Ref<NSObject> copyWithZone() const override;

private:
    // The class's own copyWithZone:: the receiver itself.
    Ref<NSObject> copyImplementation() const;

    AttributedStringStorage m_storage;
};

class NSConcreteMutableAttributedString final : public NSMutableAttributedString {
    OBJC_CLASS(NSConcreteMutableAttributedString, NSMutableAttributedString)
public:
    explicit NSConcreteMutableAttributedString(AttributedStringStorage storage)
        : m_storage(std::move(storage))
    {
    }
    ~NSConcreteMutableAttributedString() override;

    using NSAttributedString::attributesAtIndex;
    using NSMutableAttributedString::replaceCharactersInRange;
    Ref<NSString> string() const override;
    Ref<NSDictionary> attributesAtIndex(NSUInteger index, NSRange* effectiveRange) const override;
    NSUInteger length() const override { return m_storage.length(); }
    void replaceCharactersInRange(NSRange range, NSString* string) override;
    void setAttributes(NSDictionary* attributes, NSRange range) override;
    // Sent through the method table (see NSConcreteAttributedString).
    Ref<NSObject> copyWithZone() const override;

private:
    // The class's own copyWithZone:: an immutable concrete copy.
    Ref<NSObject> copyImplementation() const;

    AttributedStringStorage m_storage;
};
