// Time.cpp: the library clock.
#include <ti/quintar/lib/utils/Time.h>

#include <mossbank/ThreadLocal.h>

namespace halvora::quintar {

namespace {

// The last time returned on each thread. Never destroyed: threads may read
// the clock while static objects are being torn down.
mossbank::ThreadLocalSlot<TimePoint>& lastTimeSlot()
{
    static auto* slot = new mossbank::ThreadLocalSlot<TimePoint>();
    return *slot;
}

} // namespace

TimeUtil::~TimeUtil() = default;

TimePoint TimeUtil::now() const
{
    return getCurrentTime();
}

TimePoint latestTimeOnThread(TimePoint candidate)
{
    auto& slot = lastTimeSlot();
    TimePoint* last = slot.get();
    if (!last) {
        last = new TimePoint();
        slot.reset(last);
    }
    if (candidate > *last)
        *last = candidate;
    return *last;
}

TimePoint getCurrentTime()
{
    return latestTimeOnThread(std::chrono::time_point_cast<std::chrono::microseconds>(SystemClock::now()));
}

} // namespace halvora::quintar
