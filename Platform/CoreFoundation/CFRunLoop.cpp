// CFRunLoop.cpp: run loops, their sources, timers and observers.
//
// All run-loop structure (modes, items, flags) is guarded by one process-wide
// lock; each loop sleeps on its own condition. Callouts run with the
// lock released, on lists of strong references taken under it.
#include <CoreFoundation/CFRunLoop.h>

#include <CoreFoundation/CFDate.h>
#include <CoreFoundation/CFMediaClock.h>

#include <dispatch/clock.h>
#include <dispatch/queue.h>
#include <dispatch/runloop.h>

#include <ObjC/Lock.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <set>
#include <vector>

namespace {

Lock& runLoopLock()
{
    static Lock* const lock = new Lock;
    return *lock;
}

class RunLoopImpl;

class SourceImpl final : public CFRunLoopSource {
public:
    SourceImpl(CFIndex order, const CFRunLoopSourceContext& context)
        : order(order)
        , context(context)
    {
        if (context.retain && context.info)
            this->context.info = const_cast<void*>(context.retain(context.info));
    }
    ~SourceImpl() override { releaseInfo(); }

    void releaseInfo()
    {
        void* info = std::exchange(context.info, nullptr);
        if (info && context.release)
            context.release(info);
    }

    const CFIndex order;
    CFRunLoopSourceContext context;
    bool isValid GUARDED_BY(runLoopLock()) { true };
    bool isSignalled GUARDED_BY(runLoopLock()) { false };
    // Where it is added: (loop, mode) pairs, the modes being concrete ones.
    std::vector<std::pair<RunLoopImpl*, std::string>> placements GUARDED_BY(runLoopLock());
};

class TimerImpl final : public CFRunLoopTimer {
public:
    TimerImpl(CFAbsoluteTime fireDate, CFTimeInterval interval, CFIndex order)
        : interval(interval > 0 ? interval : 0)
        , order(order)
    {
        setFireDate(fireDate);
    }
    ~TimerImpl() override { releaseInfo(); }

    void releaseInfo()
    {
        handler = nullptr;
        void* info = std::exchange(context.info, nullptr);
        if (info && context.release)
            context.release(info);
    }

    // Fire dates are kept on the media clock too, so changes of the wall
    // clock do not move a timer.
    void setFireDate(CFAbsoluteTime date) REQUIRES(runLoopLock())
    {
        fireDate = date;
        fireMedia = CFMediaClockGetCurrent() + (date - CFAbsoluteTimeGetCurrent());
        ++generation;
    }

    const CFTimeInterval interval;
    const CFIndex order;
    CFRunLoopTimerCallBack callout { nullptr };
    CFRunLoopTimerContext context {};
    std::function<void(CFRunLoopTimerRef)> handler;
    CFAbsoluteTime fireDate GUARDED_BY(runLoopLock()) { 0 };
    CFTimeInterval fireMedia GUARDED_BY(runLoopLock()) { 0 };
    CFTimeInterval tolerance GUARDED_BY(runLoopLock()) { 0 };
    uint64_t generation GUARDED_BY(runLoopLock()) { 0 };
    bool isValid GUARDED_BY(runLoopLock()) { true };
    bool isFiring GUARDED_BY(runLoopLock()) { false };
    RunLoopImpl* runLoop GUARDED_BY(runLoopLock()) { nullptr };
    int modeCount GUARDED_BY(runLoopLock()) { 0 };
};

class ObserverImpl final : public CFRunLoopObserver {
public:
    ObserverImpl(CFOptionFlags activities, bool repeats, CFIndex order)
        : activities(activities)
        , repeats(repeats)
        , order(order)
    {
    }
    ~ObserverImpl() override { releaseInfo(); }

    void releaseInfo()
    {
        handler = nullptr;
        void* info = std::exchange(context.info, nullptr);
        if (info && context.release)
            context.release(info);
    }

    const CFOptionFlags activities;
    const bool repeats;
    const CFIndex order;
    CFRunLoopObserverCallBack callout { nullptr };
    CFRunLoopObserverContext context {};
    std::function<void(CFRunLoopObserverRef, CFRunLoopActivity)> handler;
    bool isValid GUARDED_BY(runLoopLock()) { true };
    RunLoopImpl* runLoop GUARDED_BY(runLoopLock()) { nullptr };
    int modeCount GUARDED_BY(runLoopLock()) { 0 };
};

struct Mode {
    std::vector<Ref<SourceImpl>> sources GUARDED_BY(runLoopLock());
    std::vector<Ref<TimerImpl>> timers GUARDED_BY(runLoopLock());
    // Sorted by order; equal orders keep the order they were added in.
    std::vector<Ref<ObserverImpl>> observers GUARDED_BY(runLoopLock());
};

std::set<RunLoopImpl*>& allRunLoops() REQUIRES(runLoopLock())
{
    static auto* loops = new std::set<RunLoopImpl*>;
    return *loops;
}

template<class T>
bool contains(const std::vector<Ref<T>>& items, const T* item)
{
    return std::find(items.begin(), items.end(), item) != items.end();
}

template<class T>
bool removeFrom(std::vector<Ref<T>>& items, const T* item)
{
    auto found = std::find(items.begin(), items.end(), item);
    if (found == items.end())
        return false;
    items.erase(found);
    return true;
}

class RunLoopImpl final : public CFRunLoop {
public:
    explicit RunLoopImpl(bool isMain)
        : m_isMain(isMain)
    {
        m_commonModes.insert(kCFRunLoopDefaultMode);
        // The interface keeps its tracking mode among the common modes, so
        // common-mode timers and the main queue go on while a touch tracks.
        if (isMain)
            m_commonModes.insert(UITrackingRunLoopMode);
        Locker locker { runLoopLock() };
        allRunLoops().insert(this);
    }

