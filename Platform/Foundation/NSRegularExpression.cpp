// NSRegularExpression.cpp
#include <Foundation/NSRegularExpression.h>

#include "FormattingInternal.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>
#include <Foundation/NSException.h>
#include <Foundation/NSMutableString.h>

#include <exception>

#include <unicode/regex.h>

OBJC_REGISTER_CLASS(NSRegularExpression)

struct NSRegularExpression::CompiledPattern {
    std::unique_ptr<icu::RegexPattern> pattern;
    int32_t groupCount { 0 };
};

namespace {

constexpr NSUInteger kReportingOptions = NSMatchingReportProgress | NSMatchingReportCompletion;
// Progress is reported at most once per this many positions.
constexpr int64_t kProgressStride = 1024;

uint32_t icuFlags(NSUInteger options)
{
    uint32_t flags = 0;
    if (options & NSRegularExpressionCaseInsensitive)
        flags |= UREGEX_CASE_INSENSITIVE;
    if (options & NSRegularExpressionAllowCommentsAndWhitespace)
        flags |= UREGEX_COMMENTS;
    if (options & NSRegularExpressionIgnoreMetacharacters)
        flags |= UREGEX_LITERAL;
    if (options & NSRegularExpressionDotMatchesLineSeparators)
        flags |= UREGEX_DOTALL;
    if (options & NSRegularExpressionAnchorsMatchLines)
        flags |= UREGEX_MULTILINE;
    if (options & NSRegularExpressionUseUnixLineSeparators)
        flags |= UREGEX_UNIX_LINES;
    if (options & NSRegularExpressionUseUnicodeWordBoundaries)
        flags |= UREGEX_UWORD;
    return flags;
}

void checkArguments(const char* selector, NSString* string, NSRange range)
{
    if (!string)
        NSException::raise(NSInvalidArgumentException, "*** -[NSRegularExpression %s]: nil argument", selector);
    if (static_cast<uint64_t>(range.location) + range.length > string->length())
        NSException::raise(NSRangeException, "*** -[NSRegularExpression %s]: Range or index out of bounds", selector);
}

// Progress calls come from inside ICU's search, which C++ exceptions must
// not cross: an exception of the block is kept and raised again after it.
struct ProgressContext {
    const NSMatchingBlock* block;
    bool* stop;
    int64_t lastReported { 0 };
    std::exception_ptr exception;
};

UBool U_CALLCONV reportProgress(const void* context, int64_t position)
{
    auto* progress = static_cast<ProgressContext*>(const_cast<void*>(context));
    if (position - progress->lastReported < kProgressStride)
        return true;
    progress->lastReported = position;
    try {
        (*progress->block)(nullptr, NSMatchingProgress, progress->stop);
    } catch (...) {
        progress->exception = std::current_exception();
        return false;
    }
    return !*progress->stop;
}

bool isASCIIDigit(unichar c)
{
    return c >= '0' && c <= '9';
}

}

NSRegularExpression::NSRegularExpression(Ref<NSString> pattern, NSRegularExpressionOptions options, std::shared_ptr<const CompiledPattern> compiled)
    : m_pattern(std::move(pattern))
    , m_options(options)
    , m_compiled(std::move(compiled))
{
}

NSRegularExpression::~NSRegularExpression() = default;

std::shared_ptr<const NSRegularExpression::CompiledPattern> NSRegularExpression::compile(NSString* pattern, NSUInteger options, Ref<NSError>* error)
{
    if (!pattern)
        NSException::raise(NSInvalidArgumentException, "*** -[NSRegularExpression initWithPattern:options:error:]: nil argument");
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(formatting::aliasString(pattern), icuFlags(options), parseError, status));
    if (U_FAILURE(status) || !compiled) {
        if (error) {
            Ref<NSDictionary> userInfo = NSDictionary::dictionaryWithObject(pattern, NSSTR("NSInvalidValue"));
            *error = NSError::errorWithDomain(NSCocoaErrorDomain, NSFormattingError, userInfo);
        }
        return nullptr;
    }
    if (error)
        *error = nullptr;
    auto result = std::make_shared<CompiledPattern>();
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(status));
    result->groupCount = U_SUCCESS(status) ? matcher->groupCount() : 0;
    result->pattern = std::move(compiled);
    return result;
}

Ref<NSRegularExpression> NSRegularExpression::regularExpressionWithPattern(NSString* pattern, NSUInteger options, Ref<NSError>* error)
{
    std::shared_ptr<const CompiledPattern> compiled = compile(pattern, options, error);
    if (!compiled)
        return nullptr;
    return make<NSRegularExpression>(Ref<NSString>(pattern->copy()), static_cast<NSRegularExpressionOptions>(options), std::move(compiled));
}

