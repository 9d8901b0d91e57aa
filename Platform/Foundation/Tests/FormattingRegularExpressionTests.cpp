// FormattingRegularExpressionTests.cpp: matching with options and ranges,
// bad patterns, enumeration and its reports, template replacement and
// escaping.
#include <Foundation/NSRegularExpression.h>

#include "FormattingTestSupport.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSError.h>

#include <gtest/gtest.h>

using namespace FormattingTest;

namespace {

Ref<NSRegularExpression> regex(const std::string& pattern, NSUInteger options = 0)
{
    Ref<NSError> error;
    Ref<NSRegularExpression> expression = NSRegularExpression::regularExpressionWithPattern(ns(pattern), options, &error);
    EXPECT_TRUE(expression) << pattern << " " << (error ? str(error->description()) : std::string());
    return expression;
}

NSRange whole(const std::string& utf8)
{
    return NSMakeRange(0, ns(utf8)->length());
}

std::string rangeText(NSRange range)
{
    if (range.location == static_cast<NSUInteger>(NSNotFound))
        return "{-}";
    return "{" + std::to_string(range.location) + "," + std::to_string(range.length) + "}";
}

// "{0,3}({0,1}{2,1})" per match: the whole range, then the groups'.
std::string matchText(NSArray* matches)
{
    std::string result;
    for (NSObject* object : *matches) {
        auto* match = cast<NSTextCheckingResult>(object);
        result += rangeText(match->range());
        if (match->numberOfRanges() < 2)
            continue;
        result += "(";
        for (NSUInteger i = 1; i < match->numberOfRanges(); ++i)
            result += rangeText(match->rangeAtIndex(i));
        result += ")";
    }
    return result;
}

TEST(RegularExpression, MatchesWithOptions)
{
    struct {
        const char* pattern;
        NSUInteger options;
        const char* string;
        const char* matches;
    } cases[] = {
        { "\\d+", 0, "a1b22c333", "{1,1}{3,2}{6,3}" },
        { "(\\w+)@(\\w+)\\.com", 0, "x ann@ex.com bob@test.com", "{2,10}({2,3}{6,2}){13,12}({13,3}{17,4})" },
        { "hello", 0, "Hello HELLO hello", "{12,5}" },
        { "hello", NSRegularExpressionCaseInsensitive, "Hello HELLO hello", "{0,5}{6,5}{12,5}" },
        { "^\\w+$", 0, "one\ntwo", "" },
        { "^\\w+$", NSRegularExpressionAnchorsMatchLines, "one\ntwo", "{0,3}{4,3}" },
        { "a.b", 0, "a\nb", "" },
        { "a.b", NSRegularExpressionDotMatchesLineSeparators, "a\nb", "{0,3}" },
        { "a+b", NSRegularExpressionIgnoreMetacharacters, "aab a+b", "{4,3}" },
        { "a b  # a comment", NSRegularExpressionAllowCommentsAndWhitespace, "a b ab", "{4,2}" },
        { "(a)|(b)", 0, "ab", "{0,1}({0,1}{-}){1,1}({-}{1,1})" },
        { "x*", 0, "ab", "{0,0}{1,0}{2,0}" },
        // Ranges count UTF-16 units: the emoji is two.
        { ".", 0, "a\xF0\x9F\x98\x80" "b", "{0,1}{1,2}{3,1}" },
        { "\xC3\xA9+", NSRegularExpressionCaseInsensitive, "caf\xC3\xA9 \xC3\x89\xC3\xA9", "{3,1}{5,2}" },
        { "a$", 0, "a\r\n", "{0,1}" },
        { "a$", NSRegularExpressionUseUnixLineSeparators, "a\r\n", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " in " + c.string);
        Ref<NSRegularExpression> expression = regex(c.pattern, c.options);
        ASSERT_TRUE(expression);
        EXPECT_EQ(expression->options(), c.options);
        Ref<NSArray> matches = expression->matchesInString(ns(c.string), 0, whole(c.string));
        EXPECT_EQ(matchText(matches), c.matches);
        EXPECT_EQ(expression->numberOfMatchesInString(ns(c.string), 0, whole(c.string)), matches->count());
        Ref<NSTextCheckingResult> first = expression->firstMatchInString(ns(c.string), 0, whole(c.string));
        EXPECT_EQ(rangeText(expression->rangeOfFirstMatchInString(ns(c.string), 0, whole(c.string))),
            matches->count() ? rangeText(first->range()) : std::string("{-}"));
        EXPECT_EQ(first ? first->regularExpression() : nullptr, matches->count() ? expression.get() : nullptr);
    }
    EXPECT_EQ(regex("(a)(b(c))")->numberOfCaptureGroups(), 3u);
    EXPECT_EQ(regex("abc")->numberOfCaptureGroups(), 0u);
}

TEST(RegularExpression, BadPatternsGiveAnError)
{
    for (const char* pattern : { "(", "[a-", "*a", "a{2,1}", "\\", "(?<name", "a)", "\\x{110000}", "[z-a]" }) {
        SCOPED_TRACE(pattern);
        Ref<NSError> error = NSError::errorWithDomain(NSSTR("stale"), 1, nullptr);
        EXPECT_FALSE(NSRegularExpression::regularExpressionWithPattern(ns(pattern), 0, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(str(error->domain()), str(NSCocoaErrorDomain));
        EXPECT_EQ(error->code(), 2048);
        EXPECT_EQ(str(dyn_cast<NSString>(error->userInfo()->objectForKey(NSSTR("NSInvalidValue")))), pattern);
        // The error slot may be absent.
        EXPECT_FALSE(NSRegularExpression::regularExpressionWithPattern(ns(pattern), 0, nullptr));
    }
    Ref<NSError> error = NSError::errorWithDomain(NSSTR("stale"), 1, nullptr);
    EXPECT_TRUE(NSRegularExpression::regularExpressionWithPattern(NSSTR("ok"), 0, &error));
    EXPECT_FALSE(error);
    EXPECT_EQ(raisedName([] { NSRegularExpression::regularExpressionWithPattern(nullptr, 0, nullptr); }), str(NSInvalidArgumentException));
}

TEST(RegularExpression, RangesAndMatchingOptions)
{
    struct {
        const char* label;
        const char* pattern;
        const char* string;
        NSRange range;
        NSUInteger options;
        const char* matches;
    } cases[] = {
        { "the range limits the search", "\\d", "1a2b3", NSMakeRange(1, 3), 0, "{2,1}" },
        { "anchored matches follow each other", "\\d", "12a3", NSMakeRange(0, 4), NSMatchingAnchored, "{0,1}{1,1}" },
        { "anchored at the range", "\\d", "12a3", NSMakeRange(1, 3), NSMatchingAnchored, "{1,1}" },
        { "anchored without a match at the start", "\\d", "a123", NSMakeRange(0, 4), NSMatchingAnchored, "" },
        { "^ matches at the range", "^\\d", "a1", NSMakeRange(1, 1), 0, "{1,1}" },
        { "^ only at the string's start", "^\\d", "a1", NSMakeRange(1, 1), NSMatchingWithoutAnchoringBounds, "" },
        { "a word boundary at the range", "\\b\\d", "a1", NSMakeRange(1, 1), 0, "{1,1}" },
        { "a word boundary sees past the range", "\\b\\d", "a1", NSMakeRange(1, 1), NSMatchingWithTransparentBounds, "" },
        { "lookahead stops at the range", "\\d(?=b)", "1b", NSMakeRange(0, 1), 0, "" },
        { "lookahead sees past the range", "\\d(?=b)", "1b", NSMakeRange(0, 1), NSMatchingWithTransparentBounds, "{0,1}" },
        { "an empty range", "x*", "abc", NSMakeRange(3, 0), 0, "{3,0}" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(matchText(regex(c.pattern)->matchesInString(ns(c.string), c.options, c.range)), c.matches);
    }

    Ref<NSRegularExpression> digits = regex("\\d");
    EXPECT_EQ(raisedName([&] { digits->matchesInString(NSSTR("abc"), 0, NSMakeRange(2, 2)); }), str(NSRangeException));
    EXPECT_EQ(raisedName([&] { digits->numberOfMatchesInString(NSSTR("abc"), 0, NSMakeRange(4, 0)); }), str(NSRangeException));
    EXPECT_EQ(raisedName([&] { digits->firstMatchInString(nullptr, 0, NSMakeRange(0, 0)); }), str(NSInvalidArgumentException));
    EXPECT_EQ(rangeText(digits->rangeOfFirstMatchInString(NSSTR("abc"), 0, NSMakeRange(0, 3))), "{-}");
    EXPECT_FALSE(digits->firstMatchInString(NSSTR("abc"), 0, NSMakeRange(0, 3)));
    NSRange none = digits->rangeOfFirstMatchInString(NSSTR("abc"), 0, NSMakeRange(0, 3));
    EXPECT_EQ(none.location, static_cast<NSUInteger>(NSNotFound));
    EXPECT_EQ(none.length, 0u);
}

TEST(RegularExpression, EnumerationStopsAndReports)
{
    Ref<NSRegularExpression> digits = regex("\\d+");
    Ref<NSString> string = NSSTR("1 22 333");

    std::vector<std::string> calls;
    auto record = [&](NSTextCheckingResult* result, NSMatchingFlags flags, bool*) {
        calls.push_back((result ? rangeText(result->range()) : std::string("nil")) + " " + std::to_string(flags));
    };
    digits->enumerateMatchesInString(string, NSMatchingReportCompletion, NSMakeRange(0, 8), record);
    // The last match reaches the end of the text, so the search hit it.
    EXPECT_EQ(calls, (std::vector<std::string> { "{0,1} 0", "{2,2} 0", "{5,3} 4", "nil 6" }));

    calls.clear();
    digits->enumerateMatchesInString(string, NSMatchingReportCompletion, NSMakeRange(0, 8), [&](NSTextCheckingResult* result, NSMatchingFlags flags, bool* stop) {
        record(result, flags, stop);
        *stop = result && result->range().location == 2;
    });
    // A stopped search makes no completion call.
    EXPECT_EQ(calls, (std::vector<std::string> { "{0,1} 0", "{2,2} 0" }));

    // A long search reports progress, and stopping there ends it.
    Ref<NSString> haystack = ns(std::string(20000, 'a') + "x");
    int progressCalls = 0;
    int matches = 0;
    regex("x")->enumerateMatchesInString(haystack, NSMatchingReportProgress | NSMatchingReportCompletion, NSMakeRange(0, haystack->length()),
        [&](NSTextCheckingResult* result, NSMatchingFlags flags, bool* stop) {
            if (result) {
                ++matches;
                return;
            }
            EXPECT_EQ(flags, NSMatchingProgress);
            ++progressCalls;
            *stop = true;
        });
    EXPECT_EQ(progressCalls, 1);
    EXPECT_EQ(matches, 0);

    // An exception from a progress call reaches the caller.
    EXPECT_EQ(raisedName([&] {
        regex("x")->enumerateMatchesInString(haystack, NSMatchingReportProgress, NSMakeRange(0, haystack->length()), [](NSTextCheckingResult* result, NSMatchingFlags, bool*) {
            if (!result)
                NSException::raise(NSGenericException, "from the block");
        });
    }),
        str(NSGenericException));
    // Counting ignores the reporting options.
    EXPECT_EQ(regex("x")->numberOfMatchesInString(haystack, NSMatchingReportProgress | NSMatchingReportCompletion, NSMakeRange(0, haystack->length())), 1u);
}

TEST(RegularExpression, TemplateReplacement)
{
    struct {
        const char* pattern;
        const char* string;
        NSRange range;
        const char* replacementTemplate;
        const char* expected;
    } cases[] = {
        { "(\\w+)@(\\w+)", "ann@ex, bob@test", NSMakeRange(0, 16), "$2 at $1", "ex at ann, test at bob" },
        { "\\d+", "a1b22", NSMakeRange(0, 5), "<$0$0>", "a<11>b<2222>" },
        { "\\d+", "a1b22", NSMakeRange(0, 5), "\\$0\\\\", "a$0\\b$0\\" },
        { "(\\d)", "a1", NSMakeRange(0, 2), "$12", "a12" },
        { "(\\d)", "a1", NSMakeRange(0, 2), "[$9]", "a[]" },
        { "(\\d)", "a1", NSMakeRange(0, 2), "cost $", "acost $" },
        { "(a)|(b)", "ab", NSMakeRange(0, 2), "[$1$2]", "[a][b]" },
        { "\\d", "1a2a3", NSMakeRange(1, 3), "#", "1a#a3" },
        { "z", "abc", NSMakeRange(0, 3), "#", "abc" },
        { "", "ab", NSMakeRange(0, 2), "-", "-a-b-" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " -> " + c.replacementTemplate);
        EXPECT_EQ(str(regex(c.pattern)->stringByReplacingMatchesInString(ns(c.string), 0, c.range, ns(c.replacementTemplate))), c.expected);
    }

    // Groups with twelve captures take "$12" as one reference.
    Ref<NSRegularExpression> twelve = regex("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)");
    EXPECT_EQ(str(twelve->stringByReplacingMatchesInString(NSSTR("abcdefghijkl"), 0, NSMakeRange(0, 12), NSSTR("$12$1"))), "la");

    // A result found in one string, applied where the text has moved.
    Ref<NSRegularExpression> group = regex("(b)");
    Ref<NSTextCheckingResult> result = group->firstMatchInString(NSSTR("ab"), 0, NSMakeRange(0, 2));
    EXPECT_EQ(str(group->replacementStringForResult(result, NSSTR("xxab"), 2, NSSTR("<$1>"))), "<b>");
    EXPECT_EQ(raisedName([&] { group->replacementStringForResult(result, NSSTR("ab"), 5, NSSTR("$1")); }), str(NSRangeException));

    Ref<NSString> literal = NSRegularExpression::escapedTemplateForString(NSSTR("$1 \\n"));
    EXPECT_EQ(str(regex("x")->stringByReplacingMatchesInString(NSSTR("x"), 0, NSMakeRange(0, 1), literal)), "$1 \\n");
}

TEST(RegularExpression, EscapedPatternsMatchLiterally)
{
    const char* strings[] = { "a.b*c", "(x)[y]{z}", "^$|\\/", "a b#c-d", "tab\there\nline", "?+", "caf\xC3\xA9" };
    NSUInteger optionSets[] = { 0, NSRegularExpressionAllowCommentsAndWhitespace, NSRegularExpressionCaseInsensitive | NSRegularExpressionDotMatchesLineSeparators };
    for (const char* string : strings) {
        for (NSUInteger options : optionSets) {
            SCOPED_TRACE(std::string(string) + " options " + std::to_string(options));
            Ref<NSString> escaped = NSRegularExpression::escapedPatternForString(ns(string));
            Ref<NSRegularExpression> expression = regex(str(escaped), options);
            ASSERT_TRUE(expression);
            Ref<NSString> haystack = ns(std::string("<") + string + ">" + string);
            EXPECT_EQ(matchText(expression->matchesInString(haystack, 0, NSMakeRange(0, haystack->length()))),
                rangeText(NSMakeRange(1, ns(string)->length())) + rangeText(NSMakeRange(2 + ns(string)->length(), ns(string)->length())));
        }
    }
    EXPECT_EQ(str(NSRegularExpression::escapedPatternForString(NSSTR("a.b"))), "a\\.b");
    EXPECT_FALSE(NSRegularExpression::escapedPatternForString(nullptr));
}

TEST(RegularExpression, ResultsAndEquality)
{
    Ref<NSRegularExpression> expression = regex("(a)|(b)");
    Ref<NSTextCheckingResult> result = expression->firstMatchInString(NSSTR("xb"), 0, NSMakeRange(0, 2));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->resultType(), NSTextCheckingTypeRegularExpression);
    EXPECT_EQ(result->numberOfRanges(), 3u);
    EXPECT_EQ(raisedName([&] { result->rangeAtIndex(3); }), str(NSRangeException));
    Ref<NSTextCheckingResult> moved = result->resultByAdjustingRangesWithOffset(10);
    EXPECT_EQ(rangeText(moved->range()), "{11,1}");
    EXPECT_EQ(rangeText(moved->rangeAtIndex(1)), "{-}");
    EXPECT_EQ(rangeText(moved->rangeAtIndex(2)), "{11,1}");
    EXPECT_EQ(raisedName([&] { result->resultByAdjustingRangesWithOffset(-2); }), str(NSRangeException));

    EXPECT_TRUE(expression->isEqual(regex("(a)|(b)")));
    EXPECT_EQ(expression->hash(), regex("(a)|(b)")->hash());
    EXPECT_FALSE(expression->isEqual(regex("(a)|(b)", NSRegularExpressionCaseInsensitive)));
    EXPECT_FALSE(expression->isEqual(regex("(b)|(a)")));
    EXPECT_EQ(str(expression->pattern()), "(a)|(b)");
}

}
