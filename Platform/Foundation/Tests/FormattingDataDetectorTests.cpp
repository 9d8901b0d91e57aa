// FormattingDataDetectorTests.cpp: links and phone numbers found in text,
// the detector's types, and subclasses that filter its enumeration.
#include <Foundation/NSDataDetector.h>

#include "FormattingTestSupport.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSError.h>
#include <Foundation/NSURL.h>

#include <gtest/gtest.h>

using namespace FormattingTest;

namespace {

Ref<NSDataDetector> detector(NSTextCheckingTypes types)
{
    Ref<NSError> error;
    Ref<NSDataDetector> detector = NSDataDetector::dataDetectorWithTypes(types, &error);
    EXPECT_TRUE(detector);
    EXPECT_FALSE(error);
    return detector;
}

// "text -> value" per result: the URL of a link, the number of a phone.
std::string found(NSDataDetector* detector, const std::string& utf8)
{
    Ref<NSString> string = ns(utf8);
    std::string result;
    Ref<NSArray> matches = detector->matchesInString(string, 0, NSMakeRange(0, string->length()));
    for (NSObject* object : *matches) {
        auto* match = cast<NSTextCheckingResult>(object);
        if (!result.empty())
            result += " | ";
        result += str(string->substringWithRange(match->range())) + " -> ";
        if (match->resultType() == NSTextCheckingTypeLink)
            result += str(match->URL()->absoluteString());
        else if (match->resultType() == NSTextCheckingTypePhoneNumber)
            result += "tel " + str(match->phoneNumber());
        else
            result += "?";
    }
    return result;
}

TEST(DataDetector, FindsLinks)
{
    struct {
        const char* string;
        const char* expected;
    } cases[] = {
        { "see http://example.com/a?b=1.", "http://example.com/a?b=1 -> http://example.com/a?b=1" },
        { "HTTPS://Example.com/Path", "HTTPS://Example.com/Path -> HTTPS://Example.com/Path" },
        { "mail ann@example.com now", "ann@example.com -> mailto:ann@example.com" },
        { "write to mailto:bob@test.org!", "mailto:bob@test.org -> mailto:bob@test.org" },
        { "visit www.example.co.uk/path, ok", "www.example.co.uk/path -> http://www.example.co.uk/path" },
        { "example.com", "example.com -> http://example.com" },
        { "host.de:8080/x", "host.de:8080/x -> http://host.de:8080/x" },
        { "(see http://x.com/a_(b))", "http://x.com/a_(b) -> http://x.com/a_(b)" },
        { "(http://x.com/ab)", "http://x.com/ab -> http://x.com/ab" },
        { "open myapp://item/7 now", "myapp://item/7 -> myapp://item/7" },
        { "a http://a.com and b.org.", "http://a.com -> http://a.com | b.org -> http://b.org" },
        { "version 2.0, e.g. file.txt or a.b", "" },
        { "http:// alone", "" },
        { "user@localhost", "" },
        { "", "" },
    };
    Ref<NSDataDetector> links = detector(NSTextCheckingTypeLink);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.string);
        EXPECT_EQ(found(links, c.string), c.expected);
    }
}

TEST(DataDetector, FindsPhoneNumbers)
{
    struct {
        const char* string;
        const char* expected;
    } cases[] = {
        { "Call 555-123-4567 now", "555-123-4567 -> tel 555-123-4567" },
        { "+1 (415) 555-0100", "+1 (415) 555-0100 -> tel +1 (415) 555-0100" },
        { "Berlin: +49 30 1234567.", "+49 30 1234567 -> tel +49 30 1234567" },
        { "030.1234.5678", "030.1234.5678 -> tel 030.1234.5678" },
        { "5551234567", "5551234567 -> tel 5551234567" },
        { "pi is 3.14159265", "" },
        { "on 2014-03-09", "" },
        { "code 12345", "" },
        { "1234567890123456", "" },
        { "order A5551234567", "" },
    };
    Ref<NSDataDetector> phones = detector(NSTextCheckingTypePhoneNumber);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.string);
        EXPECT_EQ(found(phones, c.string), c.expected);
    }
}