    ~RunLoopImpl() override
    {
        Locker locker { runLoopLock() };
        allRunLoops().erase(this);
    }

    bool isMain() const { return m_isMain; }

    // Locked helpers.
    bool isCommonMode(const std::string& name) const REQUIRES(runLoopLock()) { return m_commonModes.count(name) > 0; }
    bool servesMainQueue(const std::string& name) const REQUIRES(runLoopLock()) { return m_isMain && isCommonMode(name); }

    Mode* findMode(const std::string& name) REQUIRES(runLoopLock())
    {
        auto found = m_modes.find(name);
        return found == m_modes.end() ? nullptr : &found->second;
    }

    bool isModeEmpty(const std::string& name) REQUIRES(runLoopLock())
    {
        if (servesMainQueue(name))
            return false;
        for (auto& block : m_blocks) {
            if (blockMatches(block.first, name))
                return false;
        }
        Mode* mode = findMode(name);
        return !mode || (mode->sources.empty() && mode->timers.empty());
    }

    bool blockMatches(const std::string& blockMode, const std::string& name) const REQUIRES(runLoopLock())
    {
        return blockMode == name || (blockMode == kCFRunLoopCommonModes && isCommonMode(name));
    }

    void wakeLocked() REQUIRES(runLoopLock())
    {
        ++m_wakeCount;
        m_wake.notifyAll();
    }

    // Sources.
    bool addSourceLocked(SourceImpl* source, const std::string& name, std::vector<std::string>& scheduled) REQUIRES(runLoopLock())
    {
        if (!source->isValid)
            return false;
        if (name == kCFRunLoopCommonModes) {
            if (contains(m_commonItems.sources, source))
                return false;
            m_commonItems.sources.push_back(source);
            for (auto& common : m_commonModes)
                addSourceToMode(source, common, scheduled);
            return true;
        }
        addSourceToMode(source, name, scheduled);
        return true;
    }

    void addSourceToMode(SourceImpl* source, const std::string& name, std::vector<std::string>& scheduled) REQUIRES(runLoopLock())
    {
        Mode& mode = m_modes[name];
        if (contains(mode.sources, source))
            return;
        mode.sources.push_back(source);
        source->placements.push_back({ this, name });
        scheduled.push_back(name);
    }

    void removeSourceLocked(SourceImpl* source, const std::string& name, std::vector<std::string>& cancelled) REQUIRES(runLoopLock())
    {
        if (name == kCFRunLoopCommonModes) {
            if (!removeFrom(m_commonItems.sources, source))
                return;
            for (auto& common : m_commonModes)
                removeSourceFromMode(source, common, cancelled);
            return;
        }
        removeSourceFromMode(source, name, cancelled);
    }

    void removeSourceFromMode(SourceImpl* source, const std::string& name, std::vector<std::string>& cancelled) REQUIRES(runLoopLock())
    {
        Mode* mode = findMode(name);
        if (!mode || !removeFrom(mode->sources, source))
            return;
        std::erase(source->placements, std::pair<RunLoopImpl*, std::string>(this, name));
        cancelled.push_back(name);
    }

    // Timers.
    void addTimerLocked(TimerImpl* timer, const std::string& name) REQUIRES(runLoopLock())
    {
        if (!timer->isValid || (timer->runLoop && timer->runLoop != this))
            return;
        if (name == kCFRunLoopCommonModes) {
            if (contains(m_commonItems.timers, timer))
                return;
            m_commonItems.timers.push_back(timer);
            for (auto& common : m_commonModes)
                addTimerToMode(timer, common);
            return;
        }
        addTimerToMode(timer, name);
    }

    void addTimerToMode(TimerImpl* timer, const std::string& name) REQUIRES(runLoopLock())
    {
        Mode& mode = m_modes[name];
        if (contains(mode.timers, timer))
            return;
        mode.timers.push_back(timer);
        timer->runLoop = this;
        ++timer->modeCount;
        wakeLocked();
    }

    void removeTimerLocked(TimerImpl* timer, const std::string& name) REQUIRES(runLoopLock())
    {
        if (name == kCFRunLoopCommonModes) {
            if (!removeFrom(m_commonItems.timers, timer))
                return;
            for (auto& common : m_commonModes)
                removeTimerFromMode(timer, common);
            return;
        }
        removeTimerFromMode(timer, name);
    }

