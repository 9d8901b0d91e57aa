// NSIndexSet.cpp
#include <Foundation/NSIndexSet.h>

#include "CollectionSupport.h"

#include <Foundation/NSException.h>

#include <algorithm>
#include <cstdio>
#include <string>

OBJC_REGISTER_CLASS(NSIndexSet)
OBJC_REGISTER_CLASS(NSMutableIndexSet)

using IndexBlock = std::function<void(NSUInteger index, bool* stop)>;
using IndexTest = std::function<bool(NSUInteger index, bool* stop)>;

static constexpr uint64_t kIndexLimit = static_cast<uint64_t>(NSNotFound); // indexes stay below NSNotFound

static uint64_t rangeEnd(NSRange range)
{
    return static_cast<uint64_t>(range.location) + range.length;
}

static void checkRange(NSRange range, const char* className, const char* method)
{
    if (range.length && rangeEnd(range) > kIndexLimit)
        NSException::raise(NSRangeException, "*** -[%s %s]: Range {%lu, %lu} exceeds maximum index value of NSNotFound - 1", className, method,
            range.location, range.length);
}

// MARK: - NSIndexSet

NSIndexSet::NSIndexSet(NSUInteger index)
{
    checkRange(NSMakeRange(index, 1), "NSIndexSet", "initWithIndex:");
    addRange(NSMakeRange(index, 1));
}

NSIndexSet::NSIndexSet(NSRange range)
{
    checkRange(range, "NSIndexSet", "initWithIndexesInRange:");
    addRange(range);
}

NSIndexSet::~NSIndexSet() = default;

Ref<NSIndexSet> NSIndexSet::indexSet()
{
    return make<NSIndexSet>();
}

Ref<NSIndexSet> NSIndexSet::indexSetWithIndex(NSUInteger index)
{
    return make<NSIndexSet>(index);
}

Ref<NSIndexSet> NSIndexSet::indexSetWithIndexesInRange(NSRange range)
{
    return make<NSIndexSet>(range);
}

void NSIndexSet::recount()
{
    uint64_t total = 0;
    for (NSRange range : m_ranges)
        total += range.length;
    m_count = static_cast<NSUInteger>(total);
}

void NSIndexSet::addRange(NSRange range)
{
    if (!range.length)
        return;
    uint64_t start = range.location;
    uint64_t end = rangeEnd(range);
    // The first range that ends at or after the start touches or follows it.
    auto first = std::lower_bound(m_ranges.begin(), m_ranges.end(), start, [](NSRange r, uint64_t value) { return rangeEnd(r) < value; });
    auto last = first;
    while (last != m_ranges.end() && last->location <= end) {
        start = std::min<uint64_t>(start, last->location);
        end = std::max(end, rangeEnd(*last));
        ++last;
    }
    NSRange merged = NSMakeRange(static_cast<NSUInteger>(start), static_cast<NSUInteger>(end - start));
    first = m_ranges.erase(first, last);
    m_ranges.insert(first, merged);
    recount();
}

void NSIndexSet::removeRange(NSRange range)
{
    if (!range.length)
        return;
    uint64_t start = range.location;
    uint64_t end = rangeEnd(range);
    std::vector<NSRange> kept;
    kept.reserve(m_ranges.size() + 1);
    for (NSRange existing : m_ranges) {
        uint64_t existingEnd = rangeEnd(existing);
        if (existingEnd <= start || existing.location >= end) {
            kept.push_back(existing);
            continue;
        }
        if (existing.location < start)
            kept.push_back(NSMakeRange(existing.location, static_cast<NSUInteger>(start - existing.location)));
        if (existingEnd > end)
            kept.push_back(NSMakeRange(static_cast<NSUInteger>(end), static_cast<NSUInteger>(existingEnd - end)));
    }
    m_ranges.swap(kept);
    recount();
}