TEST(DataDetector, TypesChooseWhatIsReported)
{
    const char* string = "Call 555-123-4567 or see example.com/5551234567";
    EXPECT_EQ(found(detector(NSTextCheckingTypeLink), string), "example.com/5551234567 -> http://example.com/5551234567");
    // Digits inside a link are not a phone number.
    EXPECT_EQ(found(detector(NSTextCheckingTypePhoneNumber), string), "555-123-4567 -> tel 555-123-4567");
    EXPECT_EQ(found(detector(NSTextCheckingTypeLink | NSTextCheckingTypePhoneNumber), string),
        "555-123-4567 -> tel 555-123-4567 | example.com/5551234567 -> http://example.com/5551234567");
    // Custom types in the upper half are not the detector's business.
    EXPECT_EQ(found(detector(NSTextCheckingTypeLink | (NSTextCheckingTypePhoneNumber << 32)), string), "example.com/5551234567 -> http://example.com/5551234567");

    for (NSTextCheckingTypes types : { NSTextCheckingTypes(0), NSTextCheckingTypes(NSTextCheckingTypeDate), NSTextCheckingTypes(NSTextCheckingTypeLink) << 32 }) {
        SCOPED_TRACE(types);
        Ref<NSError> error;
        EXPECT_FALSE(NSDataDetector::dataDetectorWithTypes(types, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(str(error->domain()), str(NSCocoaErrorDomain));
        EXPECT_EQ(error->code(), 2048);
    }
    EXPECT_EQ(detector(NSTextCheckingTypeLink)->checkingTypes(), NSTextCheckingTypes(NSTextCheckingTypeLink));
}

TEST(DataDetector, RangesOptionsAndCounts)
{
    Ref<NSDataDetector> both = detector(NSTextCheckingTypeLink | NSTextCheckingTypePhoneNumber);
    Ref<NSString> string = NSSTR("a.com b.com 555-123-4567");
    EXPECT_EQ(both->numberOfMatchesInString(string, 0, NSMakeRange(0, string->length())), 3u);
    EXPECT_EQ(both->numberOfMatchesInString(string, 0, NSMakeRange(6, 5)), 1u);
    Ref<NSTextCheckingResult> first = both->firstMatchInString(string, 0, NSMakeRange(2, string->length() - 2));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->range().location, 6u);
    EXPECT_EQ(first->resultType(), NSTextCheckingTypeLink);
    EXPECT_EQ(both->rangeOfFirstMatchInString(NSSTR("nothing here"), 0, NSMakeRange(0, 12)).location, static_cast<NSUInteger>(NSNotFound));

    std::vector<NSUInteger> flags;
    both->enumerateMatchesInString(string, NSMatchingReportCompletion, NSMakeRange(0, string->length()), [&](NSTextCheckingResult* result, NSMatchingFlags matchFlags, bool*) {
        flags.push_back(result ? 0 : matchFlags & NSMatchingCompleted);
    });
    EXPECT_EQ(flags, (std::vector<NSUInteger> { 0, 0, 0, NSMatchingCompleted }));
    EXPECT_EQ(raisedName([&] { both->matchesInString(string, 0, NSMakeRange(0, 99)); }), str(NSRangeException));
}

// A detector that reports only https links, as a stricter subclass would.
class SecureLinkDetector : public NSDataDetector {
    OBJC_CLASS(SecureLinkDetector, NSDataDetector)
public:
    SecureLinkDetector()
        : NSDataDetector(NSTextCheckingTypeLink)
    {
    }
    void enumerateMatchesInString(NSString* string, NSUInteger options, NSRange range, const NSMatchingBlock& block) const override
    {
        NSDataDetector::enumerateMatchesInString(string, options, range, [&](NSTextCheckingResult* result, NSMatchingFlags flags, bool* stop) {
            if (!result || str(result->URL()->scheme()->lowercaseString()) == "https")
                block(result, flags, stop);
        });
    }
};
OBJC_REGISTER_CLASS(SecureLinkDetector)

TEST(DataDetector, CountsAndCollectionsFollowASubclassesEnumeration)
{
    Ref<SecureLinkDetector> secure = make<SecureLinkDetector>();
    Ref<NSString> string = NSSTR("http://a.com https://b.com c.com HTTPS://d.com");
    NSRange range = NSMakeRange(0, string->length());
    EXPECT_EQ(secure->numberOfMatchesInString(string, 0, range), 2u);
    EXPECT_EQ(secure->matchesInString(string, 0, range)->count(), 2u);
    EXPECT_EQ(secure->rangeOfFirstMatchInString(string, 0, range).location, 13u);
    EXPECT_EQ(str(secure->firstMatchInString(string, 0, range)->URL()->absoluteString()), "https://b.com");
}

}