    void removeTimerFromMode(TimerImpl* timer, const std::string& name) REQUIRES(runLoopLock())
    {
        Mode* mode = findMode(name);
        if (!mode || !removeFrom(mode->timers, timer))
            return;
        if (--timer->modeCount == 0)
            timer->runLoop = nullptr;
    }

    void removeTimerEverywhereLocked(TimerImpl* timer) REQUIRES(runLoopLock())
    {
        removeFrom(m_commonItems.timers, timer);
        for (auto& [name, mode] : m_modes)
            removeFrom(mode.timers, timer);
        timer->modeCount = 0;
        timer->runLoop = nullptr;
    }

    // Observers.
    void addObserverLocked(ObserverImpl* observer, const std::string& name) REQUIRES(runLoopLock())
    {
        if (!observer->isValid || (observer->runLoop && observer->runLoop != this))
            return;
        if (name == kCFRunLoopCommonModes) {
            if (contains(m_commonItems.observers, observer))
                return;
            m_commonItems.observers.push_back(observer);
            for (auto& common : m_commonModes)
                addObserverToMode(observer, common);
            return;
        }
        addObserverToMode(observer, name);
    }

    void addObserverToMode(ObserverImpl* observer, const std::string& name) REQUIRES(runLoopLock())
    {
        Mode& mode = m_modes[name];
        if (contains(mode.observers, observer))
            return;
        auto position = std::upper_bound(mode.observers.begin(), mode.observers.end(), observer->order,
            [](CFIndex order, const Ref<ObserverImpl>& other) { return order < other->order; });
        mode.observers.insert(position, observer);
        observer->runLoop = this;
        ++observer->modeCount;
    }

    void removeObserverLocked(ObserverImpl* observer, const std::string& name) REQUIRES(runLoopLock())
    {
        if (name == kCFRunLoopCommonModes) {
            if (!removeFrom(m_commonItems.observers, observer))
                return;
            for (auto& common : m_commonModes)
                removeObserverFromMode(observer, common);
            return;
        }
        removeObserverFromMode(observer, name);
    }

    void removeObserverFromMode(ObserverImpl* observer, const std::string& name) REQUIRES(runLoopLock())
    {
        Mode* mode = findMode(name);
        if (!mode || !removeFrom(mode->observers, observer))
            return;
        if (--observer->modeCount == 0)
            observer->runLoop = nullptr;
    }

    void removeObserverEverywhereLocked(ObserverImpl* observer) REQUIRES(runLoopLock())
    {
        removeFrom(m_commonItems.observers, observer);
        for (auto& [name, mode] : m_modes)
            removeFrom(mode.observers, observer);
        observer->modeCount = 0;
        observer->runLoop = nullptr;
    }

    bool containsLocked(const std::string& name, auto member, const auto* item) REQUIRES(runLoopLock())
    {
        if (name == kCFRunLoopCommonModes)
            return contains(m_commonItems.*member, item);
        Mode* mode = findMode(name);
        return mode && contains(mode->*member, item);
    }

    void addCommonModeLocked(const std::string& name, std::vector<std::pair<Ref<SourceImpl>, std::string>>& scheduled) REQUIRES(runLoopLock())
    {
        if (!m_commonModes.insert(name).second)
            return;
        std::vector<std::string> modes;
        for (auto& source : m_commonItems.sources) {
            modes.clear();
            addSourceToMode(source.get(), name, modes);
            if (!modes.empty())
                scheduled.push_back({ source, name });
        }
        for (auto& timer : m_commonItems.timers)
            addTimerToMode(timer.get(), name);
        for (auto& observer : m_commonItems.observers)
            addObserverToMode(observer.get(), name);
    }

    // The thread of a non-main loop ended: drop every item, so nothing is
    // kept alive by a loop that no one can run.
    void detach(std::vector<Ref<CFType>>& released) REQUIRES(runLoopLock())
    {
        auto dropMode = [&](Mode& mode) REQUIRES(runLoopLock()) {
            for (auto& source : mode.sources) {
                std::erase_if(source->placements, [&](auto& placement) { return placement.first == this; });
                released.push_back(source);
            }
            for (auto& timer : mode.timers) {
                timer->runLoop = nullptr;
                timer->modeCount = 0;
                released.push_back(timer);
            }
            for (auto& observer : mode.observers) {
                observer->runLoop = nullptr;
                observer->modeCount = 0;
                released.push_back(observer);
            }
        };
        for (auto& [name, mode] : m_modes)
            dropMode(mode);
        dropMode(m_commonItems);
        m_modes.clear();
        m_commonItems = Mode();
        m_blocks.clear();
    }

    CFRunLoopRunResult run(const std::string& name, CFTimeInterval seconds, bool returnAfterSourceHandled) EXCLUDES(runLoopLock());

