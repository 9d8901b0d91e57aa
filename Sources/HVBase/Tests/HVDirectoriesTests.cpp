#include <HVBase/HVDirectories.h>

#include <Foundation/NSArray.h>
#include <Foundation/NSPathUtilities.h>

#include <gtest/gtest.h>

#include <unistd.h>

TEST(HVDirectories, StandardDirectoriesOfTheContainer)
{
    std::string home = NSHomeDirectory()->utf8();
    EXPECT_EQ(HVDocumentsDirectoryPath()->utf8(), home + "/Documents");
    EXPECT_EQ(HVCachesDirectoryPath()->utf8(), home + "/Library/Caches");
    EXPECT_EQ(HVCachesDirectoryPath(), HVCachesDirectoryPath());
    EXPECT_EQ(HVCachesDirectoryURL(), HVCachesDirectoryURL());
    EXPECT_TRUE(HVCachesDirectoryURL()->isFileURL());
    EXPECT_TRUE(HVCachesDirectoryURL()->path()->isEqualToString(HVCachesDirectoryPath()));
    EXPECT_EQ(HVLibraryDirectoryURL()->path()->utf8(), home + "/Library");
    std::string temporary = NSTemporaryDirectory()->utf8();
    EXPECT_EQ(HVTemporaryDirectoryURL()->path()->utf8() + "/", temporary);
}

TEST(HVDirectories, UnitTestsAreRecognisedByATestCaseClass)
{
    // The answer is worked out once per process: asked in a child that
    // registers the class first. (A child runs this test only up to its
    // own statement, so the check below has not run in it.)
    for (const char* name : { "SenTestCase", "XCTest" }) {
        SCOPED_TRACE(name);
        EXPECT_EXIT(
            {
                objc_registerClass(name, NSObject::classObject(), nullptr, {}, {});
                _exit(HVIsRunningUnitTests() ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
    EXPECT_FALSE(HVIsRunningUnitTests()) << "no class of a unit-test harness here";
}

TEST(HVDirectories, JoiningStrings)
{
    struct Case {
        std::initializer_list<NSString*> strings;
        const char* joined;
    } cases[] = {
        { {}, "" },
        { { NSSTR("a") }, "a" },
        { { NSSTR("a"), NSSTR("b"), NSSTR("c") }, "a, b, c" },
        { { NSSTR("a"), nullptr, NSSTR("c") }, "a" },
        { { NSSTR(""), NSSTR("") }, ", " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.joined);
        EXPECT_EQ(HVStringByJoiningStrings(NSSTR(", "), c.strings)->utf8(), c.joined);
    }
}