NSUInteger NSIndexSet::countOfIndexesInRange(NSRange range) const
{
    uint64_t start = range.location;
    uint64_t end = rangeEnd(range);
    uint64_t total = 0;
    for (NSRange existing : m_ranges) {
        uint64_t overlapStart = std::max<uint64_t>(start, existing.location);
        uint64_t overlapEnd = std::min(end, rangeEnd(existing));
        if (overlapEnd > overlapStart)
            total += overlapEnd - overlapStart;
    }
    return static_cast<NSUInteger>(total);
}

bool NSIndexSet::containsIndex(NSUInteger index) const
{
    auto it = std::upper_bound(m_ranges.begin(), m_ranges.end(), index, [](NSUInteger value, NSRange r) { return value < r.location; });
    if (it == m_ranges.begin())
        return false;
    --it;
    return index < rangeEnd(*it);
}

bool NSIndexSet::containsIndexesInRange(NSRange range) const
{
    return range.length && countOfIndexesInRange(range) == range.length;
}

bool NSIndexSet::containsIndexes(const NSIndexSet* other) const
{
    if (!other)
        return true;
    for (NSRange range : other->m_ranges) {
        if (!containsIndexesInRange(range))
            return false;
    }
    return true;
}

bool NSIndexSet::intersectsIndexesInRange(NSRange range) const
{
    return countOfIndexesInRange(range) > 0;
}

NSUInteger NSIndexSet::firstIndex() const
{
    return m_ranges.empty() ? static_cast<NSUInteger>(NSNotFound) : m_ranges.front().location;
}

NSUInteger NSIndexSet::lastIndex() const
{
    return m_ranges.empty() ? static_cast<NSUInteger>(NSNotFound) : static_cast<NSUInteger>(rangeEnd(m_ranges.back()) - 1);
}

NSUInteger NSIndexSet::indexGreaterThanOrEqualToIndex(NSUInteger index) const
{
    for (NSRange range : m_ranges) {
        if (rangeEnd(range) > index)
            return std::max(range.location, index);
    }
    return NSNotFound;
}

NSUInteger NSIndexSet::indexGreaterThanIndex(NSUInteger index) const
{
    if (index >= kIndexLimit)
        return NSNotFound;
    return indexGreaterThanOrEqualToIndex(index + 1);
}

NSUInteger NSIndexSet::indexLessThanOrEqualToIndex(NSUInteger index) const
{
    for (auto it = m_ranges.rbegin(); it != m_ranges.rend(); ++it) {
        if (it->location <= index)
            return static_cast<NSUInteger>(std::min<uint64_t>(index, rangeEnd(*it) - 1));
    }
    return NSNotFound;
}

NSUInteger NSIndexSet::indexLessThanIndex(NSUInteger index) const
{
    if (index == 0)
        return NSNotFound;
    return indexLessThanOrEqualToIndex(index - 1);
}

NSUInteger NSIndexSet::getIndexes(NSUInteger* buffer, NSUInteger capacity, NSRange* range) const
{
    if (!capacity)
        return 0;
    uint64_t start = range ? range->location : 0;
    uint64_t end = range ? rangeEnd(*range) : kIndexLimit;
    NSUInteger copied = 0;
    uint64_t resume = end; // the first index not examined
    for (NSRange existing : m_ranges) {
        uint64_t to = std::min(end, rangeEnd(existing));
        for (uint64_t index = std::max<uint64_t>(start, existing.location); index < to; ++index) {
            if (copied == capacity) {
                resume = buffer[copied - 1] + uint64_t(1);
                goto full;
            }
            buffer[copied++] = static_cast<NSUInteger>(index);
        }
    }
full:
    if (range) {
        *range = NSMakeRange(static_cast<NSUInteger>(resume), static_cast<NSUInteger>(end - resume));
    }
    return copied;
}

void NSIndexSet::enumerateIndexesUsingBlock(const IndexBlock& block) const
{
    enumerateIndexesWithOptions(NSEnumerationOptions(0), block);
}