    // Flags and state touched from other threads (under the lock).
    Condition m_wake;
    // Counts the notifications of m_wake, so a sleeper knows it was woken.
    uint64_t m_wakeCount GUARDED_BY(runLoopLock()) { 0 };
    bool m_isWakePending GUARDED_BY(runLoopLock()) { false };
    bool m_isStopped GUARDED_BY(runLoopLock()) { false };
    bool m_isWaiting GUARDED_BY(runLoopLock()) { false };
    bool m_isMainQueuePending GUARDED_BY(runLoopLock()) { false };
    std::vector<std::string> m_runningModes GUARDED_BY(runLoopLock());
    std::deque<std::pair<std::string, std::function<void()>>> m_blocks GUARDED_BY(runLoopLock());

private:
    void notifyObservers(const std::string& name, CFRunLoopActivity activity) EXCLUDES(runLoopLock());
    bool performBlocks(const std::string& name) EXCLUDES(runLoopLock());
    bool performSources(const std::string& name, bool onlyOne) EXCLUDES(runLoopLock());
    void fireTimers(const std::string& name) EXCLUDES(runLoopLock());
    void sleep(const std::string& name, std::chrono::steady_clock::time_point deadline, bool hasDeadline) REQUIRES(runLoopLock());

    const bool m_isMain;
    std::map<std::string, Mode> m_modes GUARDED_BY(runLoopLock());
    std::set<std::string> m_commonModes GUARDED_BY(runLoopLock());
    Mode m_commonItems GUARDED_BY(runLoopLock());
};

void RunLoopImpl::notifyObservers(const std::string& name, CFRunLoopActivity activity)
{
    std::vector<Ref<ObserverImpl>> observers;
    {
        Locker locker { runLoopLock() };
        Mode* mode = findMode(name);
        if (!mode)
            return;
        for (auto& observer : mode->observers) {
            if (observer->isValid && (observer->activities & activity))
                observers.push_back(observer);
        }
    }
    for (auto& observer : observers) {
        {
            Locker locker { runLoopLock() };
            if (!observer->isValid)
                continue;
        }
        if (observer->handler)
            observer->handler(observer.get(), activity);
        else if (observer->callout)
            observer->callout(observer.get(), activity, observer->context.info);
        if (!observer->repeats)
            CFRunLoopObserverInvalidate(observer.get());
    }
}

bool RunLoopImpl::performBlocks(const std::string& name)
{
    std::vector<std::function<void()>> blocks;
    {
        Locker locker { runLoopLock() };
        for (auto it = m_blocks.begin(); it != m_blocks.end();) {
            if (!blockMatches(it->first, name)) {
                ++it;
                continue;
            }
            blocks.push_back(std::move(it->second));
            it = m_blocks.erase(it);
        }
    }
    for (auto& block : blocks)
        block();
    return !blocks.empty();
}

bool RunLoopImpl::performSources(const std::string& name, bool onlyOne)
{
    std::vector<Ref<SourceImpl>> signalled;
    {
        Locker locker { runLoopLock() };
        Mode* mode = findMode(name);
        if (!mode)
            return false;
        for (auto& source : mode->sources) {
            if (source->isValid && source->isSignalled)
                signalled.push_back(source);
        }
    }
    std::stable_sort(signalled.begin(), signalled.end(), [](auto& a, auto& b) { return a->order < b->order; });
    bool didPerform = false;
    for (auto& source : signalled) {
        {
            Locker locker { runLoopLock() };
            if (!source->isValid || !source->isSignalled)
                continue;
            source->isSignalled = false;
        }
        if (source->context.perform)
            source->context.perform(source->context.info);
        didPerform = true;
        if (onlyOne)
            break;
    }
    return didPerform;
}

void RunLoopImpl::fireTimers(const std::string& name)
{
    std::vector<Ref<TimerImpl>> due;
    {
        Locker locker { runLoopLock() };
        Mode* mode = findMode(name);
        if (!mode)
            return;
        CFTimeInterval now = CFMediaClockGetCurrent();
        for (auto& timer : mode->timers) {
            if (timer->isValid && !timer->isFiring && timer->fireMedia <= now)
                due.push_back(timer);
        }
        // Under the lock: another thread may move a fire date meanwhile.
        std::stable_sort(due.begin(), due.end(), [](auto& a, auto& b) REQUIRES(runLoopLock()) { return a->fireMedia < b->fireMedia; });
    }
    for (auto& timer : due) {
        uint64_t generation;
        CFTimeInterval firedAt;
        {
            Locker locker { runLoopLock() };
            // An earlier callout may have changed it.
            if (!timer->isValid || timer->isFiring || timer->runLoop != this || timer->fireMedia > CFMediaClockGetCurrent())
                continue;
            timer->isFiring = true;
            generation = timer->generation;
            firedAt = timer->fireMedia;
        }
        if (timer->handler)
            timer->handler(timer.get());
        else if (timer->callout)
            timer->callout(timer.get(), timer->context.info);

        bool shouldInvalidate = false;
        bool wasInvalidated = false;
        {
            Locker locker { runLoopLock() };
            timer->isFiring = false;
            if (timer->interval <= 0) {
                shouldInvalidate = timer->isValid;
                wasInvalidated = !timer->isValid;
            } else if (!timer->isValid) {
                wasInvalidated = true;
            } else if (timer->isValid && timer->generation == generation) {
                // Missed firings are skipped: the next one is the first
                // interval boundary after now.
                CFTimeInterval now = CFMediaClockGetCurrent();
                CFTimeInterval next = firedAt + timer->interval;
                if (next <= now)
                    next = firedAt + timer->interval * (std::floor((now - firedAt) / timer->interval) + 1);
                timer->fireDate += next - firedAt;
                timer->fireMedia = next;
            }
        }
        if (shouldInvalidate)
            CFRunLoopTimerInvalidate(timer.get());
        // Invalidated by its own callout: the block could not go then.
        if (wasInvalidated)
            timer->releaseInfo();
    }
}

void RunLoopImpl::sleep(const std::string& name, std::chrono::steady_clock::time_point deadline, bool hasDeadline)
{
    using namespace std::chrono;
    for (;;) {
        if (m_isWakePending || m_isStopped || (servesMainQueue(name) && m_isMainQueuePending))
            return;
        auto now = steady_clock::now();
        if (hasDeadline && now >= deadline)
            return;
        auto until = hasDeadline ? deadline : steady_clock::time_point::max();
        if (Mode* mode = findMode(name)) {
            CFTimeInterval mediaNow = CFMediaClockGetCurrent();
            bool isManual = dispatch_clock_is_manual();
            for (auto& timer : mode->timers) {
                if (!timer->isValid || timer->isFiring)
                    continue;
                CFTimeInterval delay = timer->fireMedia - mediaNow;
                if (delay <= 0)
                    return;
                // In the manual mode only an advance brings a timer closer.
                if (!isManual)
                    until = std::min(until, now + duration_cast<steady_clock::duration>(duration<double>(delay)));
            }
        }
        uint64_t seen = m_wakeCount;
        auto woken = [&]() REQUIRES(runLoopLock()) { return m_wakeCount != seen; };
        if (until == steady_clock::time_point::max())
            m_wake.wait(runLoopLock(), woken);
        else
            m_wake.waitUntil(runLoopLock(), until, woken);
    }
}

CFRunLoopRunResult RunLoopImpl::run(const std::string& name, CFTimeInterval seconds, bool returnAfterSourceHandled)
{
    using namespace std::chrono;
    auto start = steady_clock::now();
    // Beyond a few years counts as "no time-out".
    bool hasDeadline = seconds < 1e8;
    auto deadline = start + duration_cast<steady_clock::duration>(duration<double>(std::max(seconds, 0.0)));
    bool isPoll = seconds <= 0;

    Locker locker { runLoopLock() };
    if (isModeEmpty(name))
        return kCFRunLoopRunFinished;
    m_runningModes.push_back(name);
    locker.unlock();
    notifyObservers(name, kCFRunLoopEntry);

    CFRunLoopRunResult result = CFRunLoopRunResult(0);
    locker.lock();
    if (m_isStopped) {
        m_isStopped = false;
        result = kCFRunLoopRunStopped;
    }
    locker.unlock();

    while (!result) {
        notifyObservers(name, kCFRunLoopBeforeTimers);
        notifyObservers(name, kCFRunLoopBeforeSources);
        bool didHandle = performBlocks(name);
        didHandle = performSources(name, returnAfterSourceHandled) || didHandle;

        locker.lock();
        bool hasMainQueueWork = servesMainQueue(name) && m_isMainQueuePending;
        if (!hasMainQueueWork && !didHandle && !isPoll) {
            locker.unlock();
            notifyObservers(name, kCFRunLoopBeforeWaiting);
            locker.lock();
            m_isWaiting = true;
            sleep(name, deadline, hasDeadline);
            m_isWaiting = false;
            locker.unlock();
            notifyObservers(name, kCFRunLoopAfterWaiting);
            locker.lock();
        }
        m_isWakePending = false;
        bool shouldDrainMainQueue = servesMainQueue(name) && m_isMainQueuePending;
        m_isMainQueuePending = false;
        locker.unlock();

        if (shouldDrainMainQueue) {
            dispatch_main_queue_drain();
            didHandle = true;
        }
        fireTimers(name);
        didHandle = performBlocks(name) || didHandle;

        locker.lock();
        if (didHandle && returnAfterSourceHandled) {
            result = kCFRunLoopRunHandledSource;
        } else if (isPoll || (hasDeadline && steady_clock::now() >= deadline)) {
            result = kCFRunLoopRunTimedOut;
        } else if (m_isStopped) {
            m_isStopped = false;
            result = kCFRunLoopRunStopped;
        } else if (isModeEmpty(name)) {
            result = kCFRunLoopRunFinished;
        }
        locker.unlock();
    }

    notifyObservers(name, kCFRunLoopExit);
    locker.lock();
    m_runningModes.pop_back();
    return result;
}

RunLoopImpl* asRunLoop(CFRunLoopRef runLoop)
{
    assert(runLoop && "nil run loop");
    return static_cast<RunLoopImpl*>(runLoop);
}
SourceImpl* asSource(CFRunLoopSourceRef source)
{
    assert(source && "nil run-loop source");
    return static_cast<SourceImpl*>(source);
}
TimerImpl* asTimer(CFRunLoopTimerRef timer)
{
    assert(timer && "nil run-loop timer");
    return static_cast<TimerImpl*>(timer);
}
ObserverImpl* asObserver(CFRunLoopObserverRef observer)
{
    assert(observer && "nil run-loop observer");
    return static_cast<ObserverImpl*>(observer);
}

void wakeMainRunLoopForMainQueue();

void wakeAllRunLoops() EXCLUDES(runLoopLock())
{
    Locker locker { runLoopLock() };
    for (RunLoopImpl* loop : allRunLoops())
        loop->wakeLocked();
}

std::atomic<RunLoopImpl*> s_mainRunLoop { nullptr };

RunLoopImpl* mainRunLoop()
{
    // Lives for the process, as the main thread does. The loop is published
    // before the wake-up handler is installed: installing runs the handler at
    // once when the main queue already has work.
    static RunLoopImpl* loop = [] {
        auto* made = new RunLoopImpl(true);
        s_mainRunLoop.store(made, std::memory_order_release);
        dispatch_main_queue_set_wakeup_handler(wakeMainRunLoopForMainQueue);
        dispatch_clock_add_advance_handler(wakeAllRunLoops);
        return made;
    }();
    return loop;
}

void wakeMainRunLoopForMainQueue()
{
    RunLoopImpl* loop = s_mainRunLoop.load(std::memory_order_acquire);
    if (!loop)
        return;
    Locker locker { runLoopLock() };
    loop->m_isMainQueuePending = true;
    loop->wakeLocked();
}

// The current thread's loop, released when the thread ends.
struct ThreadRunLoop {
    Ref<RunLoopImpl> loop;