Ref<NSString> NSRegularExpression::escapedPatternForString(NSString* string)
{
    if (!string)
        return nullptr;
    static const std::u16string special = u"\\*?+[](){}^$|./-# \t\n\r\f\v";
    std::u16string escaped;
    escaped.reserve(string->length() * 2);
    for (unichar c : string->characters()) {
        if (special.find(c) != std::u16string::npos)
            escaped += u'\\';
        escaped += c;
    }
    return make<NSString>(std::move(escaped));
}

Ref<NSString> NSRegularExpression::escapedTemplateForString(NSString* string)
{
    if (!string)
        return nullptr;
    std::u16string escaped;
    for (unichar c : string->characters()) {
        if (c == '\\' || c == '$')
            escaped += u'\\';
        escaped += c;
    }
    return make<NSString>(std::move(escaped));
}

NSUInteger NSRegularExpression::numberOfCaptureGroups() const
{
    return static_cast<NSUInteger>(m_compiled->groupCount);
}

void NSRegularExpression::enumerateMatchesInString(NSString* string, NSUInteger options, NSRange range, const NSMatchingBlock& block) const
{
    checkArguments("enumerateMatchesInString:options:range:usingBlock:", string, range);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(m_compiled->pattern->matcher(status));
    if (U_FAILURE(status))
        return;
    icu::UnicodeString text = formatting::aliasString(string);
    const int64_t end = static_cast<int64_t>(range.location) + range.length;
    matcher->reset(text);
    matcher->region(range.location, end, status);
    matcher->useTransparentBounds(options & NSMatchingWithTransparentBounds);
    matcher->useAnchoringBounds(!(options & NSMatchingWithoutAnchoringBounds));

    bool stop = false;
    ProgressContext progress { &block, &stop, static_cast<int64_t>(range.location), nullptr };
    if (options & NSMatchingReportProgress)
        matcher->setFindProgressCallback(reportProgress, &progress, status);

    const bool isAnchored = options & NSMatchingAnchored;
    const int32_t groups = matcher->groupCount();
    int64_t anchor = range.location;
    bool hitEnd = false;
    bool failed = false;
    while (!stop) {
        bool found = false;
        if (isAnchored) {
            // Each match must begin where the last one ended.
            if (anchor > end)
                break;
            matcher->region(anchor, end, status);
            found = matcher->lookingAt(status);
        } else
            found = matcher->find(status);
        if (progress.exception)
            std::rethrow_exception(progress.exception);
        if (status == U_REGEX_STOPPED_BY_CALLER)
            break;
        if (U_FAILURE(status)) {
            failed = true;
            break;
        }
        hitEnd = matcher->hitEnd();
        if (!found)
            break;
        std::vector<NSRange> ranges;
        ranges.reserve(groups + 1);
        for (int32_t group = 0; group <= groups; ++group) {
            int32_t start = matcher->start(group, status);
            int32_t stopAt = matcher->end(group, status);
            ranges.push_back(start < 0 ? NSMakeRange(NSNotFound, 0) : NSMakeRange(static_cast<NSUInteger>(start), static_cast<NSUInteger>(stopAt - start)));
        }
        Ref<NSTextCheckingResult> result = NSTextCheckingResult::regularExpressionCheckingResultWithRanges(ranges.data(), static_cast<NSUInteger>(ranges.size()), const_cast<NSRegularExpression*>(this));
        NSUInteger flags = (hitEnd ? NSUInteger(NSMatchingHitEnd) : 0) | (matcher->requireEnd() ? NSUInteger(NSMatchingRequiredEnd) : 0);
        block(result, static_cast<NSMatchingFlags>(flags), &stop);
        if (isAnchored) {
            // An empty match cannot move the anchor on.
            if (!ranges.front().length)
                break;
            anchor = ranges.front().location + ranges.front().length;
        }
    }
    if ((options & NSMatchingReportCompletion) && !stop) {
        NSUInteger flags = NSMatchingCompleted | (hitEnd ? NSUInteger(NSMatchingHitEnd) : 0) | (failed ? NSUInteger(NSMatchingInternalError) : 0);
        block(nullptr, static_cast<NSMatchingFlags>(flags), &stop);
    }
}

Ref<NSArray> NSRegularExpression::matchesInString(NSString* string, NSUInteger options, NSRange range) const
{
    Ref<NSMutableArray> matches = make<NSMutableArray>();
    enumerateMatchesInString(string, options & ~kReportingOptions, range, [&](NSTextCheckingResult* result, NSMatchingFlags, bool*) {
        if (result)
            matches->addObject(result);
    });
    return matches;
}