void NSIndexSet::enumerateIndexesWithOptions(NSEnumerationOptions options, const IndexBlock& block) const
{
    // Enumerate a snapshot: the block may change a mutable index set.
    std::vector<NSRange> ranges = m_ranges;
    if (options & NSEnumerationConcurrent) {
        std::vector<uint64_t> starts; // ordinal of each range's first index
        uint64_t total = 0;
        for (NSRange range : ranges) {
            starts.push_back(total);
            total += range.length;
        }
        collection_detail::enumerateConcurrently(static_cast<NSUInteger>(total), [&](NSUInteger ordinal, bool* stop) {
            size_t which = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), uint64_t(ordinal)) - starts.begin()) - 1;
            block(static_cast<NSUInteger>(ranges[which].location + (ordinal - starts[which])), stop);
        });
        return;
    }
    bool stop = false;
    if (options & NSEnumerationReverse) {
        for (auto it = ranges.rbegin(); it != ranges.rend() && !stop; ++it) {
            for (uint64_t index = rangeEnd(*it); index > it->location && !stop;)
                block(static_cast<NSUInteger>(--index), &stop);
        }
        return;
    }
    for (NSRange range : ranges) {
        for (uint64_t index = range.location; index < rangeEnd(range) && !stop; ++index)
            block(static_cast<NSUInteger>(index), &stop);
        if (stop)
            return;
    }
}

void NSIndexSet::enumerateRangesUsingBlock(const std::function<void(NSRange range, bool* stop)>& block) const
{
    std::vector<NSRange> ranges = m_ranges;
    bool stop = false;
    for (size_t i = 0; i < ranges.size() && !stop; ++i)
        block(ranges[i], &stop);
}

NSUInteger NSIndexSet::indexPassingTest(const IndexTest& predicate) const
{
    NSUInteger found = NSNotFound;
    enumerateIndexesUsingBlock([&](NSUInteger index, bool* stop) {
        if (predicate(index, stop)) {
            found = index;
            *stop = true;
        }
    });
    return found;
}

Ref<NSIndexSet> NSIndexSet::indexesPassingTest(const IndexTest& predicate) const
{
    Ref<NSMutableIndexSet> passed = NSMutableIndexSet::indexSet();
    enumerateIndexesUsingBlock([&](NSUInteger index, bool* stop) {
        if (predicate(index, stop))
            passed->addIndex(index);
    });
    return passed->copy();
}

bool NSIndexSet::isEqualToIndexSet(const NSIndexSet* other) const
{
    return other && (other == this || other->m_ranges == m_ranges);
}

bool NSIndexSet::isEqual(const NSObject* other) const
{
    auto* indexSet = dyn_cast<NSIndexSet>(other);
    return indexSet && isEqualToIndexSet(indexSet);
}

NSUInteger NSIndexSet::hash() const
{
    NSUInteger hash = m_count;
    for (NSRange range : m_ranges)
        hash = hash * 31 + range.location * 17 + range.length;
    return hash;
}

Ref<NSString> NSIndexSet::description() const
{
    std::string text = collection_detail::shortName(this);
    if (m_ranges.empty()) {
        text += "(no indexes)";
        return NSString::stringWithUTF8String(text);
    }
    char header[96];
    std::snprintf(header, sizeof header, "[number of indexes: %u (in %zu range%s), indexes: (", m_count, m_ranges.size(), m_ranges.size() == 1 ? "" : "s");
    text += header;
    for (size_t i = 0; i < m_ranges.size(); ++i) {
        if (i)
            text += ' ';
        text += std::to_string(m_ranges[i].location);
        if (m_ranges[i].length > 1)
            text += '-' + std::to_string(rangeEnd(m_ranges[i]) - 1);
    }
    text += ")]";
    return NSString::stringWithUTF8String(text);
}

Ref<NSObject> NSIndexSet::copyWithZone() const
{
    if (getClass() == NSIndexSet::classObject())
        return Ref<NSObject>(const_cast<NSIndexSet*>(this));
    Ref<NSIndexSet> copy = make<NSIndexSet>();
    copy->m_ranges = m_ranges;
    copy->m_count = m_count;
    return copy;
}