    ~ThreadRunLoop()
    {
        if (!loop)
            return;
        std::vector<Ref<CFType>> released;
        {
            Locker locker { runLoopLock() };
            loop->detach(released);
        }
    }
};
thread_local ThreadRunLoop t_runLoop;

}

CFRunLoopRef CFRunLoopGetMain()
{
    return mainRunLoop();
}

CFRunLoopRef CFRunLoopGetCurrent()
{
    if (pthread_main_np())
        return mainRunLoop();
    if (!t_runLoop.loop) {
        // The advance handler is installed with the main loop.
        mainRunLoop();
        t_runLoop.loop = adopt(new RunLoopImpl(false));
    }
    return t_runLoop.loop.get();
}

void CFRunLoopRun()
{
    for (;;) {
        CFRunLoopRunResult result = CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1e10, false);
        if (result == kCFRunLoopRunStopped || result == kCFRunLoopRunFinished)
            return;
    }
}

CFRunLoopRunResult CFRunLoopRunInMode(const CFRunLoopMode& mode, CFTimeInterval seconds, bool returnAfterSourceHandled)
{
    Ref<RunLoopImpl> loop = asRunLoop(CFRunLoopGetCurrent());
    return loop->run(mode, seconds, returnAfterSourceHandled);
}

void CFRunLoopStop(CFRunLoopRef runLoop)
{
    Locker locker { runLoopLock() };
    RunLoopImpl* loop = asRunLoop(runLoop);
    loop->m_isStopped = true;
    loop->wakeLocked();
}

