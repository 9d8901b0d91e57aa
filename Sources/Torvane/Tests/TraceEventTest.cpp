// Trace events and their printed form.
#include <ti/quintar/lib/utils/TraceEvent.h>

#include <gtest/gtest.h>

#include <sstream>

using namespace halvora::quintar;

namespace {

TimePoint atMicros(int64_t micros)
{
    return TimePoint(std::chrono::microseconds(micros));
}

} // namespace

TEST(TraceEvent, PrintedForm)
{
    TraceEvent plain("dns_resolution", 1);
    EXPECT_EQ(plain.toString(), "TraceEvent(name='dns_resolution', id='1', parentID='0', start='0', end='0', metaData='{}')");

    TraceEvent connect("transport_connect", 4294967295u, 7);
    connect.setStartTime(atMicros(1234567));
    connect.setEndTime(atMicros(2000999));
    connect.addMeta("b", "2");
    connect.addMeta("a", "1");
    EXPECT_EQ(connect.toString(),
        "TraceEvent(name='transport_connect', id='4294967295', parentID='7', start='1234', end='2000', "
        "metaData='{a: 1, b: 2, }')");
    std::ostringstream out;
    out << connect;
    EXPECT_EQ(out.str(), connect.toString());
}

TEST(TraceEvent, TimesAreLowThirtyTwoBitsOfMilliseconds)
{
    struct Case {
        int64_t micros;
        const char* printed;
    } cases[] = {
        {1700000000123456LL, "-807049093"}, // 1700000000123 ms narrowed
        {2147483647000LL, "2147483647"},
        {2147483648000LL, "-2147483648"},
        {4294967296000LL, "0"},
        {999LL, "0"},
    };
    for (const auto& c : cases) {
        TraceEvent event("e");
        event.setStartTime(atMicros(c.micros));
        std::string printed = event.toString();
        EXPECT_NE(printed.find(std::string("start='") + c.printed + "'"), std::string::npos) << printed;
    }
}

TEST(TraceEvent, ClockAndMetadata)
{
    struct FixedClock : TimeUtil {
        TimePoint now() const override { return atMicros(5000); }
    } clock;
    TraceEvent event("e", 2, 1);
    event.start(clock);
    event.end(clock);
    EXPECT_EQ(event.getStartTime(), atMicros(5000));
    EXPECT_EQ(event.getEndTime(), atMicros(5000));
    event.addMeta("k", "first");
    event.addMeta("k", "second");
    EXPECT_EQ(event.getMetaData().size(), 1u);
    EXPECT_NE(event.toString().find("metaData='{k: second, }'"), std::string::npos);

    event.addMeta("n", 3);
    EXPECT_THROW(event.toString(), mossbank::TypeError);
}
