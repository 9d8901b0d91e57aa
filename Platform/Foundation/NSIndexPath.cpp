// NSIndexPath.cpp
#include <Foundation/NSIndexPath.h>

#include "CollectionSupport.h"

#include <string>

OBJC_REGISTER_CLASS(NSIndexPath)

NSIndexPath::~NSIndexPath() = default;

Ref<NSIndexPath> NSIndexPath::indexPathWithIndex(NSUInteger index)
{
    return make<NSIndexPath>(std::vector<NSUInteger> { index });
}

Ref<NSIndexPath> NSIndexPath::indexPathWithIndexes(std::initializer_list<NSUInteger> indexes)
{
    return make<NSIndexPath>(std::vector<NSUInteger>(indexes));
}

Ref<NSIndexPath> NSIndexPath::indexPathWithIndexes(const NSUInteger* indexes, NSUInteger length)
{
    return make<NSIndexPath>(indexes ? std::vector<NSUInteger>(indexes, indexes + length) : std::vector<NSUInteger>());
}

Ref<NSIndexPath> NSIndexPath::indexPathForRow(NSInteger row, NSInteger section)
{
    return indexPathWithIndexes({ static_cast<NSUInteger>(section), static_cast<NSUInteger>(row) });
}

Ref<NSIndexPath> NSIndexPath::indexPathForItem(NSInteger item, NSInteger section)
{
    return indexPathForRow(item, section);
}

NSUInteger NSIndexPath::indexAtPosition(NSUInteger position) const
{
    return position < m_indexes.size() ? m_indexes[position] : static_cast<NSUInteger>(NSNotFound);
}

Ref<NSIndexPath> NSIndexPath::indexPathByAddingIndex(NSUInteger index) const
{
    std::vector<NSUInteger> indexes = m_indexes;
    indexes.push_back(index);
    return make<NSIndexPath>(std::move(indexes));
}

Ref<NSIndexPath> NSIndexPath::indexPathByRemovingLastIndex() const
{
    std::vector<NSUInteger> indexes = m_indexes;
    if (!indexes.empty())
        indexes.pop_back();
    return make<NSIndexPath>(std::move(indexes));
}

NSComparisonResult NSIndexPath::compare(const NSIndexPath* other) const
{
    if (!other)
        return NSOrderedDescending;
    size_t common = std::min(m_indexes.size(), other->m_indexes.size());
    for (size_t i = 0; i < common; ++i) {
        if (m_indexes[i] != other->m_indexes[i])
            return m_indexes[i] < other->m_indexes[i] ? NSOrderedAscending : NSOrderedDescending;
    }
    if (m_indexes.size() == other->m_indexes.size())
        return NSOrderedSame;
    return m_indexes.size() < other->m_indexes.size() ? NSOrderedAscending : NSOrderedDescending;
}

bool NSIndexPath::isEqual(const NSObject* other) const
{
    auto* path = dyn_cast<NSIndexPath>(other);
    return path && path->m_indexes == m_indexes;
}

NSUInteger NSIndexPath::hash() const
{
    NSUInteger hash = static_cast<NSUInteger>(m_indexes.size());
    for (NSUInteger index : m_indexes)
        hash = hash * 31 + index;
    return hash;
}

Ref<NSString> NSIndexPath::description() const
{
    std::string text = collection_detail::shortName(this) + " {length = " + std::to_string(m_indexes.size()) + ", path = ";
    for (size_t i = 0; i < m_indexes.size(); ++i) {
        if (i)
            text += " - ";
        text += std::to_string(m_indexes[i]);
    }
    text += "}";
    return NSString::stringWithUTF8String(text);
}
