// NSRegularExpression.h: ICU regular expressions over strings, with matches
// as NSTextCheckingResults and template replacement ("$1", "\$").
//
// Ranges count UTF-16 units. A range beyond the string raises
// NSRangeException and a nil string NSInvalidArgumentException, as on the
// platform. Immutable; may be used from any thread.
#pragma once

#include <Foundation/NSTextCheckingResult.h>

#include <functional>
#include <memory>

class NSArray;
class NSError;

enum NSRegularExpressionOptions : NSUInteger {
    NSRegularExpressionCaseInsensitive = 1u << 0,
    NSRegularExpressionAllowCommentsAndWhitespace = 1u << 1,
    NSRegularExpressionIgnoreMetacharacters = 1u << 2,
    NSRegularExpressionDotMatchesLineSeparators = 1u << 3,
    NSRegularExpressionAnchorsMatchLines = 1u << 4,
    NSRegularExpressionUseUnixLineSeparators = 1u << 5,
    NSRegularExpressionUseUnicodeWordBoundaries = 1u << 6,
};

enum NSMatchingOptions : NSUInteger {
    // Call the block now and then during long searches (no result).
    NSMatchingReportProgress = 1u << 0,
    // Call the block once more when the search is over (no result).
    NSMatchingReportCompletion = 1u << 1,
    // Each match must start where the search (or the previous match) ends.
    NSMatchingAnchored = 1u << 2,
    // Lookbehind and lookahead see past the range.
    NSMatchingWithTransparentBounds = 1u << 3,
    // ^ and $ do not match at the ends of the range (only of the string).
    NSMatchingWithoutAnchoringBounds = 1u << 4,
};

enum NSMatchingFlags : NSUInteger {
    NSMatchingProgress = 1u << 0,
    NSMatchingCompleted = 1u << 1,
    NSMatchingHitEnd = 1u << 2,
    NSMatchingRequiredEnd = 1u << 3,
    NSMatchingInternalError = 1u << 4,
};

// The block of enumerateMatchesInString: the result (nil for progress and
// completion calls), the flags, and a flag to set to stop the search.
using NSMatchingBlock = std::function<void(NSTextCheckingResult* result, NSMatchingFlags flags, bool* stop)>;

class NSRegularExpression : public NSObject {
    OBJC_CLASS(NSRegularExpression, NSObject)
public:
    ~NSRegularExpression() override;

    // initWithPattern:options:error: nil (and an NSCocoaErrorDomain error
    // 2048 whose user info holds the pattern under "NSInvalidValue") for a
    // pattern ICU rejects; a nil pattern raises NSInvalidArgumentException.
    static Ref<NSRegularExpression> regularExpressionWithPattern(NSString* pattern, NSUInteger options, Ref<NSError>* error);

    // A pattern that matches the string literally, whatever the options.
    static Ref<NSString> escapedPatternForString(NSString* string);
    // A template that inserts the string literally.
    static Ref<NSString> escapedTemplateForString(NSString* string);

    NSString* pattern() const { return m_pattern; }
    NSRegularExpressionOptions options() const { return m_options; }
    NSUInteger numberOfCaptureGroups() const;

    // The matches in the range, in order; see NSMatchingOptions.
    virtual void enumerateMatchesInString(NSString* string, NSUInteger options, NSRange range, const NSMatchingBlock& block) const;
    // These count and collect what enumerateMatchesInString gives, without
    // its progress and completion calls.
    virtual Ref<NSArray> matchesInString(NSString* string, NSUInteger options, NSRange range) const;
    virtual NSUInteger numberOfMatchesInString(NSString* string, NSUInteger options, NSRange range) const;
    virtual Ref<NSTextCheckingResult> firstMatchInString(NSString* string, NSUInteger options, NSRange range) const;
    // {NSNotFound, 0} without a match.
    virtual NSRange rangeOfFirstMatchInString(NSString* string, NSUInteger options, NSRange range) const;

    // Each match in the range replaced by the template ("$0" the match, "$n"
    // group n, "\" takes the next character literally); the text outside
    // the matches stays.
    Ref<NSString> stringByReplacingMatchesInString(NSString* string, NSUInteger options, NSRange range, NSString* replacementTemplate) const;
    // The template filled from the result, whose ranges are in `string`
    // after moving them by `offset`.
    virtual Ref<NSString> replacementStringForResult(NSTextCheckingResult* result, NSString* string, NSInteger offset, NSString* replacementTemplate) const;

    bool isEqual(const NSObject* other) const override;
    NSUInteger hash() const override;
    // "<NSRegularExpression: 0x...> pattern 0x1".
    Ref<NSString> description() const override;
    Ref<NSObject> copyWithZone() const override { return Ref<NSObject>(const_cast<NSRegularExpression*>(this)); }

    struct CompiledPattern;
    NSRegularExpression(Ref<NSString> pattern, NSRegularExpressionOptions options, std::shared_ptr<const CompiledPattern> compiled);

protected:
    // For subclasses: a pattern compiled once and shared; nil for one ICU
    // rejects (with the error filled).
    static std::shared_ptr<const CompiledPattern> compile(NSString* pattern, NSUInteger options, Ref<NSError>* error);

private:
    Ref<NSString> m_pattern;
    NSRegularExpressionOptions m_options;
    std::shared_ptr<const CompiledPattern> m_compiled;
};
