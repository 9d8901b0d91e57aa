// The circular log: the ring of last messages and their formatted lines.
#include <ti/quintar/lib/utils/CircularLogSink.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace halvora::quintar;

namespace {

// A clock the test sets by hand; shared with the sink that owns it.
class ManualTime : public TimeUtil {
public:
    explicit ManualTime(int64_t* micros)
        : micros_(micros)
    {
    }
    TimePoint now() const override { return TimePoint(std::chrono::microseconds(*micros_)); }

private:
    int64_t* micros_;
};

// 13:04:05 UTC on some day.
constexpr int64_t kDayStart = 1700006400LL * 1000000;
constexpr int64_t kAt130405 = kDayStart + (13 * 3600 + 4 * 60 + 5) * 1000000LL;

struct SinkFixture : ::testing::Test {
    CircularLogSink makeSink(uint32_t size) { return CircularLogSink(std::make_unique<ManualTime>(&now), size); }
    int64_t now {kAt130405};
};

std::vector<std::string> texts(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    for (const auto& line : lines)
        out.push_back(line.substr(line.find(' ') + 1));
    return out;
}

} // namespace

TEST_F(SinkFixture, LinesCarryTheTimeOfDayWithMilliseconds)
{
    CircularLogSink sink(std::make_unique<ManualTime>(&now), 4);
    struct Case {
        int64_t offset;
        const char* prefix;
    } cases[] = {
        {42000, "13:04:05.042 "},
        {5, "13:04:05.000 "},
        {999999, "13:04:05.999 "},
        {0, "13:04:05.000 "},
    };
    for (const auto& c : cases) {
        now = kAt130405 + c.offset;
        sink.nextMessage() << "sending";
    }
    auto lines = sink.formattedMessages();
    ASSERT_EQ(lines.size(), 4u);
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], std::string(cases[i].prefix) + "sending");
}

TEST_F(SinkFixture, PartlyFilledRingReadsFromSlotZero)
{
    CircularLogSink sink(std::make_unique<ManualTime>(&now), 100);
    EXPECT_TRUE(sink.formattedMessages().empty());
    sink.nextMessage() << "one";
    sink.nextMessage() << "two " << 2;
    sink.nextMessage() << "three";
    EXPECT_EQ(texts(sink.formattedMessages()), (std::vector<std::string> {"one", "two 2", "three"}));
}

TEST_F(SinkFixture, FullRingKeepsTheLastMessagesOldestFirst)
{
    CircularLogSink sink(std::make_unique<ManualTime>(&now), 100);
    for (int i = 1; i <= 101; ++i)
        sink.nextMessage() << "message " << i;
    auto lines = texts(sink.formattedMessages());
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_EQ(lines.front(), "message 2");
    EXPECT_EQ(lines.back(), "message 101");
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(lines[i], "message " + std::to_string(i + 2));

    // A reused slot starts empty, with no leftover text or stream state.
    for (int i = 102; i <= 350; ++i)
        sink.nextMessage() << i;
    lines = texts(sink.formattedMessages());
    EXPECT_EQ(lines.front(), "251");
    EXPECT_EQ(lines.back(), "350");
}

TEST_F(SinkFixture, ResizeEmptiesTheRing)
{
    CircularLogSink sink(std::make_unique<ManualTime>(&now), 2);
    sink.nextMessage() << "a";
    sink.nextMessage() << "b";
    sink.nextMessage() << "c";
    EXPECT_EQ(texts(sink.formattedMessages()), (std::vector<std::string> {"b", "c"}));

    sink.resize(0);
    EXPECT_EQ(sink.size(), 2u);
    EXPECT_EQ(texts(sink.formattedMessages()), (std::vector<std::string> {"b", "c"}));

    sink.resize(3);
    EXPECT_EQ(sink.size(), 3u);
    EXPECT_TRUE(sink.formattedMessages().empty());
    sink.nextMessage() << "d";
    EXPECT_EQ(texts(sink.formattedMessages()), (std::vector<std::string> {"d"}));
}

TEST_F(SinkFixture, RingWithoutSlotsIsFatal)
{
    EXPECT_DEATH(
        {
            CircularLogSink sink(std::make_unique<ManualTime>(&now), 0);
            sink.nextMessage() << "x";
        },
        "Check failed: size_ > 0 ");
}

TEST(CircularLogSink, ProcessWideRingHasHundredSlots)
{
    CircularLogSink& sink = CircularLogSink::get();
    EXPECT_EQ(&sink, &CircularLogSink::get());
    EXPECT_EQ(sink.size(), 100u);
    sink.nextMessage() << "process-wide";
    auto lines = sink.formattedMessages();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().substr(13), "process-wide");
}