void CFRunLoopWakeUp(CFRunLoopRef runLoop)
{
    Locker locker { runLoopLock() };
    RunLoopImpl* loop = asRunLoop(runLoop);
    loop->m_isWakePending = true;
    loop->wakeLocked();
}

bool CFRunLoopIsWaiting(CFRunLoopRef runLoop)
{
    Locker locker { runLoopLock() };
    return asRunLoop(runLoop)->m_isWaiting;
}

CFRunLoopMode CFRunLoopCopyCurrentMode(CFRunLoopRef runLoop)
{
    Locker locker { runLoopLock() };
    RunLoopImpl* loop = asRunLoop(runLoop);
    return loop->m_runningModes.empty() ? CFRunLoopMode() : loop->m_runningModes.back();
}

void CFRunLoopAddCommonMode(CFRunLoopRef runLoop, const CFRunLoopMode& mode)
{
    if (mode == kCFRunLoopCommonModes)
        return;
    RunLoopImpl* loop = asRunLoop(runLoop);
    std::vector<std::pair<Ref<SourceImpl>, std::string>> scheduled;
    {
        Locker locker { runLoopLock() };
        loop->addCommonModeLocked(mode, scheduled);
        loop->wakeLocked();
    }
    for (auto& [source, name] : scheduled) {
        if (source->context.schedule)
            source->context.schedule(source->context.info, loop, name);
    }
}

void CFRunLoopPerformBlock(CFRunLoopRef runLoop, const CFRunLoopMode& mode, std::function<void()> block)
{
    if (!block)
        return;
    Locker locker { runLoopLock() };
    asRunLoop(runLoop)->m_blocks.push_back({ mode, std::move(block) });
}

// Sources.

Ref<CFRunLoopSource> CFRunLoopSourceCreate(CFAllocatorRef, CFIndex order, const CFRunLoopSourceContext* context)
{
    CFRunLoopSourceContext copied {};
    if (context)
        copied = *context;
    return adopt<CFRunLoopSource>(new SourceImpl(order, copied));
}