NSUInteger NSRegularExpression::numberOfMatchesInString(NSString* string, NSUInteger options, NSRange range) const
{
    NSUInteger count = 0;
    enumerateMatchesInString(string, options & ~kReportingOptions, range, [&](NSTextCheckingResult* result, NSMatchingFlags, bool*) {
        if (result)
            ++count;
    });
    return count;
}

Ref<NSTextCheckingResult> NSRegularExpression::firstMatchInString(NSString* string, NSUInteger options, NSRange range) const
{
    Ref<NSTextCheckingResult> first;
    enumerateMatchesInString(string, options & ~kReportingOptions, range, [&](NSTextCheckingResult* result, NSMatchingFlags, bool* stop) {
        if (!result)
            return;
        first = result;
        *stop = true;
    });
    return first;
}

NSRange NSRegularExpression::rangeOfFirstMatchInString(NSString* string, NSUInteger options, NSRange range) const
{
    Ref<NSTextCheckingResult> first = firstMatchInString(string, options, range);
    return first ? first->range() : NSMakeRange(NSNotFound, 0);
}

Ref<NSString> NSRegularExpression::stringByReplacingMatchesInString(NSString* string, NSUInteger options, NSRange range, NSString* replacementTemplate) const
{
    checkArguments("stringByReplacingMatchesInString:options:range:withTemplate:", string, range);
    if (!replacementTemplate)
        NSException::raise(NSInvalidArgumentException, "*** -[NSRegularExpression stringByReplacingMatchesInString:options:range:withTemplate:]: nil argument");
    Ref<NSArray> matches = matchesInString(string, options, range);
    if (!matches->count())
        return string->copy();
    const std::u16string& characters = string->characters();
    std::u16string result;
    NSUInteger copied = 0;
    for (NSObject* object : *matches) {
        auto* match = cast<NSTextCheckingResult>(object);
        NSRange found = match->range();
        result.append(characters, copied, found.location - copied);
        result += replacementStringForResult(match, string, 0, replacementTemplate)->characters();
        copied = found.location + found.length;
    }
    result.append(characters, copied, std::u16string::npos);
    return make<NSString>(std::move(result));
}

Ref<NSString> NSRegularExpression::replacementStringForResult(NSTextCheckingResult* result, NSString* string, NSInteger offset, NSString* replacementTemplate) const
{
    if (!result || !string || !replacementTemplate)
        NSException::raise(NSInvalidArgumentException, "*** -[NSRegularExpression replacementStringForResult:inString:offset:template:]: nil argument");
    const std::u16string& pattern = replacementTemplate->characters();
    const std::u16string& characters = string->characters();
    const NSUInteger groups = result->numberOfRanges();
    std::u16string replacement;
    for (size_t i = 0; i < pattern.size(); ++i) {
        unichar c = pattern[i];
        if (c == '\\') {
            if (++i < pattern.size())
                replacement += pattern[i];
            continue;
        }
        if (c != '$' || i + 1 >= pattern.size() || !isASCIIDigit(pattern[i + 1])) {
            replacement += c;
            continue;
        }
        // "$" and the longest run of digits that names a group.
        NSUInteger group = pattern[++i] - '0';
        while (i + 1 < pattern.size() && isASCIIDigit(pattern[i + 1]) && group * 10 + (pattern[i + 1] - '0') < groups)
            group = group * 10 + (pattern[++i] - '0');
        if (group >= groups)
            continue;
        NSRange range = result->rangeAtIndex(group);
        if (range.location == static_cast<NSUInteger>(NSNotFound))
            continue;
        int64_t location = static_cast<int64_t>(range.location) + offset;
        if (location < 0 || static_cast<uint64_t>(location) + range.length > characters.size())
            NSException::raise(NSRangeException, "*** -[NSRegularExpression replacementStringForResult:inString:offset:template:]: Range or index out of bounds");
        replacement.append(characters, static_cast<size_t>(location), range.length);
    }
    return make<NSString>(std::move(replacement));
}

bool NSRegularExpression::isEqual(const NSObject* other) const
{
    auto* expression = dyn_cast<NSRegularExpression>(other);
    return expression && expression->getClass() == getClass() && expression->m_options == m_options && expression->m_pattern->isEqualToString(m_pattern);
}

NSUInteger NSRegularExpression::hash() const
{
    return m_pattern->hash() ^ m_options;
}

Ref<NSString> NSRegularExpression::description() const
{
    return NSString::stringWithFormat("<%s: %p> %@ 0x%x", getClass()->name(), this, m_pattern, m_options);
}
