#include "CAAnimationEngine.h"

#include "CATiming.h"

#include <QuartzCore/CABase.h>
#include <QuartzCore/CAAnimation.h>
#include <QuartzCore/CALayer.h>

#include <CoreFoundation/CFDate.h>
#include <Foundation/NSThread.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

static constexpr CFTimeInterval kNever = std::numeric_limits<double>::infinity();
// The timer repeats "never": each event sets its next fire date.
static constexpr CFTimeInterval kDistantInterval = 1.0e9;
// Run-loop timers count in absolute time, whose doubles are coarser than the
// media clock's nanoseconds: the timer is set this much early, and an event
// this close counts as due.
static constexpr CFTimeInterval kSlack = 1.0e-6;

CAAnimationEngine& CAAnimationEngine::shared()
{
    static CAAnimationEngine* const engine = new CAAnimationEngine;
    return *engine;
}

void CAAnimationEngine::updateTimes(Entry& entry) const
{
    Ref<CALayer> layer = entry.layer.lock();
    if (!layer)
        return;
    const CAMediaTimingValues& timing = entry.animation->timingValues();
    entry.startTime = layer->convertTimeToLayer(timing.beginTime, nullptr);
    CFTimeInterval end = timing.parentEndTime();
    entry.endTime = std::isinf(end) ? kNever : layer->convertTimeToLayer(end, nullptr);
    if (std::isnan(entry.endTime))
        entry.endTime = kNever;
}

void CAAnimationEngine::animationAdded(CALayer* layer, CAAnimation* animation)
{
    assert(NSThread::isMainThread() && "animations run on the main thread");
    Entry entry;
    entry.layer = layer;
    entry.animation = animation;
    updateTimes(entry);
    m_entries.push_back(std::move(entry));
    schedule();
}

CAAnimationEngine::Entry* CAAnimationEngine::entryFor(const CAAnimation* animation)
{
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [animation](const Entry& entry) { return entry.animation.get() == animation; });
    return it == m_entries.end() ? nullptr : &*it;
}

void CAAnimationEngine::animationRemoved(CAAnimation* animation)
{
    if (Entry* entry = entryFor(animation)) {
        entry->wasRemoved = true;
        schedule();
    }
}

void CAAnimationEngine::runWhenStopped(const std::vector<Ref<CAAnimation>>& animations, std::function<void()> block)
{
    auto group = std::make_shared<CompletionGroup>();
    group->block = std::move(block);
    for (const Ref<CAAnimation>& animation : animations) {
        if (Entry* entry = entryFor(animation.get())) {
            entry->groups.push_back(group);
            ++group->remaining;
        }
    }
    if (!group->remaining) {
        std::function<void()> run = std::move(group->block);
        run();
    }
}

CFTimeInterval CAAnimationEngine::nextEventTime() const
{
    CFTimeInterval next = kNever;
    for (const Entry& entry : m_entries) {
        if (entry.wasRemoved)
            return CACurrentMediaTime();
        next = std::min(next, entry.didStart ? entry.endTime : entry.startTime);
    }
    return next;
}

void CAAnimationEngine::schedule()
{
    CFTimeInterval next = nextEventTime();
    CFAbsoluteTime fireDate = std::isinf(next) ? CFAbsoluteTimeGetCurrent() + kDistantInterval
                                               : CFAbsoluteTimeGetCurrent() + std::max(0.0, next - CACurrentMediaTime() - kSlack);
    if (!m_timer) {
        m_timer = CFRunLoopTimerCreateWithHandler(nullptr, fireDate, kDistantInterval, 0, 0, [](CFRunLoopTimerRef) { CAAnimationEngine::shared().handleDueEvents(); });
        CFRunLoopAddTimer(CFRunLoopGetMain(), m_timer.get(), kCFRunLoopCommonModes);
        return;
    }
    CFRunLoopTimerSetNextFireDate(m_timer.get(), fireDate);
}

void CAAnimationEngine::handleDueEvents()
{
    assert(NSThread::isMainThread() && "animations run on the main thread");
    CFTimeInterval now = CACurrentMediaTime() + kSlack;
    // Callouts run after the book-keeping (a delegate may add or remove
    // animations): first the stops of removed animations, then starts and
    // ends in the order of their times, a start before an end at the same
    // time.
    struct Event {
        Ref<CAAnimation> animation;
        CFTimeInterval time;
        bool isStart;
        bool finished;
        std::vector<std::shared_ptr<CompletionGroup>> groups;
    };
    std::vector<Event> removals;
    std::vector<Event> events;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        Entry& entry = *it;
        updateTimes(entry);
        if (entry.wasRemoved) {
            removals.push_back({ entry.animation, now, false, false, std::move(entry.groups) });
            it = m_entries.erase(it);
            continue;
        }
        if (!entry.didStart && now >= entry.startTime) {
            entry.didStart = true;
            events.push_back({ entry.animation, entry.startTime, true, false, {} });
        }
        if (entry.didStart && now >= entry.endTime) {
            if (Ref<CALayer> layer = entry.layer.lock(); layer && entry.animation->isRemovedOnCompletion())
                layer->removeAnimation(entry.animation.get());
            events.push_back({ entry.animation, entry.endTime, false, true, std::move(entry.groups) });
            it = m_entries.erase(it);
            continue;
        }
        ++it;
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.time < b.time || (a.time == b.time && a.isStart && !b.isStart); });
    removals.insert(removals.end(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
    schedule();
    for (Event& event : removals) {
        Id<CAAnimationDelegate> delegate = event.animation->delegate();
        if (event.isStart) {
            if (delegate && delegate.object()->respondsToSelector(SELECTOR(animationDidStart:)))
                delegate->animationDidStart(event.animation.get());
            continue;
        }
        if (delegate && delegate.object()->respondsToSelector(SELECTOR(animationDidStop:finished:)))
            delegate->animationDidStop(event.animation.get(), event.finished);
        for (const auto& group : event.groups) {
            if (--group->remaining == 0 && group->block) {
                std::function<void()> block = std::move(group->block);
                block();
            }
        }
    }
}
