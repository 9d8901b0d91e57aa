// SkipListener.cpp: under CI a skipped test fails.
#include "SkipListener.h"

#include <cstdlib>
#include <string>

namespace Testing {

constexpr const char kExpectedSkip[] = "expected_skip";

void SkipListener::OnTestEnd(const testing::TestInfo& test)
{
    const char* ci = std::getenv("CI");
    if (!ci || !*ci || !test.result()->Skipped())
        return;
    const testing::TestResult& result = *test.result();
    for (int i = 0; i < result.test_property_count(); ++i) {
        if (result.GetTestProperty(i).key() == std::string(kExpectedSkip))
            return;
    }
    for (int i = 0; i < result.total_part_count(); ++i) {
        const testing::TestPartResult& part = result.GetTestPartResult(i);
        if (part.skipped()) {
            ADD_FAILURE_AT(part.file_name() ? part.file_name() : "(unknown)", part.line_number())
                << "skipped, which fails under CI: " << part.message();
            return;
        }
    }
}

}
