// TestMain.cpp: the main of every test executable.
//
// Tests run on the process's initial thread, which is the main thread and
// owns the main run loop; they run outside any run of it, so the main queue
// is drained only while a test pumps the loop (Testing/RunLoopPump.h). Each
// test gets a temporary application container. Under CI a skipped test fails.
#include "ApplicationContainerListener.h"
#include "SkipListener.h"

#include <CoreFoundation/CFRunLoop.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleMock(&argc, argv);
    // Worker threads exist early; a death test re-runs the binary instead of
    // forking a process that has them.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CFRunLoopGetMain();
    testing::UnitTest::GetInstance()->listeners().Append(new Testing::ApplicationContainerListener);
    testing::UnitTest::GetInstance()->listeners().Append(new Testing::SkipListener);
    return RUN_ALL_TESTS();
}