Ref<NSObject> NSIndexSet::mutableCopyWithZone() const
{
    Ref<NSMutableIndexSet> copy = make<NSMutableIndexSet>();
    copy->addIndexes(this);
    return copy;
}

Ref<NSIndexSet> NSIndexSet::copy() const
{
    return static_ref_cast<NSIndexSet>(copyWithZone());
}

Ref<NSMutableIndexSet> NSIndexSet::mutableCopy() const
{
    return static_ref_cast<NSMutableIndexSet>(mutableCopyWithZone());
}

// MARK: - NSMutableIndexSet

NSMutableIndexSet::~NSMutableIndexSet() = default;

Ref<NSMutableIndexSet> NSMutableIndexSet::indexSet()
{
    return make<NSMutableIndexSet>();
}

Ref<NSMutableIndexSet> NSMutableIndexSet::indexSetWithIndex(NSUInteger index)
{
    return make<NSMutableIndexSet>(index);
}

Ref<NSMutableIndexSet> NSMutableIndexSet::indexSetWithIndexesInRange(NSRange range)
{
    return make<NSMutableIndexSet>(range);
}

void NSMutableIndexSet::addIndex(NSUInteger index)
{
    addIndexesInRange(NSMakeRange(index, 1));
}

void NSMutableIndexSet::addIndexesInRange(NSRange range)
{
    checkRange(range, class_getName(getClass()), "addIndexesInRange:");
    addRange(range);
}

void NSMutableIndexSet::addIndexes(const NSIndexSet* other)
{
    if (!other || other == this)
        return;
    for (NSRange range : other->ranges())
        addRange(range);
}

void NSMutableIndexSet::removeIndex(NSUInteger index)
{
    removeRange(NSMakeRange(index, 1));
}

void NSMutableIndexSet::removeIndexesInRange(NSRange range)
{
    removeRange(range);
}

void NSMutableIndexSet::removeIndexes(const NSIndexSet* other)
{
    if (!other)
        return;
    std::vector<NSRange> removed = other->ranges();
    for (NSRange range : removed)
        removeRange(range);
}

void NSMutableIndexSet::removeAllIndexes()
{
    m_ranges.clear();
    m_count = 0;
}

void NSMutableIndexSet::shiftIndexesStartingAtIndex(NSUInteger index, NSInteger delta)
{
    if (delta == 0 || index >= kIndexLimit)
        return;
    if (delta < 0) {
        // The indexes shifted over are dropped.
        uint64_t distance = static_cast<uint64_t>(-static_cast<int64_t>(delta));
        uint64_t removedStart = index > distance ? index - distance : 0;
        removeRange(NSMakeRange(static_cast<NSUInteger>(removedStart), static_cast<NSUInteger>(index - removedStart)));
    }
    std::vector<NSRange> ranges;
    ranges.swap(m_ranges);
    std::vector<NSRange> shifted;
    for (NSRange range : ranges) {
        uint64_t end = rangeEnd(range);
        if (end <= index) {
            shifted.push_back(range);
            continue;
        }
        if (range.location < index) {
            shifted.push_back(NSMakeRange(range.location, index - range.location));
            range = NSMakeRange(index, static_cast<NSUInteger>(end - index));
        }
        int64_t start = static_cast<int64_t>(range.location) + delta;
        int64_t newEnd = static_cast<int64_t>(rangeEnd(range)) + delta;
        // Indexes moved below zero or to NSNotFound and beyond are lost.
        start = std::max<int64_t>(start, 0);
        newEnd = std::min<int64_t>(newEnd, static_cast<int64_t>(kIndexLimit));
        if (newEnd > start)
            shifted.push_back(NSMakeRange(static_cast<NSUInteger>(start), static_cast<NSUInteger>(newEnd - start)));
    }
    m_ranges.clear();
    for (NSRange range : shifted)
        addRange(range);
    recount();
}

