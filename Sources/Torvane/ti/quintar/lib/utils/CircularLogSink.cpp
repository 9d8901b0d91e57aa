// CircularLogSink.cpp
#include <ti/quintar/lib/utils/CircularLogSink.h>

#include <glog/logging.h>

#include <cstdio>
#include <ctime>

namespace halvora::quintar {

namespace {

constexpr uint32_t kDefaultSize = 100;

std::string formatLine(const CircularLogSink::LogMessage& message)
{
    int64_t micros = microsecondsSinceEpoch(message.time_);
    time_t seconds = static_cast<time_t>(micros / 1000000);
    struct tm brokenDown;
    gmtime_r(&seconds, &brokenDown);
    char clock[64];
    size_t length = strftime(clock, sizeof(clock), "%H:%M:%S", &brokenDown);
    char millis[8];
    snprintf(millis, sizeof(millis), ".%03d", static_cast<int>((micros / 1000) % 1000));
    std::string line(clock, length);
    line += millis;
    line += ' ';
    line += message.str();
    return line;
}

// Built at start-up so the ring exists before any writer runs.
[[maybe_unused]] CircularLogSink& kStartupSink = CircularLogSink::get();

} // namespace

CircularLogSink& CircularLogSink::get()
{
    static CircularLogSink sink(std::make_unique<TimeUtil>(), kDefaultSize);
    return sink;
}

CircularLogSink::CircularLogSink(std::unique_ptr<TimeUtil> timeUtil, uint32_t size)
    : timeUtil_(std::move(timeUtil))
{
    resize(size);
}

CircularLogSink::~CircularLogSink() = default;

void CircularLogSink::resize(uint32_t size)
{
    if (size == 0)
        return;
    messages_ = std::make_unique<LogMessage[]>(size);
    nextIndex_ = 0;
    count_ = 0;
    size_ = size;
}

std::ostream& CircularLogSink::nextMessage()
{
    CHECK(size_ > 0);
    LogMessage& message = messages_[nextIndex_];
    nextIndex_ = (nextIndex_ + 1) % size_;
    if (count_ < size_)
        ++count_;
    message.time_ = timeUtil_->now();
    message.str(std::string());
    message.clear();
    return message;
}

std::vector<std::string> CircularLogSink::formattedMessages() const
{
    std::vector<std::string> lines;
    lines.reserve(count_);
    uint32_t oldest = count_ == size_ ? nextIndex_ : 0;
    for (uint32_t i = 0; i < count_; ++i)
        lines.push_back(formatLine(messages_[(oldest + i) % size_]));
    return lines;
}

} // namespace halvora::quintar
