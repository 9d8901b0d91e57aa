// NSIndexPath.h: a path of indexes into nested collections (section and
// row of a table, section and item of a collection view). Immutable; may be
// shared between threads.
#pragma once

#include <Foundation/NSString.h>

#include <initializer_list>
#include <vector>

class NSIndexPath : public NSObject, public NSCopying {
    OBJC_CLASS(NSIndexPath, NSObject, NSCopying)
public:
    NSIndexPath() = default;
    explicit NSIndexPath(std::vector<NSUInteger> indexes) : m_indexes(std::move(indexes)) { }
    ~NSIndexPath() override;

    static Ref<NSIndexPath> indexPathWithIndex(NSUInteger index);
    static Ref<NSIndexPath> indexPathWithIndexes(std::initializer_list<NSUInteger> indexes);
    static Ref<NSIndexPath> indexPathWithIndexes(const NSUInteger* indexes, NSUInteger length);
    // Section first, then the row (or item).
    static Ref<NSIndexPath> indexPathForRow(NSInteger row, NSInteger section);
    static Ref<NSIndexPath> indexPathForItem(NSInteger item, NSInteger section);

    NSUInteger length() const { return static_cast<NSUInteger>(m_indexes.size()); }
    // NSNotFound past the end.
    NSUInteger indexAtPosition(NSUInteger position) const;
    const std::vector<NSUInteger>& indexes() const { return m_indexes; }
    // The first two positions (NSNotFound when absent).
    NSInteger section() const { return static_cast<NSInteger>(indexAtPosition(0)); }
    NSInteger row() const { return static_cast<NSInteger>(indexAtPosition(1)); }
    NSInteger item() const { return row(); }

    Ref<NSIndexPath> indexPathByAddingIndex(NSUInteger index) const;
    Ref<NSIndexPath> indexPathByRemovingLastIndex() const;

    // Position by position; a path that is a prefix of another is smaller.
    NSComparisonResult compare(const NSIndexPath* other) const;

    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    // "<NSIndexPath: 0x...> {length = 2, path = 0 - 1}"
    Ref<NSString> description() const override;
    Ref<NSObject> copyWithZone() const override { return Ref<NSObject>(const_cast<NSIndexPath*>(this)); }

private:
    std::vector<NSUInteger> m_indexes;
};