CFIndex CFRunLoopSourceGetOrder(CFRunLoopSourceRef source)
{
    return asSource(source)->order;
}

void CFRunLoopSourceSignal(CFRunLoopSourceRef source)
{
    Locker locker { runLoopLock() };
    SourceImpl* impl = asSource(source);
    if (impl->isValid)
        impl->isSignalled = true;
}

void CFRunLoopSourceInvalidate(CFRunLoopSourceRef source)
{
    Ref<SourceImpl> impl = asSource(source);
    std::vector<std::pair<RunLoopImpl*, std::string>> placements;
    {
        Locker locker { runLoopLock() };
        if (!impl->isValid)
            return;
        impl->isValid = false;
        impl->isSignalled = false;
        placements = impl->placements;
        std::vector<std::string> ignored;
        for (auto& [loop, name] : placements)
            loop->removeSourceFromMode(impl.get(), name, ignored);
    }
    for (auto& [loop, name] : placements) {
        if (impl->context.cancel)
            impl->context.cancel(impl->context.info, loop, name);
    }
    impl->releaseInfo();
}

bool CFRunLoopSourceIsValid(CFRunLoopSourceRef source)
{
    Locker locker { runLoopLock() };
    return asSource(source)->isValid;
}

void CFRunLoopAddSource(CFRunLoopRef runLoop, CFRunLoopSourceRef source, const CFRunLoopMode& mode)
{
    RunLoopImpl* loop = asRunLoop(runLoop);
    Ref<SourceImpl> impl = asSource(source);
    std::vector<std::string> scheduled;
    {
        Locker locker { runLoopLock() };
        loop->addSourceLocked(impl.get(), mode, scheduled);
        loop->wakeLocked();
    }
    for (auto& name : scheduled) {
        if (impl->context.schedule)
            impl->context.schedule(impl->context.info, loop, name);
    }
}

void CFRunLoopRemoveSource(CFRunLoopRef runLoop, CFRunLoopSourceRef source, const CFRunLoopMode& mode)
{
    RunLoopImpl* loop = asRunLoop(runLoop);
    Ref<SourceImpl> impl = asSource(source);
    std::vector<std::string> cancelled;
    {
        Locker locker { runLoopLock() };
        loop->removeSourceLocked(impl.get(), mode, cancelled);
    }
    for (auto& name : cancelled) {
        if (impl->context.cancel)
            impl->context.cancel(impl->context.info, loop, name);
    }
}

bool CFRunLoopContainsSource(CFRunLoopRef runLoop, CFRunLoopSourceRef source, const CFRunLoopMode& mode)
{
    Locker locker { runLoopLock() };
    return asRunLoop(runLoop)->containsLocked(mode, &Mode::sources, asSource(source));
}

// Timers.

Ref<CFRunLoopTimer> CFRunLoopTimerCreate(CFAllocatorRef, CFAbsoluteTime fireDate, CFTimeInterval interval, CFOptionFlags, CFIndex order, CFRunLoopTimerCallBack callout, CFRunLoopTimerContext* context)
{
    auto* timer = new TimerImpl(fireDate, interval, order);
    timer->callout = callout;
    if (context) {
        timer->context = *context;
        if (context->retain && context->info)
            timer->context.info = const_cast<void*>(context->retain(context->info));
    }
    return adopt<CFRunLoopTimer>(timer);
}

Ref<CFRunLoopTimer> CFRunLoopTimerCreateWithHandler(CFAllocatorRef, CFAbsoluteTime fireDate, CFTimeInterval interval, CFOptionFlags, CFIndex order, std::function<void(CFRunLoopTimerRef)> handler)
{
    auto* timer = new TimerImpl(fireDate, interval, order);
    timer->handler = std::move(handler);
    return adopt<CFRunLoopTimer>(timer);
}

CFAbsoluteTime CFRunLoopTimerGetNextFireDate(CFRunLoopTimerRef timer)
{
    Locker locker { runLoopLock() };
    return asTimer(timer)->fireDate;
}

void CFRunLoopTimerSetNextFireDate(CFRunLoopTimerRef timer, CFAbsoluteTime fireDate)
{
    Locker locker { runLoopLock() };
    TimerImpl* impl = asTimer(timer);
    if (!impl->isValid)
        return;
    impl->setFireDate(fireDate);
    if (impl->runLoop)
        impl->runLoop->wakeLocked();
}

CFTimeInterval CFRunLoopTimerGetInterval(CFRunLoopTimerRef timer)
{
    return asTimer(timer)->interval;
}

bool CFRunLoopTimerDoesRepeat(CFRunLoopTimerRef timer)
{
    return asTimer(timer)->interval > 0;
}

CFIndex CFRunLoopTimerGetOrder(CFRunLoopTimerRef timer)
{
    return asTimer(timer)->order;
}

CFTimeInterval CFRunLoopTimerGetTolerance(CFRunLoopTimerRef timer)
{
    Locker locker { runLoopLock() };
    return asTimer(timer)->tolerance;
}

