// SkipListener.h: under CI a skipped test fails.
#pragma once

#include <gtest/gtest.h>

namespace Testing {

// A skip hides a lost capability (a peer that is not installed, a system
// call the machine refuses), so when the environment variable CI is set each
// skipped test gets a failure carrying its skip message, unless the test
// said that its skip is expected before skipping:
//     RecordProperty("expected_skip", "why");
// Listeners hear the end of a test in reverse order: appended after the
// result printer, this one adds the failure before the printer reports it.
class SkipListener : public testing::EmptyTestEventListener {
public:
    void OnTestEnd(const testing::TestInfo&) override;
};

}
