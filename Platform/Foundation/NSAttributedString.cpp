// NSAttributedString.cpp: the methods built on the two primitives.
#include <Foundation/NSAttributedString.h>

#include "NSAttributedStringStorage.h"

#include <Foundation/NSDictionary.h>
#include <Foundation/NSException.h>
#include <Foundation/NSMutableAttributedString.h>
#include <Foundation/NSMutableString.h>

#include <algorithm>
#include <vector>

OBJC_REGISTER_CLASS(NSAttributedString)

namespace {

using ValueAtIndex = std::function<Ref<NSObject>(NSUInteger index, NSRange* effectiveRange)>;

struct ValueRun {
    Ref<NSObject> value;
    NSRange range;
};

bool sameValue(const NSObject* a, const NSObject* b)
{
    return a == b || (a && b && a->isEqual(b));
}

// The runs of `range` over which the value stays the same: as the
// primitive reports them, or merged with equal neighbours when `longest`.
std::vector<ValueRun> collectRuns(NSRange range, bool longest, const ValueAtIndex& valueAt)
{
    std::vector<ValueRun> runs;
    NSUInteger end = NSMaxRange(range);
    for (NSUInteger position = range.location; position < end;) {
        NSRange effective;
        Ref<NSObject> value = valueAt(position, &effective);
        NSUInteger runEnd = std::min(NSMaxRange(effective), end);
        while (longest && runEnd < end) {
            NSRange next;
            Ref<NSObject> nextValue = valueAt(runEnd, &next);
            if (!sameValue(value, nextValue))
                break;
            runEnd = std::min(NSMaxRange(next), end);
        }
        runs.push_back({ std::move(value), NSMakeRange(position, runEnd - position) });
        position = runEnd;
    }
    return runs;
}

// The widest range around `index` within `limit` over which the value
// equals the one at `index`.
Ref<NSObject> longestRunAtIndex(NSUInteger index, NSRange limit, const ValueAtIndex& valueAt, NSRange* longestRange)
{
    NSRange effective;
    Ref<NSObject> value = valueAt(index, &effective);
    NSUInteger start = std::max(effective.location, limit.location);
    while (start > limit.location) {
        NSRange previous;
        if (!sameValue(value, valueAt(start - 1, &previous)))
            break;
        start = std::max(previous.location, limit.location);
    }
    NSUInteger end = std::min(NSMaxRange(effective), NSMaxRange(limit));
    while (end < NSMaxRange(limit)) {
        NSRange next;
        if (!sameValue(value, valueAt(end, &next)))
            break;
        end = std::min(NSMaxRange(next), NSMaxRange(limit));
    }
    if (longestRange)
        *longestRange = NSMakeRange(start, end - start);
    return value;
}

ValueAtIndex attributesWalker(const NSAttributedString* string)
{
    return [string](NSUInteger index, NSRange* effectiveRange) -> Ref<NSObject> {
        return attributesAtIndexForWalk(string, index, effectiveRange);
    };
}

ValueAtIndex attributeWalker(const NSAttributedString* string, NSString* name)
{
    return [string, name](NSUInteger index, NSRange* effectiveRange) -> Ref<NSObject> {
        return attributesAtIndexForWalk(string, index, effectiveRange)->objectForKey(name);
    };
}

// Hands the runs to the block in the order the options ask for.
void enumerateRuns(std::vector<ValueRun> runs, NSAttributedStringEnumerationOptions options, const std::function<void(NSObject* value, NSRange range, bool* stop)>& block)
{
    if (options & NSAttributedStringEnumerationReverse)
        std::reverse(runs.begin(), runs.end());
    bool stop = false;
    for (const ValueRun& run : runs) {
        block(run.value.get(), run.range, &stop);
        if (stop)
            return;
    }
}

bool wantsLongestRanges(NSAttributedStringEnumerationOptions options)
{
    return !(options & NSAttributedStringEnumerationLongestEffectiveRangeNotRequired);
}

} // namespace

Ref<NSDictionary> attributesAtIndexForWalk(const NSAttributedString* string, NSUInteger index, NSRange* effectiveRange)
{
    NSRange effective = NSMakeRange(index, 1);
    Ref<NSDictionary> attributes = string->attributesAtIndex(index, &effective);
    if (!NSLocationInRange(index, effective))
        effective = NSMakeRange(index, 1);
    if (effectiveRange)
        *effectiveRange = effective;
    return attributes ? attributes : Ref<NSDictionary>(emptyAttributes());
}

std::vector<AttributeRun> attributeRunsInRange(const NSAttributedString* string, NSRange range)
{
    std::vector<AttributeRun> runs;
    for (ValueRun& run : collectRuns(range, false, attributesWalker(string)))
        runs.push_back({ static_ref_cast<NSDictionary>(std::move(run.value)), run.range });
    return runs;
}

NSAttributedString::~NSAttributedString() = default;

Ref<NSAttributedString> NSAttributedString::create(NSString* string, NSDictionary* attributes)
{
    if (!string)
        NSException::raise(NSInvalidArgumentException, "-[NSConcreteAttributedString initWithString:attributes:]: nil value");
    return make<NSConcreteAttributedString>(AttributedStringStorage(string, attributes));
}

Ref<NSAttributedString> NSAttributedString::create(const NSAttributedString* attributedString)
{
    if (!attributedString)
        NSException::raise(NSInvalidArgumentException, "-[NSConcreteAttributedString initWithAttributedString:]: nil value");
    return make<NSConcreteAttributedString>(AttributedStringStorage(attributedString, NSMakeRange(0, attributedString->length())));
}