void CFRunLoopTimerSetTolerance(CFRunLoopTimerRef timer, CFTimeInterval tolerance)
{
    Locker locker { runLoopLock() };
    asTimer(timer)->tolerance = tolerance > 0 ? tolerance : 0;
}

void CFRunLoopTimerInvalidate(CFRunLoopTimerRef timer)
{
    Ref<TimerImpl> impl = asTimer(timer);
    bool isFiring;
    {
        Locker locker { runLoopLock() };
        if (!impl->isValid)
            return;
        impl->isValid = false;
        isFiring = impl->isFiring;
        if (impl->runLoop)
            impl->runLoop->removeTimerEverywhereLocked(impl.get());
    }
    // The info goes with the validity (a target is released on
    // invalidation), but not under a running callout: the loop releases it
    // when the callout returns.
    if (!isFiring)
        impl->releaseInfo();
}

bool CFRunLoopTimerIsValid(CFRunLoopTimerRef timer)
{
    Locker locker { runLoopLock() };
    return asTimer(timer)->isValid;
}

void CFRunLoopTimerGetContext(CFRunLoopTimerRef timer, CFRunLoopTimerContext* context)
{
    if (context)
        *context = asTimer(timer)->context;
}

void CFRunLoopAddTimer(CFRunLoopRef runLoop, CFRunLoopTimerRef timer, const CFRunLoopMode& mode)
{
    Locker locker { runLoopLock() };
    asRunLoop(runLoop)->addTimerLocked(asTimer(timer), mode);
}

void CFRunLoopRemoveTimer(CFRunLoopRef runLoop, CFRunLoopTimerRef timer, const CFRunLoopMode& mode)
{
    Ref<TimerImpl> impl = asTimer(timer);
    Locker locker { runLoopLock() };
    asRunLoop(runLoop)->removeTimerLocked(impl.get(), mode);
}

bool CFRunLoopContainsTimer(CFRunLoopRef runLoop, CFRunLoopTimerRef timer, const CFRunLoopMode& mode)
{
    Locker locker { runLoopLock() };
    return asRunLoop(runLoop)->containsLocked(mode, &Mode::timers, asTimer(timer));
}

// Observers.

Ref<CFRunLoopObserver> CFRunLoopObserverCreate(CFAllocatorRef, CFOptionFlags activities, bool repeats, CFIndex order, CFRunLoopObserverCallBack callout, CFRunLoopObserverContext* context)
{
    auto* observer = new ObserverImpl(activities, repeats, order);
    observer->callout = callout;
    if (context) {
        observer->context = *context;
        if (context->retain && context->info)
            observer->context.info = const_cast<void*>(context->retain(context->info));
    }
    return adopt<CFRunLoopObserver>(observer);
}

Ref<CFRunLoopObserver> CFRunLoopObserverCreateWithHandler(CFAllocatorRef, CFOptionFlags activities, bool repeats, CFIndex order, std::function<void(CFRunLoopObserverRef, CFRunLoopActivity)> handler)
{
    auto* observer = new ObserverImpl(activities, repeats, order);
    observer->handler = std::move(handler);
    return adopt<CFRunLoopObserver>(observer);
}

CFOptionFlags CFRunLoopObserverGetActivities(CFRunLoopObserverRef observer)
{
    return asObserver(observer)->activities;
}

bool CFRunLoopObserverDoesRepeat(CFRunLoopObserverRef observer)
{
    return asObserver(observer)->repeats;
}

CFIndex CFRunLoopObserverGetOrder(CFRunLoopObserverRef observer)
{
    return asObserver(observer)->order;
}

void CFRunLoopObserverInvalidate(CFRunLoopObserverRef observer)
{
    Ref<ObserverImpl> impl = asObserver(observer);
    {
        Locker locker { runLoopLock() };
        if (!impl->isValid)
            return;
        impl->isValid = false;
        if (impl->runLoop)
            impl->runLoop->removeObserverEverywhereLocked(impl.get());
    }
}

bool CFRunLoopObserverIsValid(CFRunLoopObserverRef observer)
{
    Locker locker { runLoopLock() };
    return asObserver(observer)->isValid;
}

void CFRunLoopAddObserver(CFRunLoopRef runLoop, CFRunLoopObserverRef observer, const CFRunLoopMode& mode)
{
    Locker locker { runLoopLock() };
    asRunLoop(runLoop)->addObserverLocked(asObserver(observer), mode);
}

void CFRunLoopRemoveObserver(CFRunLoopRef runLoop, CFRunLoopObserverRef observer, const CFRunLoopMode& mode)
{
    Ref<ObserverImpl> impl = asObserver(observer);
    Locker locker { runLoopLock() };
    asRunLoop(runLoop)->removeObserverLocked(impl.get(), mode);
}

bool CFRunLoopContainsObserver(CFRunLoopRef runLoop, CFRunLoopObserverRef observer, const CFRunLoopMode& mode)
{
    Locker locker { runLoopLock() };
    return asRunLoop(runLoop)->containsLocked(mode, &Mode::observers, asObserver(observer));
}
