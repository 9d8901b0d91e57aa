// NSTextCheckingResult.cpp
#include <Foundation/NSTextCheckingResult.h>

#include <Foundation/NSException.h>
#include <Foundation/NSMutableString.h>
#include <Foundation/NSRegularExpression.h>
#include <Foundation/NSURL.h>

#include <cassert>

OBJC_REGISTER_CLASS(NSTextCheckingResult)

NSTextCheckingResult::NSTextCheckingResult(NSTextCheckingType type, std::vector<NSRange> ranges)
    : m_type(type)
    , m_ranges(std::move(ranges))
{
    assert(!m_ranges.empty() && "a result has at least its whole range");
}

Ref<NSTextCheckingResult> NSTextCheckingResult::regularExpressionCheckingResultWithRanges(const NSRange* ranges, NSUInteger count, NSRegularExpression* regularExpression)
{
    if (!ranges || !count)
        NSException::raise(NSInvalidArgumentException, "*** +[NSTextCheckingResult regularExpressionCheckingResultWithRanges:count:regularExpression:]: no ranges");
    Ref<NSTextCheckingResult> result = make<NSTextCheckingResult>(NSTextCheckingTypeRegularExpression, std::vector<NSRange>(ranges, ranges + count));
    result->m_regularExpression = regularExpression;
    return result;
}

Ref<NSTextCheckingResult> NSTextCheckingResult::linkCheckingResultWithRange(NSRange range, NSURL* url)
{
    Ref<NSTextCheckingResult> result = make<NSTextCheckingResult>(NSTextCheckingTypeLink, std::vector<NSRange> { range });
    result->m_url = url;
    return result;
}

Ref<NSTextCheckingResult> NSTextCheckingResult::phoneNumberCheckingResultWithRange(NSRange range, NSString* phoneNumber)
{
    Ref<NSTextCheckingResult> result = make<NSTextCheckingResult>(NSTextCheckingTypePhoneNumber, std::vector<NSRange> { range });
    result->m_phoneNumber = phoneNumber ? Ref<NSString>(phoneNumber->copy()) : nullptr;
    return result;
}

NSRange NSTextCheckingResult::rangeAtIndex(NSUInteger index) const
{
    if (index >= m_ranges.size())
        NSException::raise(NSRangeException, "*** -[NSTextCheckingResult rangeAtIndex:]: index %lu beyond bounds [0 .. %lu]", index, numberOfRanges() - 1);
    return m_ranges[index];
}

Ref<NSTextCheckingResult> NSTextCheckingResult::resultByAdjustingRangesWithOffset(NSInteger offset) const
{
    std::vector<NSRange> ranges = m_ranges;
    for (NSRange& range : ranges) {
        if (range.location == static_cast<NSUInteger>(NSNotFound))
            continue;
        if (offset < 0 && range.location < static_cast<NSUInteger>(-static_cast<int64_t>(offset)))
            NSException::raise(NSRangeException, "*** -[NSTextCheckingResult resultByAdjustingRangesWithOffset:]: offset %ld invalid for range {%lu, %lu}", offset, range.location, range.length);
        range.location = static_cast<NSUInteger>(static_cast<int64_t>(range.location) + offset);
    }
    Ref<NSTextCheckingResult> result = make<NSTextCheckingResult>(m_type, std::move(ranges));
    result->m_regularExpression = m_regularExpression;
    result->m_url = m_url;
    result->m_phoneNumber = m_phoneNumber;
    return result;
}

Ref<NSString> NSTextCheckingResult::description() const
{
    Ref<NSMutableString> text = NSMutableString::stringWithString(NSString::stringWithFormat("<NSTextCheckingResult: %p>", this));
    for (const NSRange& range : m_ranges)
        text->appendFormat("{%lu, %lu}", range.location, range.length);
    if (m_url)
        text->appendFormat("%@", m_url);
    if (m_phoneNumber)
        text->appendFormat("{%@}", m_phoneNumber);
    return text;
}
