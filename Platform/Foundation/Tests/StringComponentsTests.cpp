// StringComponentsTests.cpp: the NSString methods that answer arrays.
#include <Foundation/NSArray.h>
#include <Foundation/NSCharacterSet.h>
#include <Foundation/NSString.h>

#include "StringsTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace StringsTest;

namespace {

std::vector<std::string> texts(const NSArray* array)
{
    std::vector<std::string> out;
    for (NSUInteger i = 0; i < array->count(); ++i)
        out.push_back(str(dyn_cast<NSString>(array->objectAtIndex(i))));
    return out;
}

using Texts = std::vector<std::string>;

TEST(StringComponents, SeparatedByString)
{
    struct {
        const char* input;
        const char* separator;
        Texts expected;
    } cases[] = {
        { "a,b,,c", ",", { "a", "b", "", "c" } },
        { "", ",", { "" } },
        { ",", ",", { "", "" } },
        { "abc", ",", { "abc" } },
        { "a::b::", "::", { "a", "b", "" } },
        { "abc", "", { "abc" } },
        { "😀x😀", "x", { "😀", "😀" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " by " + c.separator);
        EXPECT_EQ(texts(ns(c.input)->componentsSeparatedByString(ns(c.separator))), c.expected);
    }
    EXPECT_EQ(raisedName([] { NSSTR("a")->componentsSeparatedByString(nullptr); }), "NSInvalidArgumentException");
}

TEST(StringComponents, SeparatedByCharacters)
{
    NSCharacterSet* whitespace = NSCharacterSet::whitespaceAndNewlineCharacterSet();
    EXPECT_EQ(texts(ns("a b\n\nc")->componentsSeparatedByCharactersInSet(whitespace)), (Texts { "a", "b", "", "c" }));
    EXPECT_EQ(texts(ns("")->componentsSeparatedByCharactersInSet(whitespace)), (Texts { "" }));
    Ref<NSCharacterSet> emoji = NSCharacterSet::characterSetWithCharactersInString(NSSTR("😀"));
    EXPECT_EQ(texts(ns("a😀b")->componentsSeparatedByCharactersInSet(emoji)), (Texts { "a", "b" }));
}

TEST(StringComponents, PathComponents)
{
    struct {
        const char* path;
        Texts expected;
    } cases[] = {
        { "tmp/scratch", { "tmp", "scratch" } },
        { "/tmp/scratch", { "/", "tmp", "scratch" } },
        { "/tmp//scratch/", { "/", "tmp", "scratch", "/" } },
        { "/", { "/" } },
        { "", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(texts(ns(c.path)->pathComponents()), c.expected);
    }
}

}
