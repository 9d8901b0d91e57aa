// NSIndexSet.h: sets of unsigned indexes kept as sorted, merged ranges.
//
// An immutable index set may be shared between threads; NSMutableIndexSet is
// not thread-safe. NSNotFound is never a member.
#pragma once

#include <Foundation/NSCoder.h>
#include <Foundation/NSEnumerator.h>
#include <Foundation/NSRange.h>

#include <functional>
#include <vector>

class NSMutableIndexSet;

class NSIndexSet : public NSObject, public NSSecureCoding, public NSCopying, public NSMutableCopying {
    OBJC_CLASS(NSIndexSet, NSObject, NSCopying, NSMutableCopying, NSSecureCoding)
public:
    // NSCoding: "NSRangeCount", then "NSLocation"/"NSLength" or "NSRangeData".
    void encodeWithCoder(NSCoder* coder) const override;
    NSIndexSet() = default;
    explicit NSIndexSet(NSUInteger index);
    explicit NSIndexSet(NSRange range);
    ~NSIndexSet() override;

    static Ref<NSIndexSet> indexSet();
    static Ref<NSIndexSet> indexSetWithIndex(NSUInteger index);
    static Ref<NSIndexSet> indexSetWithIndexesInRange(NSRange range);

    NSUInteger count() const { return m_count; }
    NSUInteger countOfIndexesInRange(NSRange range) const;
    bool containsIndex(NSUInteger index) const;
    bool containsIndexesInRange(NSRange range) const;
    bool containsIndexes(const NSIndexSet* other) const;
    bool intersectsIndexesInRange(NSRange range) const;

    // NSNotFound when there is no such index.
    NSUInteger firstIndex() const;
    NSUInteger lastIndex() const;
    NSUInteger indexGreaterThanIndex(NSUInteger index) const;
    NSUInteger indexGreaterThanOrEqualToIndex(NSUInteger index) const;
    NSUInteger indexLessThanIndex(NSUInteger index) const;
    NSUInteger indexLessThanOrEqualToIndex(NSUInteger index) const;
    // Copies up to `capacity` indexes within *range (all when range is null)
    // into buffer, advances *range past the last one copied and returns how
    // many were copied.
    NSUInteger getIndexes(NSUInteger* buffer, NSUInteger capacity, NSRange* range) const;

    // The merged ranges, ascending.
    const std::vector<NSRange>& ranges() const { return m_ranges; }

    void enumerateIndexesUsingBlock(const std::function<void(NSUInteger index, bool* stop)>& block) const;
    void enumerateIndexesWithOptions(NSEnumerationOptions options, const std::function<void(NSUInteger index, bool* stop)>& block) const;
    void enumerateRangesUsingBlock(const std::function<void(NSRange range, bool* stop)>& block) const;
    NSUInteger indexPassingTest(const std::function<bool(NSUInteger index, bool* stop)>& predicate) const;
    Ref<NSIndexSet> indexesPassingTest(const std::function<bool(NSUInteger index, bool* stop)>& predicate) const;

    bool isEqualToIndexSet(const NSIndexSet* other) const;

    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    // "<NSIndexSet: 0x...>[number of indexes: 3 (in 2 ranges), indexes: (1-2 5)]"
    Ref<NSString> description() const override;
    Ref<NSObject> copyWithZone() const override;
    Ref<NSObject> mutableCopyWithZone() const override;
    Ref<NSIndexSet> copy() const;
    Ref<NSMutableIndexSet> mutableCopy() const;

protected:
    void addRange(NSRange range);
    void removeRange(NSRange range);
    void recount();

    std::vector<NSRange> m_ranges;
    NSUInteger m_count { 0 };
};

class NSMutableIndexSet : public NSIndexSet {
    OBJC_CLASS(NSMutableIndexSet, NSIndexSet)
public:
    NSMutableIndexSet() = default;
    explicit NSMutableIndexSet(NSUInteger index) : NSIndexSet(index) { }
    explicit NSMutableIndexSet(NSRange range) : NSIndexSet(range) { }
    ~NSMutableIndexSet() override;

    static Ref<NSMutableIndexSet> indexSet();
    static Ref<NSMutableIndexSet> indexSetWithIndex(NSUInteger index);
    static Ref<NSMutableIndexSet> indexSetWithIndexesInRange(NSRange range);

    void addIndex(NSUInteger index);
    void addIndexesInRange(NSRange range);
    void addIndexes(const NSIndexSet* other);
    void removeIndex(NSUInteger index);
    void removeIndexesInRange(NSRange range);
    void removeIndexes(const NSIndexSet* other);
    void removeAllIndexes();
    // Moves every index at or above `index` by `delta`; a negative shift
    // first removes the indexes it moves over.
    void shiftIndexesStartingAtIndex(NSUInteger index, NSInteger delta);
};
