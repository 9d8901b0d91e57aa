// The library clock: never backwards on one thread, separate per thread.
#include <ti/quintar/lib/utils/Time.h>

#include <gtest/gtest.h>

#include <thread>

using namespace halvora::quintar;

namespace {

TimePoint atMicros(int64_t micros)
{
    return TimePoint(std::chrono::microseconds(micros));
}

// Runs `body` on a fresh thread, whose last value starts at zero.
template <class Body>
void onNewThread(Body body)
{
    std::thread thread(body);
    thread.join();
}

} // namespace

TEST(TimeUtil, NowFollowsTheSystemClock)
{
    auto before = std::chrono::time_point_cast<std::chrono::microseconds>(SystemClock::now());
    TimeUtil clock;
    TimePoint first = clock.now();
    TimePoint second = getCurrentTime();
    auto after = std::chrono::time_point_cast<std::chrono::microseconds>(SystemClock::now());
    EXPECT_GE(first, before);
    EXPECT_LE(first, second);
    EXPECT_LE(second, after);
}

TEST(TimeUtil, ClockSetBackRepeatsTheLastValueUntilPassed)
{
    onNewThread([] {
        // Stand-ins for system clock readings, the second after a set-back.
        EXPECT_EQ(latestTimeOnThread(atMicros(1000)), atMicros(1000));
        EXPECT_EQ(latestTimeOnThread(atMicros(400)), atMicros(1000));
        EXPECT_EQ(latestTimeOnThread(atMicros(1000)), atMicros(1000));
        EXPECT_EQ(latestTimeOnThread(atMicros(1001)), atMicros(1001));
    });
}

TEST(TimeUtil, ThreadsKeepTheirOwnLastValue)
{
    TimePoint future = getCurrentTime() + std::chrono::hours(24 * 365);
    onNewThread([future] {
        EXPECT_EQ(latestTimeOnThread(future), future);
        EXPECT_EQ(getCurrentTime(), future);
    });
    EXPECT_LT(getCurrentTime(), future);
    onNewThread([] { EXPECT_EQ(latestTimeOnThread(atMicros(1)), atMicros(1)); });
}
