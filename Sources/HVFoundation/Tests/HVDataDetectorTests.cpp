// HVDataDetectorTests.cpp: the link filter over the platform's detector.
#include <HVFoundation/HVDataDetector.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSError.h>
#include <Foundation/NSURL.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

NSRange whole(NSString* text)
{
    return NSMakeRange(0, text->length());
}

// The texts of the results, in order.
std::vector<std::string> found(HVDataDetector* detector, NSString* text)
{
    std::vector<std::string> result;
    Ref<NSArray> matches = detector->matchesInString(text, 0, whole(text));
    for (NSObject* object : *matches) {
        auto* match = cast<NSTextCheckingResult>(object);
        result.push_back(text->substringWithRange(match->range())->utf8());
    }
    return result;
}

}

TEST(HVDataDetector, LinkFilterKeepsWebLinksAndHostNames)
{
    NSString* text = NSSTR("mail bob@example.com or mailto:ann@example.org, see HTTPS://Example.com/a "
                           "and www.example.net, not ftp://files.example.com/x, call 555-123-4567");
    struct Case {
        const char* name;
        uint64_t types;
        std::vector<std::string> expected;
    } cases[] = {
        { "links, filtered", NSTextCheckingTypeLink, { "HTTPS://Example.com/a", "www.example.net" } },
        { "links and phones, filtered", NSTextCheckingTypeLink | NSTextCheckingTypePhoneNumber, { "HTTPS://Example.com/a", "www.example.net", "555-123-4567" } },
        { "phones asked for in the upper half", NSTextCheckingTypePhoneNumber << 32, { "555-123-4567" } },
        { "bit 37 turns the filter off", HVDataDetectorTypeAllLinks,
            { "bob@example.com", "mailto:ann@example.org", "HTTPS://Example.com/a", "www.example.net", "ftp://files.example.com/x" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<HVDataDetector> detector = HVDataDetector::dataDetectorWithTypes(c.types, nullptr);
        ASSERT_TRUE(detector);
        EXPECT_EQ(detector->hvTypes(), c.types);
        EXPECT_EQ(found(detector.get(), text), c.expected);
        // Counting goes through the same filter.
        EXPECT_EQ(detector->numberOfMatchesInString(text, 0, whole(text)), c.expected.size());
    }
}

TEST(HVDataDetector, CheckLinkCandidateJudgesTheMatchedText)
{
    Ref<HVDataDetector> detector = HVDataDetector::dataDetectorWithTypes(NSTextCheckingTypeLink, nullptr);
    Ref<HVDataDetector> unfiltered = HVDataDetector::dataDetectorWithTypes(NSTextCheckingTypeLink | HVDataDetectorTypeAllLinks, nullptr);
    struct Case {
        const char* text;
        bool accepted;
    } cases[] = {
        { "http://example.com", true },
        { "HtTp://example.com/x?y=1", true },
        { "https://example.com", true },
        { "mailto:a@example.com", false },
        { "myapp://open", false },
        { "example.com/path", true },
        { "someone@example.com", false },
        { "//localhost/path", false },
        { "//host.example.com/path", true },
        { "not a url", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Ref<NSString> text = NSString::stringWithUTF8String(c.text);
        Ref<NSTextCheckingResult> candidate = NSTextCheckingResult::linkCheckingResultWithRange(whole(text), nullptr);
        EXPECT_EQ(detector->checkLinkCandidate(candidate.get(), text.get()), c.accepted);
        EXPECT_TRUE(unfiltered->checkLinkCandidate(candidate.get(), text.get()));
    }
}

TEST(HVDataDetector, FirstMatchSkipsRejectedLinks)
{
    Ref<HVDataDetector> detector = HVDataDetector::dataDetectorWithTypes(NSTextCheckingTypeLink, nullptr);
    NSString* text = NSSTR("write to x@example.com or visit example.org today");
    Ref<NSTextCheckingResult> first = detector->firstMatchInString(text, 0, whole(text));
    ASSERT_TRUE(first);
    EXPECT_EQ(text->substringWithRange(first->range())->utf8(), "example.org");
    EXPECT_TRUE(NSEqualRanges(detector->rangeOfFirstMatchInString(text, 0, whole(text)), first->range()));

    NSString* plain = NSSTR("only x@example.com here");
    EXPECT_EQ(detector->firstMatchInString(plain, 0, whole(plain)), nullptr);
    NSRange none = detector->rangeOfFirstMatchInString(plain, 0, whole(plain));
    EXPECT_EQ(none.location, static_cast<NSUInteger>(NSNotFound));
    EXPECT_EQ(none.length, 0u);
}

TEST(HVDataDetector, ReportingCallsPassThrough)
{
    Ref<HVDataDetector> detector = HVDataDetector::dataDetectorWithTypes(NSTextCheckingTypeLink, nullptr);
    NSString* text = NSSTR("a@example.com and example.org");
    std::vector<std::string> calls;
    detector->enumerateMatchesInString(text, NSMatchingReportCompletion, whole(text), [&](NSTextCheckingResult* result, NSMatchingFlags flags, bool*) {
        calls.push_back(result ? text->substringWithRange(result->range())->utf8() : (flags & NSMatchingCompleted) ? "completed" : "?");
    });
    EXPECT_EQ(calls, (std::vector<std::string> { "example.org", "completed" }));
}

TEST(HVDataDetector, TypesTheDetectorCannotFindGiveAnError)
{
    Ref<NSError> error;
    EXPECT_EQ(HVDataDetector::dataDetectorWithTypes(NSTextCheckingTypeDate, &error), nullptr);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->domain()->isEqualToString(NSCocoaErrorDomain));
    EXPECT_TRUE(HVDataDetector::dataDetectorWithTypes(NSTextCheckingTypeLink << 32, &error));
    EXPECT_FALSE(error);
}