// MARK: - NSCoding

// Two or more ranges go in "NSRangeData": location and length of each as
// unsigned numbers of 7-bit groups, lowest first, the high bit marking that
// another group follows.
static void appendVarint(std::vector<uint8_t>& bytes, NSUInteger value)
{
    do {
        uint8_t group = value & 0x7f;
        value >>= 7;
        bytes.push_back(value ? group | 0x80 : group);
    } while (value);
}

static NSUInteger readVarint(const uint8_t*& cursor, const uint8_t* end)
{
    uint64_t value = 0;
    for (unsigned shift = 0; shift < 35; shift += 7) {
        if (cursor == end)
            break;
        uint8_t group = *cursor++;
        value |= static_cast<uint64_t>(group & 0x7f) << shift;
        if (!(group & 0x80)) {
            if (value > UINT32_MAX)
                break;
            return static_cast<NSUInteger>(value);
        }
    }
    NSException::raise(NSInvalidUnarchiveOperationException, "*** -[NSIndexSet initWithCoder:]: damaged range data");
}

void NSIndexSet::encodeWithCoder(NSCoder* coder) const
{
    std::vector<NSRange> ranges;
    enumerateRangesUsingBlock([&](NSRange range, bool*) { ranges.push_back(range); });
    coder->encodeInteger(static_cast<NSInteger>(ranges.size()), NSSTR("NSRangeCount"));
    if (ranges.size() == 1) {
        coder->encodeInteger(static_cast<NSInteger>(ranges[0].location), NSSTR("NSLocation"));
        coder->encodeInteger(static_cast<NSInteger>(ranges[0].length), NSSTR("NSLength"));
        return;
    }
    if (ranges.empty())
        return;
    std::vector<uint8_t> bytes;
    for (NSRange range : ranges) {
        appendVarint(bytes, range.location);
        appendVarint(bytes, range.length);
    }
    coder->encodeBytes(bytes.data(), static_cast<NSUInteger>(bytes.size()), NSSTR("NSRangeData"));
}

static void addDecodedRange(NSMutableIndexSet* set, NSUInteger location, NSUInteger length)
{
    if (!length || location >= NSNotFound || length > NSNotFound - location)
        NSException::raise(NSInvalidUnarchiveOperationException, "*** -[NSIndexSet initWithCoder:]: invalid range {%u, %u}", location, length);
    set->addIndexesInRange(NSMakeRange(location, length));
}

static Ref<NSMutableIndexSet> decodeIndexes(NSCoder* coder)
{
    Ref<NSMutableIndexSet> set = make<NSMutableIndexSet>();
    NSInteger count = coder->decodeIntegerForKey(NSSTR("NSRangeCount"));
    if (count == 1) {
        addDecodedRange(set, static_cast<NSUInteger>(coder->decodeIntegerForKey(NSSTR("NSLocation"))), static_cast<NSUInteger>(coder->decodeIntegerForKey(NSSTR("NSLength"))));
        return set;
    }
    if (count <= 0)
        return set;
    NSUInteger length = 0;
    const uint8_t* cursor = coder->decodeBytesForKey(NSSTR("NSRangeData"), &length);
    const uint8_t* end = cursor + length;
    for (NSInteger i = 0; i < count; ++i) {
        NSUInteger location = readVarint(cursor, end);
        addDecodedRange(set, location, readVarint(cursor, end));
    }
    return set;
}

static Ref<NSObject> indexSetWithCoder(NSCoder* coder)
{
    return decodeIndexes(coder)->copy();
}
OBJC_REGISTER_CODING_WITH(NSIndexSet, &indexSetWithCoder)

static Ref<NSObject> mutableIndexSetWithCoder(NSCoder* coder)
{
    return decodeIndexes(coder);
}
OBJC_REGISTER_CODING_WITH(NSMutableIndexSet, &mutableIndexSetWithCoder)