void NSAttributedString::checkRange(NSRange range, const char* method) const
{
    NSUInteger stringLength = length();
    if (range.location > stringLength || range.length > stringLength - range.location)
        NSException::raise(NSRangeException, "-[%s %s]: Range {%lu, %lu} out of bounds; string length %lu",
            class_getName(getClass()), method, range.location, range.length, stringLength);
}

NSUInteger NSAttributedString::length() const
{
    Ref<NSString> text = string();
    return text ? text->length() : 0;
}

Ref<NSDictionary> NSAttributedString::attributesAtIndex(NSUInteger index, NSRange* longestEffectiveRange, NSRange rangeLimit) const
{
    checkRange(rangeLimit, "attributesAtIndex:longestEffectiveRange:inRange:");
    if (!NSLocationInRange(index, rangeLimit))
        NSException::raise(NSRangeException, "-[%s attributesAtIndex:longestEffectiveRange:inRange:]: index %lu not in range {%lu, %lu}",
            class_getName(getClass()), index, rangeLimit.location, rangeLimit.length);
    return static_ref_cast<NSDictionary>(longestRunAtIndex(index, rangeLimit, attributesWalker(this), longestEffectiveRange));
}

Ref<NSObject> NSAttributedString::attribute(NSString* name, NSUInteger index, NSRange* effectiveRange) const
{
    Ref<NSDictionary> attributes = attributesAtIndex(index, effectiveRange);
    return attributes && name ? Ref<NSObject>(attributes->objectForKey(name)) : nullptr;
}

Ref<NSObject> NSAttributedString::attribute(NSString* name, NSUInteger index, NSRange* longestEffectiveRange, NSRange rangeLimit) const
{
    checkRange(rangeLimit, "attribute:atIndex:longestEffectiveRange:inRange:");
    if (!NSLocationInRange(index, rangeLimit))
        NSException::raise(NSRangeException, "-[%s attribute:atIndex:longestEffectiveRange:inRange:]: index %lu not in range {%lu, %lu}",
            class_getName(getClass()), index, rangeLimit.location, rangeLimit.length);
    return longestRunAtIndex(index, rangeLimit, attributeWalker(this, name), longestEffectiveRange);
}

Ref<NSAttributedString> NSAttributedString::attributedSubstringFromRange(NSRange range) const
{
    checkRange(range, "attributedSubstringFromRange:");
    return make<NSConcreteAttributedString>(AttributedStringStorage(this, range));
}

bool NSAttributedString::isEqualToAttributedString(const NSAttributedString* other) const
{
    if (!other)
        return false;
    if (other == this)
        return true;
    Ref<NSString> text = string();
    Ref<NSString> otherText = other->string();
    if (!sameValue(text, otherText))
        return false;
    NSUInteger end = length();
    for (NSUInteger position = 0; position < end;) {
        NSRange mine;
        NSRange theirs;
        if (!attributesAtIndexForWalk(this, position, &mine)->isEqual(attributesAtIndexForWalk(other, position, &theirs)))
            return false;
        position = std::min(NSMaxRange(mine), NSMaxRange(theirs));
    }
    return true;
}

void NSAttributedString::enumerateAttributesInRange(NSRange range, NSAttributedStringEnumerationOptions options,
    const std::function<void(NSDictionary* attributes, NSRange range, bool* stop)>& block) const
{
    checkRange(range, "enumerateAttributesInRange:options:usingBlock:");
    enumerateRuns(collectRuns(range, wantsLongestRanges(options), attributesWalker(this)), options, [&](NSObject* attributes, NSRange run, bool* stop) {
        block(cast<NSDictionary>(attributes), run, stop);
    });
}

void NSAttributedString::enumerateAttribute(NSString* name, NSRange range, NSAttributedStringEnumerationOptions options,
    const std::function<void(NSObject* value, NSRange range, bool* stop)>& block) const
{
    checkRange(range, "enumerateAttribute:inRange:options:usingBlock:");
    enumerateRuns(collectRuns(range, wantsLongestRanges(options), attributeWalker(this, name)), options, block);
}

bool NSAttributedString::isEqual(const NSObject* other) const
{
    const auto* attributedString = dyn_cast<NSAttributedString>(other);
    return attributedString && isEqualToAttributedString(attributedString);
}

NSUInteger NSAttributedString::hash() const
{
    Ref<NSString> text = string();
    return text ? text->hash() : 0;
}

Ref<NSString> NSAttributedString::description() const
{
    Ref<NSMutableString> description = NSMutableString::string();
    Ref<NSString> text = string();
    for (const ValueRun& run : collectRuns(NSMakeRange(0, length()), true, attributesWalker(this))) {
        description->appendString(text->substringWithRange(run.range));
        description->appendString(run.value->description());
    }
    return description;
}

Ref<NSObject> NSAttributedString::copyWithZone() const
{
    return create(this);
}

Ref<NSObject> NSAttributedString::mutableCopyWithZone() const
{
    return NSMutableAttributedString::create(this);
}

// copyWithZone: may be replaced at run time; only an attributed string is
// handed out under this type.
Ref<NSAttributedString> NSAttributedString::copy() const
{
    Ref<NSObject> copied = copyWithZone();
    return dyn_cast<NSAttributedString>(copied.get());
}

Ref<NSMutableAttributedString> NSAttributedString::mutableCopy() const
{
    Ref<NSObject> copied = mutableCopyWithZone();
    return dyn_cast<NSMutableAttributedString>(copied.get());
}
