// Kept apart from the bug-report tests: a logger fixes the caches directory
// for the process, which the directories tests must see first.
#include <HVBase/HVFileStreamLogger.h>

#include <HVBase/HVBugReportData.h>

#include <HVBaseTestSupport/SoftAssertCapture.h>

#include <Foundation/NSArray.h>

using HVFileStreamLoggerRegistrationTest = SoftAssertCapture;

TEST_F(HVFileStreamLoggerRegistrationTest, RegistersItsDirectoryForBugReports)
{
    auto logger = make<HVFileStreamLogger>(NSSTR("HVBugReportTestStream"));
    Ref<NSArray> paths = HVBugReportData::sharedBugReportData()->allAttachmentPaths();
    ASSERT_GT(paths->count(), 0u);
    EXPECT_TRUE(cast<NSString>(paths->lastObject())->isEqualToString(logger->logDirectoryPath()->path().get()));

    // A logger without a usable module registers nothing.
    auto unusable = make<HVFileStreamLogger>(NSSTR(""));
    EXPECT_EQ(HVBugReportData::sharedBugReportData()->allAttachmentPaths()->count(), paths->count());
    takeAssertions();
}
